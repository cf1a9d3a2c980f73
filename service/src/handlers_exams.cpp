// Simulated exams: the subjects, a paper's details, sittings with a time
// limit kept here, stored answers, the hand-in, the scored result and the
// retake.
//
// An exam "config" is what a sitting is drawn from:
//   course-C   a subject: the first 25 questions of practice course C, 60 minutes
//   paper-P    a past paper P with all its questions and its own duration;
//              sittings of past papers are limited per subject (the paper's
//              course) and day: kDayNumber a day, counted on the service's
//              calendar (UTC+8)
// Addresses handed out:
//   subject entry     app://simulated_examination_paper/detail?examination_config_id=course-C
//   catalogue paper   app://simulated_examination_paper/detail?examination_paper_id=P&year=Y
//   exam page app://questions/list?method=simulated_examination_questions&exam_mode=3&sitting_id=S[&answer_position=N]
//   explanation       the same with exam_mode=5 (only once handed in)
//   result            app://simulated_examination_paper/complete_result?sitting_id=S
//
// A sitting's clock runs on the service: remaining_time_exam is its deadline
// less now, so a reload or a restart of either side continues the same
// clock. Once the time is up, answers and redos are refused (error_code 1,
// nothing changes) while the hand-in is still taken, scored on the answers
// given in time. After the hand-in every answer, redo and second hand-in is
// refused. The exam page never learns right from wrong: its card reports
// every answered position as status 1.
//
// The question endpoints (questions/list, answer_question,
// reset_single_question, card) are the practice area's; a request whose
// method is simulated_examination_questions is answered here.
#include "api.h"
#include "library.h"
#include "practice.h"
#include "questions.h"
#include "service_day.h"
#include "store_catalogue.h"
#include "store_exams.h"
#include "store_practice.h"
#include "uploads.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace kavio::service {

using nlohmann::json;

