// Practice: question windows, answers, favourites, the answer card, redo
// and clearing, and the result figures.
//
// Addresses handed out (every value percent-encoded; `exam_mode` is the
// sequence's, 1 unless the address asked for another):
//   chapter    app://questions/list?method=chapter_questions&exam_mode=1&course_id=C&chapter_menu_id=M[&title_name=..]
//              (sub_type_chapter_questions is accepted as the same sequence)
//   paper      app://questions/list?method=paper_questions&exam_mode=1&examination_paper_id=P[&title_name=..]
//              (year_questions is accepted as the same sequence)
//   daily      app://questions/list?method=daily_exercise_questions&exam_mode=1[&day=D]
//              (the home page's entry; "daily_exercise" is accepted too; D is the service's day number, UTC+8)
//   wrong
//   app://questions/list?method=user_questions&exam_mode=1&type=2[&course_id=C][&chapter_menu_id=M][&examination_paper_id=P]
//   favourites
//   app://questions/list?method=user_questions&exam_mode=1&type=1[&course_id=..][&chapter_menu_id=..][&examination_paper_id=..]
// Addresses inside one sequence repeat its identifying query (shown as <seq>):
//   card entry / continue / redo  app://questions/list?<seq>&answer_position=N      (1-based; opens at N)
//   explanation (result grid)     app://questions/list?<seq with exam_mode=5>&answer_position=N
//   list `url`, a window that does not end the sequence (summaries on):
//                                 app://questions/node_result?<seq>&node_start=S&node_end=E
//   list `url`, the window that ends it:   app://questions/complete_result?<seq>
//   daily exercise: app://questions/daily_exercise_node_result?<seq>&node_start=S&node_end=E and
//                   app://questions/daily_exercise_complete_result?<seq>
//   rate page (daily result button): /pages/node_result/index?<seq>&param_data=..
//   its analysis_url: app://questions/list?<seq with exam_mode=5>&answer_position=1, which the
//   client opens as the web page /touch/questions/list?...&sid=.. (practice_pages.cpp)
//
// questions/list (api, DES-protected unless --plain): windows of 10 (20 for
// user_questions) aligned on multiples of the window size. With
// `answer_position` N > 0 the window holding N comes back with
// answer_position N and no_skip_next 1; without it the service resumes after
// the last answered position P: answer_position P and no_skip_next 0 when
// P+1 is in the same window, else answer_position P+1 and no_skip_next 1.
// `param_data` is a signed JSON text {"exam_mode","method","seq","uid","sig"};
// send it back unchanged. A forged one, or one of another sequence or
// learner, gets error_code 1. A request with no_skip_next 1 (the explanation
// page) resumes on the last answered position itself, no_skip_next 1. The 2022 paper of 临床执业医师 carries an
// `alert` (alert_type 1, the QR prompt) on its first load.
//
// Every practice endpoint needs a signed-in session (-100 otherwise) except
// chapter_questions/style_explains. Bad input gets error_code 1 and changes
// nothing. Endpoints (app API unless marked):
//   questions/answer_question      <seq> + param_data, answer_position (0-based index), chapter_question_id, answer
//   questions/reset_single_question <seq> + param_data, chapter_question_id [, answer_status]
//   collect_questions/collect (GET) chapter_question_id, is_add 1/0 [, param_data]
//   chapter_questions/style_explains chapter_question_id
//   questions/card                 <seq> + param_data, current_position (1-based); 50 entries a page
//   questions/error_reset          <seq> + param_data: clears the wrong answers; url opens at the first of them
//   questions/card_reset           <seq> + param_data: clears the sequence; url opens it from the start
//   questions/node_result_v2       <seq> + param_data, chapter_question_id (the last loaded question)
//   questions/node_result_v3       the result page's query (<seq>, param_data, node_start/node_end for a summary)
//   questions/node_result (wxcx)   method, exam_mode, param_data: the rate page
#include "api.h"
#include "practice.h"
#include "questions.h"
#include "store_practice.h"

#include <cmath>