namespace {

// Used in two places that must agree: exam_address writes it into every question address, and
// extend compares it to decide whether a request belongs to an exam.
constexpr const char* kMethod = "simulated_examination_questions";
// Questions delivered at a time by exam_list. The rule for resuming a sitting also depends on it,
// so a change moves the points at which the learner is taken on to the next question.
constexpr std::int64_t kWindow = 10;
constexpr std::int64_t kCardPage = 50;
constexpr std::int64_t kSubjectQuestions = 25;
constexpr std::int64_t kSubjectMinutes = 60;
// The same constant feeds the limit itself, the day_number of the details and the wording of both
// messages, so they cannot drift apart.
constexpr std::int64_t kDayNumber = 2;

// ---- Configs --------------------------------------------------------------

struct Config {
  std::string id;  // "course-C" or "paper-P"
  std::int64_t course_id = 0;
  std::int64_t year = 0;  // past papers only
  std::string title, subject_name;
  std::int64_t duration = 0;  // minutes
  std::vector<std::int64_t> question_ids;
};

// Accepts plain digits only, so a sign, a blank or trailing text is refused. At most 18 digits are
// allowed, which keeps the value below the 64-bit maximum of about 9.22e18, so stoll cannot
// overflow.
std::int64_t config_number(const std::string& text, std::size_t prefix) {
  std::string digits = text.substr(prefix);
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw ParamError("考试不存在");
  return std::stoll(digits);
}

// Resolves a config id into everything a sitting is made of. An unknown prefix, a bad number and a
// missing record all end in the same ParamError, so callers can use the result without tests. The
// second argument of config_number is the length of the prefix: 6 for "paper-", 7 for "course-".
Config load_config(Store& st, const std::string& id) {
  Config c;
  c.id = id;
  if (id.rfind("paper-", 0) == 0) {
    json p = exams_store::paper_with_course(st, config_number(id, 6));
    if (p.is_null()) throw ParamError("考试不存在");
    c.course_id = int_of(p, "course_id");
    c.year = int_of(p, "year");
    c.title = text_of(p, "name");
    c.subject_name = text_of(p, "course_name");
    c.duration = int_of(p, "total_duration");
    c.question_ids = catalogue_store::paper_question_ids(st, int_of(p, "id"));
  } else if (id.rfind("course-", 0) == 0) {
    json co = catalogue_store::course(st, config_number(id, 7), "practice");
    if (co.is_null()) throw ParamError("考试不存在");
    c.course_id = int_of(co, "id");
    // A subject has no paper name of its own, so a title is made from the course name. year keeps
    // its default 0, and start_exam and check_paper_last read that as a sitting without a daily
    // limit.
    c.title = text_of(co, "name") + "模拟考试";
    c.subject_name = text_of(co, "name");
    c.duration = kSubjectMinutes;
    c.question_ids = exams_store::course_question_ids(st, c.course_id, kSubjectQuestions);
  } else {
    throw ParamError("考试不存在");
  }
  // Holds for both kinds. Without it a sitting with no questions could be started, and exam_list
  // and exam_card would have no valid position to show.
  if (c.question_ids.empty()) throw ParamError("暂无试题");
  return c;
}

// The config a details or start request names.
Config requested_config(Context& ctx) {
  std::string id = ctx.text("examination_config_id");
  // Catalogue addresses carry only the paper's number, so it is turned into the "paper-P" form;
  // with 12 this gives "paper-12". All later code then deals with one kind of id.
  if (id.empty()) id = "paper-" + std::to_string(ctx.required_integer("examination_paper_id"));
  return load_config(ctx.service.store(), id);
}

// Stores the order of the questions together with their ids: 3, 5 and 8 become "3,5,8". split_ids
// is the reverse, and the two must keep the same separator.
std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string out;
  for (std::int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

std::vector<std::int64_t> split_ids(const std::string& text) {
  std::vector<std::int64_t> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t comma = text.find(',', at);
    // The last id has no comma after it, so the end of the text takes its place. The next start
    // then lies past the end and stops the loop; an empty text gives an empty list.
    if (comma == std::string::npos) comma = text.size();
    out.push_back(std::stoll(text.substr(at, comma - at)));
    at = comma + 1;
  }
  return out;
}

// Full marks: the questions' own scores; 60 % of them to pass.
std::pair<std::int64_t, std::int64_t> marks_of(Store& st, const std::vector<std::int64_t>& ids) {
  std::int64_t full = 0;
  for (std::int64_t id : ids) full += exams_store::question_score(st, id);
  // Adding 9 before the division rounds the pass mark up to a whole number. Full marks of 25 give
  // 159 / 10 = 15, exactly 60 %; 33 give 207 / 10 = 20, where 60 % would be 19.8.
  return {full, (full * 6 + 9) / 10};
}

// ---- Sittings -------------------------------------------------------------

struct Sitting {
  // The stored row is kept whole and the members below read from it. It is a snapshot from the
  // start of the request: a hand-in that arrives meanwhile does not show here, which is why
  // hand_in relies on the store's answer as well.
  json row;
  std::vector<std::int64_t> ids;
  std::int64_t id() const { return int_of(row, "id"); }
  std::int64_t total() const { return static_cast<std::int64_t>(ids.size()); }
  bool handed_in() const { return int_of(row, "handed_in_at") > 0; }
  // Cut off at 0, so callers can test for exactly 0: with a deadline of 1000, both now = 1000 and
  // now = 1200 give 0.
  std::int64_t remaining(std::int64_t now) const { return std::max<std::int64_t>(0, int_of(row, "deadline") - now); }
};

Sitting load_sitting(Context& ctx) {
  std::int64_t id = ctx.required_integer("sitting_id");
  // The caller's id is part of the lookup, and each handler that takes a sitting_id comes through
  // here, so none of them has to compare owners itself.
  json row = exams_store::sitting(ctx.service.store(), id, ctx.caller.user_id);
  if (row.is_null()) throw ParamError("考试记录不存在");
  // The questions come from the sitting's own list and not from its config, so a running exam
  // keeps its questions and their order even if the paper is changed later.
  return {row, split_ids(text_of(row, "question_ids"))};
}

// Mode 3 is the exam itself, mode 5 the review after the hand-in. A position counts from 1; with
// the default 0 it is left out, and exam_list then works out where to go on.
std::string exam_address(std::int64_t sitting, std::int64_t mode, std::int64_t position = 0) {
  std::string out = std::string("app://questions/list?method=") + kMethod + "&exam_mode=" + std::to_string(mode) +
                    "&sitting_id=" + std::to_string(sitting);
  if (position > 0) out += "&answer_position=" + std::to_string(position);
  return out;
}

std::string result_address(std::int64_t sitting) {
  return "app://simulated_examination_paper/complete_result?sitting_id=" + std::to_string(sitting);
}

// The sequence identity that signs the sitting's param_data, so favourites
// and every later request check it like a practice sequence's.
std::string sitting_param_data(Context& ctx, const Sitting& s, std::int64_t mode) {
  Sequence seq;
  seq.method = kMethod;
  seq.kind = "exam";
  // The sitting's id is part of the key, so two sittings of the same paper are different
  // sequences.
  seq.key = "exam:" + std::to_string(s.id());
  seq.exam_mode = mode;
  return make_param_data(ctx.service, seq, ctx.caller.user_id);
}

// Keyed by question id, so callers can walk the sitting's own order and look each answer up. A
// question without an entry is unanswered, and the counts elsewhere rest on that.
std::map<std::int64_t, StoredAnswer> sitting_answers(Store& st, std::int64_t sitting) {
  std::map<std::int64_t, StoredAnswer> out;
  for (const auto& r : exams_store::sitting_answers(st, sitting))
    out[int_of(r, "question_id")] = {text_of(r, "answer"), int_of(r, "is_right") == 1};
  return out;
}

// The running sitting of a config, or null.
json running_sitting(Context& ctx, const std::string& config) {
  return exams_store::running_sitting(ctx.service.store(), ctx.caller.user_id, config);
}

// Past-paper sittings the learner may still start today in this subject.
std::int64_t starts_left_today(Context& ctx, const Config& c) {
  std::int64_t day = service_day(ctx.now());
  // The count starts at the beginning of the service's current day, so a sitting begun late
  // yesterday and still running does not use up one of today's. After 2 starts in the subject the
  // result is 0, and it does not drop below that.
  std::int64_t from = service_day_start(day);
  std::int64_t n = exams_store::paper_sittings_since(ctx.service.store(), ctx.caller.user_id, c.course_id, from);
  return std::max<std::int64_t>(0, kDayNumber - n);
}

// ---- Subjects and details -------------------------------------------------

json examination_subjects(Context& ctx) {
  Store& st = ctx.service.store();
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  json list = json::array();
  for (const auto& co : catalogue_store::courses_of_kind(st, exam, "practice")) {
    std::string config = "course-" + std::to_string(int_of(co, "id"));
    auto best = exams_store::handed_in_best(st, ctx.caller.user_id, config);
    // The count, not the score, decides the text: a learner who handed in a paper worth 0 has a
    // best of 0 and still sees it as a score.
    list.push_back({{"name", text_of(co, "name")},
                    {"score_content",
                     best.count > 0 ? "最高分：" + std::to_string(best.best) + "分" : std::string("暂无考试记录")},
                    {"url", "app://simulated_examination_paper/detail?examination_config_id=" + config}});
  }
  json name = catalogue_store::examination(st, exam);
  return ok({{"examination_name", text_of(name, "name")}, {"examination_subjects", list}});
}

json details(Context& ctx) {
  Config c = requested_config(ctx);
  Store& st = ctx.service.store();
  auto [full, pass] = marks_of(st, c.question_ids);
  json types = json::array();
  // Maps a style name to its index in types, so the styles appear in the order in which the paper
  // first uses them. An index stays right when push_back moves the array's elements; a pointer to
  // one would not.
  std::map<std::string, std::size_t> at;
  for (std::int64_t id : c.question_ids) {
    std::string name = exams_store::question_style_name(st, id);
    if (!at.count(name)) {
      at[name] = types.size();
      types.push_back({{"style_name", name}, {"num", 0}});
    }
    types[at[name]]["num"] = types[at[name]]["num"].get<std::int64_t>() + 1;
  }
  json attempts = json::array();
  for (const auto& r : exams_store::sittings_of_config(st, ctx.caller.user_id, c.id)) {
    // A sitting that is not handed in counts as running here even if its time is up; its link
    // leads back to the exam page, where it can still be handed in.
    bool running = int_of(r, "handed_in_at") == 0;
    attempts.push_back({{"examination_date", service_time_text(int_of(r, "started_at"))},
                        {"status", running ? 2 : 1},
                        {"score", int_of(r, "score")},
                        {"url", running ? exam_address(int_of(r, "id"), 3) : result_address(int_of(r, "id"))}});
  }
  json running = running_sitting(ctx, c.id);
  json out = ok({{"examination_name", c.title},
                 {"subject_name", c.subject_name},
                 {"total_scores", full},
                 {"pass_scores", pass},
                 {"total_duration", c.duration},
                 {"question_types", types},
                 {"day_number", kDayNumber},
                 {"bnt_text", running.is_null() ? "开始考试" : "继续考试"}});
  if (!attempts.empty()) out["examination_papers"] = attempts;
  // The address is present only if there is something to continue, in step with the button text
  // above. A first start has to go through start_exam, which creates the sitting.
  if (!running.is_null()) out["url"] = exam_address(int_of(running, "id"), 3);
  return out;
}

json start_exam(Context& ctx) {
  Config c = requested_config(ctx);
  Store& st = ctx.service.store();
  json running = running_sitting(ctx, c.id);
  // Comes before the daily limit on purpose: returning to a running exam costs no start, so it
  // works even when today's starts are used up. It also means a second request while one is
  // running opens no second sitting.
  if (!running.is_null()) return ok({{"url", exam_address(int_of(running, "id"), 3)}});
  if (c.year > 0 && starts_left_today(ctx, c) == 0)
    return fail(1, "每天每个科目只能进行" + std::to_string(kDayNumber) + "次考试，请明天再来");
  auto [full, pass] = marks_of(st, c.question_ids);
  std::int64_t now = ctx.now();
  // Title, marks, duration and questions are copied into the sitting. The result page reads them
  // from there, so later changes to the paper or course do not alter what this exam was worth.
  exams_store::NewSitting sitting;
  sitting.user_id = ctx.caller.user_id;
  sitting.config = c.id;
  sitting.course_id = c.course_id;
  sitting.year = c.year;
  sitting.title = c.title;
  sitting.subject_name = c.subject_name;
  sitting.question_ids = id_list(c.question_ids);
  sitting.duration = c.duration;
  sitting.total_scores = full;
  sitting.pass_scores = pass;
  sitting.started_at = now;
  // Durations are in minutes and the clock is in seconds: 60 minutes put the deadline 3600 after
  // the start.
  sitting.deadline = now + c.duration * 60;
  return ok({{"url", exam_address(exams_store::insert_sitting(st, sitting), 3)}});
}

// ---- The exam page's question endpoints -------------------------------------

// Why the sitting takes no more answers, or "".
std::string closed_reason(const Sitting& s, std::int64_t now) {
  // The hand-in is tested first, so a sitting handed in long ago is reported as handed in and not
  // as out of time. exam_answer and exam_reset both ask here before they write.
  if (s.handed_in()) return "本场考试已交卷";
  if (s.remaining(now) == 0) return "考试时间已到，不能再作答";
  return "";
}

// Gives the question's place counted from 0. The check against the sitting's list keeps answers to
// foreign questions out, and submission_inspection depends on that when it subtracts the number of
// answers from the total.
std::int64_t question_at(Context& ctx, const Sitting& s) {
  std::int64_t id = ctx.required_integer("chapter_question_id");
  auto it = std::find(s.ids.begin(), s.ids.end(), id);
  if (it == s.ids.end()) throw ParamError("题目不在本场考试中");
  return static_cast<std::int64_t>(it - s.ids.begin());
}

// Analysis and the learner's record stay hidden until the hand-in.
void strip_analysis(json& q) {
  for (const char* name :
       {"pure_explain", "explain", "chapter_point_content", "question_audio_url", "question_video_url",
        "recite_book_point", "mnemonic_content", "expand_title", "expand_content", "explain_video"})
    q.erase(name);
}

json exam_list(Context& ctx) {
  Sitting s = load_sitting(ctx);
  std::int64_t mode = ctx.integer("exam_mode", 3);
  std::int64_t now = ctx.now();
  bool review = mode == 5;
  if (review && !s.handed_in()) return fail(1, "交卷后才能查看解析");
  // The remaining time is added to the refusal so that the exam page gets a clock reading of 0
  // along with the reason.
  if (!review && s.handed_in()) {
    json out = fail(1, "本场考试已交卷");
    out["remaining_time_exam"] = 0;
    return out;
  }
  const std::int64_t total = s.total();
  std::int64_t asked = ctx.integer("answer_position", 0);
  // 0 is allowed and means that the client named no position; real positions run from 1 to total.
  if (asked < 0 || asked > total) throw ParamError("题目位置超出范围");
  std::int64_t position = asked, no_skip_next = 1;
  if (asked == 0) {
    // Resuming picks the place from the last answered position. With 25 questions, last = 7
    // returns to 7 with no_skip_next 0, last = 10 ends a window and goes on to 11, and last = 25
    // stays at 25. A review, or a sitting without answers, begins at 1.
    std::int64_t last = std::min(int_of(s.row, "last_position"), total);
    if (review || last == 0)
      position = 1;
    else if (last < total && last % kWindow != 0) {
      position = last;
      no_skip_next = 0;
    } else
      position = std::min(last + 1, total);
  }
  // The window is the block of ten that contains the position, not ten questions starting from it:
  // position 17 gives indexes 10 to 19, and with 25 questions position 23 gives 20 to 24. Integer
  // division does the rounding, so the order of the factors matters.
  std::int64_t start = (position - 1) / kWindow * kWindow, end = std::min(start + kWindow, total);
  Store& st = ctx.service.store();
  auto answers = sitting_answers(st, s.id());
  json window = json::array();
  for (std::int64_t i = start; i < end; ++i) {
    std::int64_t id = s.ids[static_cast<std::size_t>(i)];
    json row = exams_store::exam_question(st, ctx.caller.user_id, id);
    json q = question_record(ctx.service, row, i);
    // Must run before the record is added to the window, since this is the point at which an exam
    // and a review part ways.
    if (!review) strip_analysis(q);
    auto a = answers.find(id);
    q["user_answer"] = a == answers.end() ? "" : a->second.answer;
    q["is_collect"] = int_of(row, "mine");
    q["chapter_menu_name"] = text_of(s.row, "subject_name");
    window.push_back(std::move(q));
  }
  return ok({{"chapter_questions", window},
             {"total_entries", total},
             {"answer_position", position},
             {"no_skip_next", no_skip_next},
             {"param_data", sitting_param_data(ctx, s, mode)},
             {"examination_name", text_of(s.row, "title")},
             {"remaining_time_exam", review ? 0 : s.remaining(now)},
             {"is_show_node", 0},
             {"page", start / kWindow + 1},
             {"current_page", start / kWindow + 1},
             {"total_page", page_count(total, kWindow)},
             {"url", result_address(s.id())}});
}

json exam_answer(Context& ctx) {
  Sitting s = load_sitting(ctx);
  std::int64_t at = question_at(ctx, s);
  // The clock is read at the time of the request, so an answer that arrives at the deadline or
  // after it is refused however early the page was loaded.
  std::string reason = closed_reason(s, ctx.now());
  if (!reason.empty()) return fail(1, reason);
  Store& st = ctx.service.store();
  std::int64_t id = s.ids[static_cast<std::size_t>(at)];
  json question = practice_store::question(st, id);
  std::string answer = ctx.text("answer");
  // The form of the answer is checked before it is judged, so a malformed one is reported to the
  // learner and not stored as wrong.
  std::string fault = answer_fault(question, answer);
  if (!fault.empty()) return fail(1, fault);
  bool right = judge_answer(text_of(question, "style_type"), text_of(question, "answer"), answer);
  // at + 1 turns the index into a position counted from 1, the form exam_list expects in
  // last_position. The verdict is stored now, and hand_in and complete_result later use it without
  // judging again.
  exams_store::save_sitting_answer(st, s.id(), id, answer, right, at + 1, ctx.now());
  // The exam does not tell right from wrong.
  return ok({{"answer_position", at}});
}

json exam_reset(Context& ctx) {
  Sitting s = load_sitting(ctx);
  std::int64_t at = question_at(ctx, s);
  std::string reason = closed_reason(s, ctx.now());
  if (!reason.empty()) return fail(1, reason);
  // The answer is removed and not blanked, so the question counts as not done again on the card,
  // in the inspection and in the result.
  exams_store::delete_sitting_answer(ctx.service.store(), s.id(), s.ids[static_cast<std::size_t>(at)]);
  return ok();
}

json exam_card(Context& ctx) {
  Sitting s = load_sitting(ctx);
  const std::int64_t total = s.total();
  std::int64_t current = ctx.integer("current_position", 1);
  if (current < 1 || current > total) throw ParamError("题目位置超出范围");
  // Card pages hold 50 positions. With 60 questions, position 50 is on page 1 and position 51 on
  // page 2, which lists 51 to 60; the second loop condition keeps each page to its share.
  std::int64_t page = (current - 1) / kCardPage + 1;
  auto answers = sitting_answers(ctx.service.store(), s.id());
  json list = json::array();
  for (std::int64_t i = (page - 1) * kCardPage; i < total && i < page * kCardPage; ++i)
    list.push_back({{"answer_position", i + 1},
                    {"status", answers.count(s.ids[static_cast<std::size_t>(i)]) ? 1 : -1},
                    {"url", exam_address(s.id(), 3, i + 1)}});
  // All answered questions go out as right_num and error_num is fixed at 0, so the card's totals
  // reveal no more than its single entries do.
  auto answered = static_cast<std::int64_t>(answers.size());
  return ok({{"card_list", list},
             {"right_num", answered},
             {"error_num", 0},
             {"total_entries", total},
             {"page", page},
             {"current_page", page},
             {"total_page", page_count(total, kCardPage)}});
}

json submission_inspection(Context& ctx) {
  Sitting s = load_sitting(ctx);
  if (s.handed_in()) return fail(1, "本场考试已交卷");
  auto answers = sitting_answers(ctx.service.store(), s.id());
  // Relies on one entry per answered question: of 25 questions with 18 answers, 7 are not done.
  // This only informs; the sitting stays open.
  return ok({{"not_done_num", s.total() - static_cast<std::int64_t>(answers.size())},
             {"remaining_time_exam", s.remaining(ctx.now())}});
}

json hand_in(Context& ctx) {
  Sitting s = load_sitting(ctx);
  if (s.handed_in()) return fail(1, "本场考试已交卷");
  Store& st = ctx.service.store();
  // No deadline test here, unlike in exam_answer. Late answers cannot have reached the store, so
  // the stored ones are just those given in time.
  auto answers = sitting_answers(st, s.id());
  std::int64_t score = 0;
  for (const auto& [id, a] : answers)
    if (a.right) score += exams_store::question_score(st, id);
  std::string cfg = text_of(s.row, "config");
  // Past papers pass their number to the store with the hand-in, so "paper-12" gives 12; a subject
  // exam passes 0.
  std::int64_t paper = cfg.rfind("paper-", 0) == 0 ? config_number(cfg, 6) : 0;
  // Only the first hand-in counts, even if two arrive together.
  if (!exams_store::hand_in(st, s.id(), ctx.caller.user_id, score, paper, ctx.now()))
    throw ParamError("本场考试已交卷");
  return ok({{"url", result_address(s.id())}, {"score", score}});
}

// ---- Result and retake ----------------------------------------------------

json complete_result(Context& ctx) {
  Sitting s = load_sitting(ctx);
  if (!s.handed_in()) return fail(1, "本场考试尚未交卷");
  Store& st = ctx.service.store();
  auto answers = sitting_answers(st, s.id());
  json types = json::array();
  std::map<std::string, std::size_t> at;
  std::int64_t right = 0, wrong = 0, unfinished = 0;
  std::vector<std::string> points;
  std::set<std::string> seen;
  for (std::int64_t id : s.ids) {
    json q = exams_store::result_question(st, id);
    std::string name = text_of(q, "style_name");
    // Groups by style in the order of first appearance, as details does, so both pages list the
    // styles alike.
    if (!at.count(name)) {
      at[name] = types.size();
      types.push_back({{"style_name", name}, {"right_num", 0}, {"total_nums", 0}, {"total_score", 0}});
    }
    // The reference is taken after the push_back, which may move the elements, and is used only
    // within this round of the loop.
    json& t = types[at[name]];
    t["total_nums"] = t["total_nums"].get<std::int64_t>() + 1;
    auto a = answers.find(id);
    if (a == answers.end())
      ++unfinished;
    else if (a->second.right) {
      ++right;
      t["right_num"] = t["right_num"].get<std::int64_t>() + 1;
      t["total_score"] = t["total_score"].get<std::int64_t>() + int_of(q, "score");
      // A right answer costs no marks, so it skips the search for key points below. Wrong and
      // unanswered questions both go on to it.
      continue;
    } else
      ++wrong;
    // Marks were lost here: name the key point (its chapter, else the
    // question's point), at most three.
    std::string point = text_of(q, "chapter");
    if (point.empty()) point = plain_text(text_of(q, "chapter_point_content"));
    // The order of the tests matters: seen.insert runs last, so a name is recorded only if it is
    // also added. The paper's order decides which three points are named, not how often each was
    // missed.
    if (!point.empty() && points.size() < 3 && seen.insert(point).second) points.push_back(point);
  }
  std::string joined;
  // Each name is put in brackets and the separator goes only between them, so A and B give
  // 【A】、【B】. With nothing lost the text is empty.
  for (const auto& p : points) joined += (joined.empty() ? "" : "、") + std::string("【") + p + "】";
  std::string title = text_of(s.row, "title");
  return ok({{"title", title + " 考试结果"},
             {"subject_name", text_of(s.row, "subject_name")},
             {"total_duration", int_of(s.row, "total_duration")},
             {"score", int_of(s.row, "score")},
             {"total_scores", int_of(s.row, "total_scores")},
             {"pass_scores", int_of(s.row, "pass_scores")},
             {"type", 1},
             {"error_chapter_points", joined},
             {"banner_image", ctx.service.absolute("/uploads/images/banner-exam.svg")},
             {"banner_url", "app://home/exam_menu"},
             {"question_types", types},
             {"right_num", right},
             {"error_num", wrong},
             {"un_finish_num", unfinished},
             {"recommend",
              {{"title", "AI专属题库"},
               {"desc", "按你的错题和薄弱知识点生成的专属练习，针对性提分。"},
               {"url", "app://user_questions/wrong_collect?type=2"}}},
             {"left_bnt_text", "重新考试"},
             {"left_bnt_url", "restart"},
             {"right_bnt_text", "查看解析"},
             {"right_bnt_url", exam_address(s.id(), 5, 1)}});
}

json check_paper_last(Context& ctx) {
  Sitting s = load_sitting(ctx);
  // The config is loaded afresh, so a retake of a paper that is gone, or has no questions left,
  // fails here with a ParamError and not after the learner has agreed.
  Config c = load_config(ctx.service.store(), text_of(s.row, "config"));
  json out = ok({{"params", c.id}});
  // Follows the order of start_exam, running sitting first and daily limit second, so the message
  // matches what the start will do. A subject exam with nothing running gets no message at all.
  // Nothing is created here.
  if (!running_sitting(ctx, c.id).is_null()) {
    out["message"] = "你还有一场未交卷的考试，继续将回到那场考试。";
  } else if (c.year > 0) {
    std::int64_t left = starts_left_today(ctx, c);
    out["message"] = left > 0 ? "每天每个科目只能进行" + std::to_string(kDayNumber) + "次考试，今天还可以考" +
                                    std::to_string(left) + "次，确定重新考试吗？"
                              : "今天该科目的考试次数已用完，请明天再来。";
  }
  return out;
}

// Answers an exam request itself, anything else through the practice route.
void extend(Service& service, const std::string& endpoint, const Handler& exam) {
  const Route* practice = service.route(Family::Api, endpoint);
  if (!practice) throw std::logic_error("exam endpoints need the practice endpoint " + endpoint);
  // The copy keeps the practice route's access rule and other settings; only the handler is
  // replaced.
  Route route = *practice;
  // Both handlers are captured by value. The route the pointer leads to is registered anew below,
  // so the lambda must not depend on that pointer.
  route.handler = [inner = practice->handler, exam](Context& ctx) {
    return ctx.text("method") == kMethod ? exam(ctx) : inner(ctx);
  };
  service.add({Family::Api}, endpoint, route);
}

}  // namespace

// The result page's advertising banner, drawn once into the image folder.
void write_banner(const std::string& data_dir) {
  // Without a data folder there is nowhere to write, and an existing banner is kept, so a picture
  // put in its place survives a restart. complete_result refers to the file by the same name.
  if (data_dir.empty() || std::filesystem::exists(std::filesystem::path(data_dir) / "uploads/images/banner-exam.svg"))
    return;
  write_image_file(
      data_dir, "banner-exam.svg",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"690\" height=\"150\" viewBox=\"0 0 690 150\">"
      "<defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#3d79f4\"/>"
      "<stop offset=\"1\" stop-color=\"#6aa1ff\"/></linearGradient></defs>"
      "<rect width=\"690\" height=\"150\" rx=\"16\" fill=\"url(#g)\"/>"
      "<text x=\"40\" y=\"70\" font-size=\"36\" font-weight=\"bold\" fill=\"#fff\">AI专属题库</text>"
      "<text x=\"40\" y=\"112\" font-size=\"22\" fill=\"#eaf1ff\">错题、薄弱知识点一键成卷，考前冲刺提分</text></svg>");
}

void register_exam_endpoints(Service& service) {
  write_banner(service.config().data_dir);
  const std::string base = "simulated_examination_papers/";
  service.add({Family::Api}, base + "examination_subjects", {examination_subjects, Access::SignedIn});
  service.add({Family::Api}, base + "details", {details, Access::SignedIn});
  service.add({Family::Api}, base + "start_exam", {start_exam, Access::SignedIn});
  service.add({Family::Api}, base + "submission_inspection", {submission_inspection, Access::SignedIn});
  service.add({Family::Api}, base + "hand_examination_paper", {hand_in, Access::SignedIn});
  service.add({Family::Api}, base + "complete_result_v2", {complete_result, Access::SignedIn});
  service.add({Family::Api}, base + "check_paper_last", {check_paper_last, Access::SignedIn});
  // These four share their endpoint names with the practice area. The seven above are new names
  // and need no wrapping.
  extend(service, "questions/list", exam_list);
  extend(service, "questions/answer_question", exam_answer);
  extend(service, "questions/reset_single_question", exam_reset);
  extend(service, "questions/card", exam_card);
}

}  // namespace kavio::service