namespace kavio::service {

using nlohmann::json;

namespace {

constexpr std::int64_t kCardPage = 50;

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Figures {
  std::int64_t right = 0, wrong = 0, unanswered = 0;
  std::int64_t answered() const { return right + wrong; }
};

// Card and grid status: 1 right, 0 wrong, -1 not answered.
int status_of(const std::map<std::int64_t, StoredAnswer>& answers, std::int64_t question_id) {
  auto it = answers.find(question_id);
  if (it == answers.end()) return -1;
  return it->second.right ? 1 : 0;
}

// Over the 0-based positions [from, to).
Figures figures(const Sequence& seq, const std::map<std::int64_t, StoredAnswer>& answers, std::int64_t from,
                std::int64_t to) {
  Figures f;
  for (std::int64_t i = from; i < to; ++i) {
    int s = status_of(answers, seq.question_ids[static_cast<std::size_t>(i)]);
    (s == 1 ? f.right : s == 0 ? f.wrong : f.unanswered)++;
  }
  return f;
}

double percent(std::int64_t part, std::int64_t whole) {
  return whole <= 0 ? 0.0 : std::round(10000.0 * static_cast<double>(part) / static_cast<double>(whole)) / 100.0;
}

std::string position_scope(const Sequence& seq) { return "seq:" + seq.key; }

// The last answered position (1-based) the learner reached, 0 when none.
std::int64_t last_position(Context& ctx, const Sequence& seq) {
  return practice_store::position(ctx.service.store(), ctx.caller.user_id, position_scope(seq));
}

void set_position(Context& ctx, const std::string& scope, std::int64_t position) {
  practice_store::set_position(ctx.service.store(), ctx.caller.user_id, scope, position, ctx.now());
}

std::int64_t question_param(Context& ctx, const Sequence& seq) {
  std::int64_t id = ctx.required_integer("chapter_question_id");
  std::int64_t at = seq.position_of(id);
  if (at < 0) throw ParamError("题目不在当前练习中");
  return at;
}

std::string list_address(const Sequence& seq, const Pairs& extra = {}) {
  return sequence_address(seq, "app://questions/list", extra);
}

std::string explain_address(Sequence seq, std::int64_t position) {
  for (auto& kv : seq.address)
    if (kv.first == "exam_mode") kv.second = "5";
  return list_address(seq, {{"answer_position", std::to_string(position)}});
}

// The result address of the window [start, end) (0-based).
std::string result_address(const Sequence& seq, std::int64_t start, std::int64_t end) {
  bool last = end >= seq.total();
  std::string prefix = seq.daily() ? "app://questions/daily_exercise_" : "app://questions/";
  if (last || (!seq.nodes && !seq.daily())) return sequence_address(seq, prefix + "complete_result");
  return sequence_address(seq, prefix + "node_result",
                          {{"node_start", std::to_string(start + 1)}, {"node_end", std::to_string(end)}});
}

json window_records(Context& ctx, const Sequence& seq, std::int64_t start, std::int64_t end,
                    const std::map<std::int64_t, StoredAnswer>& answers) {
  std::vector<std::int64_t> ids(seq.question_ids.begin() + start, seq.question_ids.begin() + end);
  json rows = practice_store::window_questions(ctx.service.store(), ctx.caller.user_id, ids);
  std::map<std::int64_t, json> by_id;
  for (auto& r : rows) {
    std::int64_t id = int_of(r, "id");
    by_id[id] = std::move(r);
  }
  json out = json::array();
  for (std::int64_t i = start; i < end; ++i) {
    std::int64_t id = seq.question_ids[static_cast<std::size_t>(i)];
    const json& row = by_id[id];
    json q = question_record(ctx.service, row, i);
    auto a = answers.find(id);
    q["user_answer"] = a == answers.end() ? "" : a->second.answer;
    q["is_collect"] = int_of(row, "mine");
    q["collect_num"] = int_of(row, "collects");
    q["share_num"] = (id * 7) % 23;
    q["comment_num"] = int_of(row, "comments");
    q["is_has_note"] = int_of(row, "has_note");
    q["chapter_menu_name"] = text_of(row, "menu_name");
    q["test_id"] = id;
    q["is_show_node"] = seq.nodes ? 1 : 0;
    out.push_back(std::move(q));
  }
  return out;
}

json questions_list(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  const std::int64_t total = seq.total();
  if (total == 0) return fail(1, "暂无试题");
  std::int64_t asked = ctx.integer("answer_position", 0);
  if (asked < 0 || asked > total) throw ParamError("题目位置超出范围");
  std::int64_t position = asked, no_skip_next = 1, target = asked;
  // The explanation page asks with no_skip_next 1: it opens on the question
  // at the position itself, never after it.
  bool stay = ctx.integer("no_skip_next", 0) == 1;
  if (asked == 0 && stay) {
    std::int64_t last = std::min(last_position(ctx, seq), total);
    position = target = last > 0 ? last : 1;
  } else if (asked == 0) {
    std::int64_t last = std::min(last_position(ctx, seq), total);
    if (last > 0 && last < total && last % seq.window != 0) {
      position = target = last;
      no_skip_next = 0;
    } else {
      position = target = (last > 0 && last < total) ? last + 1 : 1;
    }
  }
  std::int64_t start = (target - 1) / seq.window * seq.window;
  std::int64_t end = std::min(start + seq.window, total);
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  json out = ok({{"chapter_questions", window_records(ctx, seq, start, end, answers)},
                 {"total_entries", total},
                 {"answer_position", position},
                 {"no_skip_next", no_skip_next},
                 {"param_data", make_param_data(ctx.service, seq, ctx.caller.user_id)},
                 {"url", result_address(seq, start, end)},
                 {"examination_name", seq.title},
                 {"is_show_node", seq.nodes ? 1 : 0},
                 {"show_score", seq.show_score ? 1 : 0},
                 {"page", start / seq.window + 1},
                 {"current_page", start / seq.window + 1},
                 {"total_page", page_count(total, seq.window)}});
  if (asked == 0) {
    json alert = practice_store::practice_alert(ctx.service.store(), seq.key);
    if (!alert.is_null())
      out["alert"] = {{"alert_type", int_of(alert, "alert_type")},
                      {"two_title", text_of(alert, "title")},
                      {"qr_code_url", text_of(alert, "qr_code_url")}};
  }
  return out;
}

json answer_question(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  std::int64_t at = question_param(ctx, seq);
  std::int64_t index = ctx.required_integer("answer_position");
  if (index < 0 || index >= seq.total()) throw ParamError("题目位置超出范围");
  // Collections shrink and grow while the learner works through them, so
  // only the fixed sequences insist on the exact position.
  if (index != at && (seq.kind == "chapter" || seq.kind == "paper" || seq.daily()))
    throw ParamError("题目位置与当前练习不符");
  std::string answer = ctx.text("answer");
  Store& st = ctx.service.store();
  std::int64_t id = seq.question_ids[static_cast<std::size_t>(at)];
  json question = practice_store::question(st, id);
  std::string fault = answer_fault(question, answer);
  if (!fault.empty()) return fail(1, fault);
  bool right = judge_answer(text_of(question, "style_type"), text_of(question, "answer"), answer);
  st.transaction([&] {
    practice_store::save_answer(st, ctx.caller.user_id, seq.scope, id, answer, right, at + 1, ctx.now());
    set_position(ctx, position_scope(seq), at + 1);
    // The chapter and paper lists mark where the learner last worked.
    if (seq.kind == "chapter")
      set_position(ctx, "course:" + std::to_string(seq.course_id), int_of(question, "chapter_id"));
    if (seq.kind == "paper") set_position(ctx, "old_exam:" + std::to_string(seq.course_id), seq.paper_id);
  });
  return ok({{"is_right", right ? 1 : 0}, {"answer_position", at}});
}

json reset_single_question(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  std::int64_t at = question_param(ctx, seq);
  std::int64_t status = ctx.integer("answer_status", 0);
  if (status != 0 && status != -1) throw ParamError("参数 answer_status 错误");
  practice_store::delete_answers(ctx.service.store(), ctx.caller.user_id, seq.scope,
                                 {seq.question_ids[static_cast<std::size_t>(at)]});
  return ok();
}

json collect(Context& ctx) {
  std::int64_t id = ctx.required_integer("chapter_question_id");
  std::int64_t add = ctx.required_integer("is_add");
  if (add != 0 && add != 1) throw ParamError("参数 is_add 错误");
  check_param_data_owner(ctx, ctx.text("param_data"));
  Store& st = ctx.service.store();
  if (!practice_store::question_exists(st, id)) throw ParamError("题目不存在");
  if (add)
    practice_store::collect(st, ctx.caller.user_id, id, ctx.now());
  else
    practice_store::uncollect(st, ctx.caller.user_id, id);
  return ok({{"is_collect", add}, {"collect_num", practice_store::collect_count(st, id)}});
}

json style_explains(Context& ctx) {
  std::int64_t id = ctx.required_integer("chapter_question_id");
  json q = practice_store::question(ctx.service.store(), id);
  if (q.is_null()) throw ParamError("题目不存在");
  std::string type = text_of(q, "style_type");
  bool multiple = text_of(q, "answer").size() > 1;
  std::string text;
  if ((type == "ATEST" || type == "PDTEST") && !multiple)
    text = type == "ATEST" ? "单选题：每道题有若干个备选答案，请从中选择一个最佳答案。"
                           : "判断题：判断题干的说法是否正确，选择“正确”或“错误”。";
  else if (type == "A3TEST")
    text = "共用题干题：以一段病例或情境为共用题干，下设若干小题，每道小题按其答案个数作答。";
  else if (type == "XTEST" || type == "ATEST" || type == "PDTEST")
    text = "多选题：每道题有两个或两个以上正确答案，选出全部正确答案后点击“确认回答”，多选、少选均不得分。";
  else if (type == "BTEST")
    text =
        "配伍题：若干道小题共用一组备选答案，请为每道小题选择一个最合适的答案，备选答案可重复选用或不选，全部选好后点击"
        "“确认回答”。";
  else if (type == "TKTEST")
    text = "填空题：在答题区输入答案后点击“确认回答”，答案与标准答案一致即为正确。";
  else
    text = "简答题：在答题区写出答题要点后点击“确认回答”，提交后可对照参考答案自行评估。";
  return ok({{"style_explains", text}});
}

json card(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  const std::int64_t total = seq.total();
  std::int64_t current = ctx.integer("current_position", 1);
  if (current < 1 || current > std::max<std::int64_t>(total, 1)) throw ParamError("题目位置超出范围");
  std::int64_t page = (current - 1) / kCardPage + 1;
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  json list = json::array();
  for (std::int64_t i = (page - 1) * kCardPage; i < total && i < page * kCardPage; ++i)
    list.push_back({{"answer_position", i + 1},
                    {"status", status_of(answers, seq.question_ids[static_cast<std::size_t>(i)])},
                    {"url", list_address(seq, {{"answer_position", std::to_string(i + 1)}})}});
  Figures f = figures(seq, answers, 0, total);
  return ok({{"card_list", list},
             {"right_num", f.right},
             {"error_num", f.wrong},
             {"unfinish_num", f.unanswered},
             {"total_entries", total},
             {"page", page},
             {"current_page", page},
             {"total_page", page_count(total, kCardPage)}});
}

json error_reset(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  std::int64_t first = 0;
  std::vector<std::int64_t> wrong;
  for (std::int64_t i = 0; i < seq.total(); ++i) {
    std::int64_t id = seq.question_ids[static_cast<std::size_t>(i)];
    if (status_of(answers, id) != 0) continue;
    if (!first) first = i + 1;
    wrong.push_back(id);
  }
  if (wrong.empty()) return fail(1, "没有错题，无需重做");
  Store& st = ctx.service.store();
  st.transaction([&] { practice_store::delete_answers(st, ctx.caller.user_id, seq.scope, wrong); });
  return ok({{"url", list_address(seq, {{"answer_position", std::to_string(first)}})}});
}

json card_reset(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  Store& st = ctx.service.store();
  st.transaction([&] {
    practice_store::delete_answers(st, ctx.caller.user_id, seq.scope, seq.question_ids);
    practice_store::delete_position(st, ctx.caller.user_id, position_scope(seq));
  });
  return ok({{"url", list_address(seq)}});
}

// The ten-question stretch reported before the next window loads.
json node_report(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  std::int64_t at = question_param(ctx, seq);
  std::int64_t start = at / seq.window * seq.window;
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  Figures f = figures(seq, answers, start, at + 1);
  return ok({{"right_num", f.right},
             {"error_num", f.wrong},
             {"un_finish_num", f.unanswered},
             {"right_rate", percent(f.right, f.answered())}});
}

// The stretch a result address names: node_start..node_end, else the whole
// sequence. 0-based [from, to).
std::pair<std::int64_t, std::int64_t> stretch_of(Context& ctx, const Sequence& seq) {
  if (!ctx.has("node_start") && !ctx.has("node_end")) return {0, seq.total()};
  std::int64_t s = ctx.required_integer("node_start");
  std::int64_t e = ctx.required_integer("node_end");
  if (s < 1 || e < s || e > seq.total()) throw ParamError("题目位置超出范围");
  return {s - 1, e};
}

json node_result_v3(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  if (seq.total() == 0) return fail(1, "暂无试题");
  auto [from, to] = stretch_of(ctx, seq);
  bool whole = from == 0 && to == seq.total();
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  Figures f = figures(seq, answers, from, to);
  json cards = json::array();
  for (std::int64_t i = from; i < to; ++i)
    cards.push_back({{"answer_position", i + 1},
                     {"status", status_of(answers, seq.question_ids[static_cast<std::size_t>(i)])},
                     {"url", explain_address(seq, i + 1)}});
  json out = ok({{"is_paper", 0},
                 {"right_num", f.right},
                 {"error_num", f.wrong},
                 {"un_finish_num", f.unanswered},
                 {"total_num", to - from},
                 {"right_rate", percent(f.right, f.answered())},
                 {"e_book_point_title",
                  whole ? seq.title : seq.title + " 第" + std::to_string(from + 1) + "-" + std::to_string(to) + "题"},
                 {"cards", cards}});
  if (seq.kind == "paper" && whole) {
    // A whole paper is scored: the score of the right answers against the
    // paper's full marks, 60 % to pass.
    std::int64_t score = 0, full = 0;
    for (const auto& r : practice_store::paper_question_scores(ctx.service.store(), seq.paper_id)) {
      full += int_of(r, "score");
      if (status_of(answers, int_of(r, "id")) == 1) score += int_of(r, "score");
    }
    out["is_paper"] = 1;
    out["right_num"] = score;
    out["total_scores"] = full;
    out["pass_scores"] = (full * 6 + 9) / 10;
  }
  std::string explain = explain_address(seq, from + 1);
  if (!whole) {
    out["left_button_text"] = "查看解析";
    out["left_button_url"] = explain;
    out["right_button_text"] = "继续做题";
    out["right_button_url"] = list_address(seq, {{"answer_position", std::to_string(to + 1)}});
  } else if (seq.daily()) {
    out["left_button_text"] = "正确率对比";
    out["left_button_url"] = sequence_address(seq, "/pages/node_result/index",
                                              {{"param_data", make_param_data(ctx.service, seq, ctx.caller.user_id)}});
    out["right_button_text"] = "查看解析";
    out["right_button_url"] = explain;
  } else {
    out["left_button_text"] = "重新练习";
    out["left_button_url"] = "restart";
    out["right_button_text"] = "查看解析";
    out["right_button_url"] = explain;
  }
  return out;
}

// Accuracy (percent) of one day's daily exercise; -1 when nothing of it
// was answered.
double daily_rate(Context& ctx, const std::string& day_ids, std::int64_t day) {
  std::string scope = "daily:" + std::to_string(day);
  std::int64_t right = 0, answered = 0;
  for (const auto& r : practice_store::answers(ctx.service.store(), ctx.caller.user_id, scope)) {
    if (("," + day_ids + ",").find("," + std::to_string(int_of(r, "question_id")) + ",") == std::string::npos) continue;
    ++answered;
    right += int_of(r, "is_right");
  }
  return answered ? percent(right, answered) : -1;
}

json rate_result(Context& ctx) {
  Sequence seq = resolve_sequence(ctx);
  auto answers = answers_of(ctx.service, ctx.caller.user_id, seq);
  Figures f = figures(seq, answers, 0, seq.total());
  double current = percent(f.right, f.answered());
  double last = -1;
  if (seq.daily()) {
    for (const auto& r : practice_store::daily_sets_before(ctx.service.store(), ctx.caller.user_id, seq.day, 30)) {
      last = daily_rate(ctx, text_of(r, "question_ids"), int_of(r, "day"));
      if (last >= 0) break;
    }
  }
  bool high = current >= 60;
  std::string tip = high ? "<p>正确率达到<strong>60%</strong>以上，继续保持每天练习的节奏！</p>"
                         : "<p>正确率还没有达到<strong>60%</strong>，看看答案解析，把错题再练一遍吧。</p>";
  return ok({{"current_daily_exercise_rate", current},
             {"last_daily_exercise_rate", last},
             {"is_high_standard", high ? 1 : 0},
             {"rate_tip_text", {{"text_xcx_html", tip}}},
             {"question_num", seq.total()},
             {"right_num", f.right},
             {"error_num", f.wrong},
             {"un_finish_num", f.unanswered},
             {"examination_btn_guide_text", "错题解析都在这里"},
             {"analysis_url", explain_address(seq, 1)}});
}

}  // namespace

void register_practice_endpoints(Service& service) {
  service.add({Family::Api}, "questions/list", {questions_list, Access::SignedIn, Protection::Cipher});
  service.add({Family::Api}, "questions/answer_question", {answer_question, Access::SignedIn});
  service.add({Family::Api}, "questions/reset_single_question", {reset_single_question, Access::SignedIn});
  service.add({Family::Api}, "collect_questions/collect", {collect, Access::SignedIn});
  service.add({Family::Api}, "chapter_questions/style_explains", {style_explains, Access::Device});
  service.add({Family::Api}, "questions/card", {card, Access::SignedIn});
  service.add({Family::Api}, "questions/error_reset", {error_reset, Access::SignedIn});
  service.add({Family::Api}, "questions/card_reset", {card_reset, Access::SignedIn});
  service.add({Family::Api}, "questions/node_result_v2", {node_report, Access::SignedIn});
  service.add({Family::Api}, "questions/node_result_v3", {node_result_v3, Access::SignedIn});
  service.add({Family::Wxcx}, "questions/node_result", {rate_result, Access::SignedIn});
}

}  // namespace kavio::service
