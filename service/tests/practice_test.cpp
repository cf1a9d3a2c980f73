// Practice: question windows, answers and their effects, favourites, the
// answer card, redo and clearing, results, bad input and persistence.
#include "practice.h"
#include "crypto.h"
#include "http_server.h"
#include "test_support.h"

#include <httplib.h>

#include <set>
#include <thread>

namespace kavio::service::test {
namespace {

using nlohmann::json;

// Signs in a learner and offers helpers around a sequence, the set of parameters that names what
// is being practised. A test builds one with chapter() or paper(), loads it with list() and passes
// the returned param_data on to every later step.
class Practice : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    sid_ = sign_in();
    // The chapter is found by its name inside the first course of examination 1, which keeps the
    // tests free of fixed ids.
    json ch = store_->row(
        "SELECT ch.id, ch.course_id FROM chapters ch JOIN courses c ON c.id = ch.course_id "
        "WHERE c.examination_id = 1 AND c.sort = 1 AND ch.name = '第三章 综合应用'");
    chapter_ = int_of(ch, "id");
    course_ = int_of(ch, "course_id");
  }

  json chapter() const {
    return {{"method", "chapter_questions"}, {"exam_mode", "1"}, {"course_id", course_}, {"chapter_menu_id", chapter_}};
  }
  // Looks the paper up by name each time. The name must exist in the seeded data, since the id is
  // read from the row without a check.
  json paper(const std::string& name) const {
    return {{"method", "paper_questions"},
            {"exam_mode", "1"},
            {"examination_paper_id", int_of(store_->row("SELECT id FROM papers WHERE name = ?", {name}), "id")}};
  }
  // An empty sid stands for the learner from SetUp. A request with a truly empty sid therefore has
  // to go through api() directly.
  json call_as(const std::string& endpoint, json params, const std::string& sid = "") {
    return api(endpoint, with_sid(sid.empty() ? sid_ : sid, std::move(params)));
  }
  json list(json params) { return call_as("questions/list", std::move(params)); }
  // Loads the sequence's first window and answers the question at 0-based
  // index `at` with `answer`, as the practice page does.
  json answer(const json& seq, std::int64_t at, const std::string& answer) {
    // The first load is needed for its param_data, which the answer must carry. It may open at any
    // position, depending on what was answered before.
    json first = list(seq);
    // Listing counts positions from 1, while `at` and the answer request count from 0. For at = 51
    // this asks for position 52 and gets the window with indexes 50 to 59.
    json window = list(with(seq, {{"answer_position", at + 1}, {"param_data", first["param_data"]}}));
    json q;
    for (const auto& item : window["chapter_questions"])
      if (item["index"] == at) q = item;
    // ASSERT can't be used in a function that returns a value. After a failure the request still
    // goes out, with a null question id.
    EXPECT_FALSE(q.is_null()) << "no question at " << at;
    return call_as("questions/answer_question", with(seq, {{"param_data", first["param_data"]},
                                                           {"answer_position", at},
                                                           {"chapter_question_id", q["id"]},
                                                           {"answer", answer}}));
  }
  // The correct answer of the question at `at`.
  std::string correct(const json& seq, std::int64_t at) {
    // Asks for the position explicitly, so the learner's progress has no influence on the window.
    // If the index isn't found the result is an empty string.
    json window = list(with(seq, {{"answer_position", at + 1}}));
    for (const auto& item : window["chapter_questions"])
      if (item["index"] == at) return item["answer"];
    return "";
  }
  static std::vector<std::int64_t> ids(const json& list_answer) {
    std::vector<std::int64_t> out;
    for (const auto& q : list_answer["chapter_questions"]) out.push_back(q["id"]);
    return out;
  }
  // base is a copy, so a sequence can be reused after it was extended. Keys in extra replace those
  // in base, which lets a test spoil a single field of a valid request.
  static json with(json base, const json& extra) {
    for (const auto& [k, v] : extra.items()) base[k] = v;
    return base;
  }
  // Everything practice may change, for "changes nothing" checks.
  json progress_snapshot() {
    // The rows are ordered by their keys, so two snapshots are equal whenever the contents are,
    // regardless of the order in which rows are stored.
    return {store_->rows("SELECT * FROM user_answers ORDER BY user_id, scope, question_id"),
            store_->rows("SELECT * FROM user_collects ORDER BY user_id, question_id"),
            store_->rows("SELECT * FROM user_wrongs ORDER BY user_id, question_id"),
            store_->rows("SELECT * FROM user_positions ORDER BY user_id, scope")};
  }

  std::string sid_;
  std::int64_t chapter_ = 0, course_ = 0;
};

// Checks a learner who has answered nothing yet: 10 of 24 questions, position 1, no stored answers
// and no marks. The window must also contain all seven question types, since other tests pick
// their examples from it.
TEST_F(Practice, FirstWindowCarriesTheSequenceAndEveryWayOfAnswering) {
  json out = list(chapter());
  ASSERT_EQ(out["error_code"], 0) << out.dump();
  const json& qs = out["chapter_questions"];
  ASSERT_EQ(qs.size(), 10u);
  EXPECT_EQ(out["total_entries"], 24);
  EXPECT_EQ(out["answer_position"], 1);
  EXPECT_EQ(out["no_skip_next"], 1);
  EXPECT_EQ(out["is_show_node"], 1);
  EXPECT_EQ(out["show_score"], 1);
  EXPECT_EQ(out["examination_name"], "第三章 综合应用");
  EXPECT_FALSE(out.contains("alert"));
  // param_data is a string that itself contains JSON, so it has to be parsed a second time.
  json pd = json::parse(out["param_data"].get<std::string>());
  EXPECT_EQ(pd["exam_mode"], 1);
  EXPECT_EQ(pd["seq"], "chapter:" + std::to_string(chapter_));
  // The bounds in the address count from 1 and include both ends, so the first window is 1 to 10.
  EXPECT_EQ(out["url"],
            "app://questions/node_result?method=chapter_questions&exam_mode=1&course_id=" + std::to_string(course_) +
                "&chapter_menu_id=" + std::to_string(chapter_) + "&node_start=1&node_end=10");
  std::set<std::string> types;
  bool two_letter_atest = false, one_letter_a3 = false;
  for (std::size_t i = 0; i < qs.size(); ++i) {
    // The index inside a question counts from 0, unlike answer_position, which is 1 for the same
    // question.
    EXPECT_EQ(qs[i]["index"], i);
    EXPECT_EQ(qs[i]["user_answer"], "");
    EXPECT_EQ(qs[i]["is_collect"], 0);
    EXPECT_EQ(qs[i]["chapter_menu_id"], chapter_);
    EXPECT_EQ(qs[i]["chapter_menu_name"], "第三章 综合应用");
    std::string type = qs[i]["style_type"];
    types.insert(type);
    // Collected over the whole loop, because only some of the questions have these shapes: an
    // ATEST with two letters and an A3TEST with just one.
    two_letter_atest |= type == "ATEST" && qs[i]["answer"] == "AB";
    one_letter_a3 |= type == "A3TEST" && qs[i]["answer"].get<std::string>().size() == 1;
    if (type == "BTEST") {
      EXPECT_EQ(qs[i]["test_items"].size(), 3u);
    }
  }
  EXPECT_EQ(types, (std::set<std::string>{"ATEST", "XTEST", "PDTEST", "A3TEST", "BTEST", "TKTEST", "JDTEST"}));
  EXPECT_TRUE(two_letter_atest);
  EXPECT_TRUE(one_letter_a3);
}

TEST_F(Practice, WindowsAreAlignedOnTheAskedPosition) {
  // A window starts at the multiple of ten at or below the asked position minus one. Position 20
  // gives 19 and so index 10, position 21 gives index 20 with the remaining 24 - 20 = 4 questions.
  // The address leads to the complete result once the window reaches the end, otherwise to the
  // result of that part.
  struct Case {
    json seq;
    int asked, first_index, count;
    const char* url;
  } cases[] = {
      {chapter(), 11, 10, 10, "app://questions/node_result?"},
      {chapter(), 20, 10, 10, "app://questions/node_result?"},
      {chapter(), 21, 20, 4, "app://questions/complete_result?"},
      {chapter(), 24, 20, 4, "app://questions/complete_result?"},
      {paper("2021年临床执业医师真题"), 37, 30, 10, "app://questions/node_result?"},
      {paper("2024年临床执业医师真题"), 3, 0, 7, "app://questions/complete_result?"},
  };
  for (const auto& c : cases) {
    json out = list(with(c.seq, {{"answer_position", c.asked}}));
    ASSERT_EQ(out["error_code"], 0) << out.dump();
    // The asked position is returned as it was, even though the window begins earlier.
    EXPECT_EQ(out["answer_position"], c.asked);
    EXPECT_EQ(out["no_skip_next"], 1);
    ASSERT_EQ(out["chapter_questions"].size(), static_cast<std::size_t>(c.count)) << c.asked;
    EXPECT_EQ(out["chapter_questions"][0]["index"], c.first_index) << c.asked;
    EXPECT_EQ(out["url"].get<std::string>().rfind(c.url, 0), 0u) << out["url"];
  }
  // The benchmark's sequence pages the same way.
  json long_chapter = store_->row(
      "SELECT ch.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 9 "
      "AND c.sort = 2 AND ch.name = '第三章 综合应用'");
  json bench =
      list({{"method", "chapter_questions"}, {"chapter_menu_id", long_chapter["id"]}, {"answer_position", 995}});
  EXPECT_EQ(bench["total_entries"], 1000);
  EXPECT_EQ(bench["chapter_questions"].size(), 10u);
  // Position 995 gives 994, rounded down to index 990, and the last ten of 1000 questions.
  EXPECT_EQ(bench["chapter_questions"][0]["index"], 990);
}

TEST_F(Practice, OneSeededPaperAsksForTheQrPromptOnItsFirstLoad) {
  json first = list(paper("2022年临床执业医师真题"));
  ASSERT_TRUE(first.contains("alert")) << first.dump();
  EXPECT_EQ(first["alert"]["alert_type"], 1);
  EXPECT_FALSE(first["alert"]["qr_code_url"].get<std::string>().empty());
  // An explicit position suppresses the prompt for the same paper, and another paper has none even
  // when it is loaded without a position.
  EXPECT_FALSE(list(with(paper("2022年临床执业医师真题"), {{"answer_position", 2}})).contains("alert"));
  EXPECT_FALSE(list(paper("2023年临床执业医师真题")).contains("alert"));
}

TEST_F(Practice, TheListIsProtectedUnlessPlain) {
  // Goes through dispatch() to see the raw body, which has to be decrypted here before it can be
  // read.
  ApiRequest req;
  req.endpoint = "questions/list";
  req.params = with_sid(sid_, chapter());
  ApiResponse protected_answer = service_->dispatch(req);
  // A field name that occurs in every readable list must not occur in the body.
  EXPECT_EQ(protected_answer.body.find("chapter_questions"), std::string::npos);
  // The body is undone in reverse order: base64 first, then DES with the test key.
  auto plain = des_ecb_decrypt(kTestKey, *base64_decode(protected_answer.body));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(json::parse(*plain)["total_entries"], 24);
  // A refused request is answered in the clear.
  req.params["chapter_menu_id"] = "x";
  // The same request with an id that is not a number. Its body parses without decryption.
  EXPECT_EQ(json::parse(service_->dispatch(req).body)["error_code"], 1);
}

// Follows three answers through everything that depends on them: the stored answers, the resume
// position, the chapter's figures and the wrong questions. The redo at the end shows that the
// chapter and the collection keep separate answers.
TEST_F(Practice, AnswersAreStoredJudgedAndMoveTheCatalogue) {
  json seq = chapter();
  ASSERT_EQ(answer(seq, 0, correct(seq, 0))["is_right"], 1);
  std::string right1 = correct(seq, 1);  // a multiple choice: any order of its letters is right
  // Reversing the letters tests the comparison without regard to order.
  ASSERT_EQ(answer(seq, 1, std::string(right1.rbegin(), right1.rend()))["is_right"], 1);
  // Any single letter other than the correct one will do, so "A" is used unless it is the right
  // answer.
  std::string given = correct(seq, 2) == "A" ? "B" : "A";
  json wrong = answer(seq, 2, given);
  ASSERT_EQ(wrong["error_code"], 0) << wrong.dump();
  EXPECT_EQ(wrong["is_right"], 0);

  // The next load resumes after the last answered question and returns the
  // stored answers.
  json again = list(seq);
  // The last answered question has index 2, which is position 3. The position names that question
  // itself, and no_skip_next 0 sets it apart from a position that was asked for, which comes with
  // 1.
  EXPECT_EQ(again["answer_position"], 3);
  EXPECT_EQ(again["no_skip_next"], 0);
  EXPECT_EQ(again["chapter_questions"][0]["user_answer"], correct(seq, 0));
  EXPECT_EQ(again["chapter_questions"][3]["user_answer"], "");

  // The chapter list's figures and its "last worked here" mark follow.
  auto chapter_row = [&] {
    // Loads the list anew on every call, so the later calls see the state after the redo and not a
    // stored copy.
    json menus = call_as("chapter_menus/index_v5", {{"course_id", course_}});
    for (const auto& r : menus["chapter_menus"])
      if (r["id"] == chapter_) return r;
    return json();
  };
  json row = chapter_row();
  EXPECT_EQ(row["do_num"], 3);
  EXPECT_EQ(row["right_num"], 2);
  EXPECT_EQ(row["show_position_text"], "上次做到");

  // The wrong answer lands among the wrong questions, with its chapter.
  json wrongs = list({{"method", "user_questions"}, {"type", 2}});
  ASSERT_EQ(wrongs["error_code"], 0) << wrongs.dump();
  EXPECT_EQ(wrongs["total_entries"], 1);
  EXPECT_EQ(wrongs["is_show_node"], 0);
  EXPECT_EQ(wrongs["chapter_questions"][0]["user_answer"], "");  // its own record, not the chapter's
  EXPECT_EQ(call_as("user_questions/chapter_index", {{"type", 2}})["chapter_menus"][0]["id"], chapter_);
  // Answering it right there keeps it there and leaves the chapter alone.
  json wq = wrongs["chapter_questions"][0];
  // method and type place this answer in the wrong-question sequence. The chapter id is sent along
  // but must not move the answer into the chapter's own record.
  json fixed = call_as("questions/answer_question", {{"method", "user_questions"},
                                                     {"type", 2},
                                                     {"param_data", wrongs["param_data"]},
                                                     {"answer_position", 0},
                                                     {"chapter_question_id", wq["id"]},
                                                     {"answer", wq["answer"]},
                                                     {"chapter_menu_id", wq["chapter_menu_id"]}});
  EXPECT_EQ(fixed["is_right"], 1);
  // A right answer does not remove the question from the collection.
  EXPECT_EQ(list({{"method", "user_questions"}, {"type", 2}})["total_entries"], 1);
  // Index 2 of the chapter still holds the first, wrong letter.
  EXPECT_EQ(list(seq)["chapter_questions"][2]["user_answer"], given);
  EXPECT_EQ(chapter_row()["do_num"], 3);
  EXPECT_EQ(chapter_row()["right_num"], 2);
}

// Index 9 is position 10, the last of its window. Staying there would show a page with nothing
// left to do, so the service moves to position 11 itself and sets no_skip_next to 1.
TEST_F(Practice, ResumingAtTheEndOfAWindowOpensTheNextOne) {
  json seq = chapter();
  answer(seq, 9, correct(seq, 9));
  json out = list(seq);
  EXPECT_EQ(out["answer_position"], 11);
  EXPECT_EQ(out["no_skip_next"], 1);
  EXPECT_EQ(out["chapter_questions"][0]["index"], 10);
  // The explanation page stays on the last answered question.
  json explain = list(with(seq, {{"exam_mode", 5}, {"no_skip_next", 1}}));
  // With exam_mode 5 and no_skip_next 1 the same progress gives position 10 and the window from
  // index 0, so these two parameters switch the move to the next window off.
  EXPECT_EQ(explain["answer_position"], 10);
  EXPECT_EQ(explain["no_skip_next"], 1);
  EXPECT_EQ(explain["chapter_questions"][0]["index"], 0);
  // The mode is part of the context, so param_data from practice and from the explanation page
  // differ.
  EXPECT_EQ(json::parse(explain["param_data"].get<std::string>())["exam_mode"], 5);
}

// Adds the question at index 4, finds it as the only entry of the type 1 collection, and removes
// it again. The chapter list has to show each change at once.
TEST_F(Practice, FavouritesFormTheirOwnSequence) {
  json q = list(chapter())["chapter_questions"][4];
  json on = api("collect_questions/collect",
                with_sid(sid_, {{"chapter_question_id", q["id"]}, {"is_add", 1}, {"chapter_menu_id", chapter_}}));
  ASSERT_EQ(on["error_code"], 0) << on.dump();
  EXPECT_EQ(list(chapter())["chapter_questions"][4]["is_collect"], 1);
  EXPECT_EQ(list(chapter())["chapter_questions"][4]["collect_num"], 1);
  json favs = list({{"method", "user_questions"}, {"type", 1}});
  ASSERT_EQ(favs["total_entries"], 1);
  EXPECT_EQ(favs["chapter_questions"][0]["id"], q["id"]);
  EXPECT_EQ(favs["chapter_questions"][0]["is_collect"], 1);
  // Removal needs only the question id and is_add 0, without a chapter.
  api("collect_questions/collect", with_sid(sid_, {{"chapter_question_id", q["id"]}, {"is_add", 0}}));
  EXPECT_EQ(list(chapter())["chapter_questions"][4]["is_collect"], 0);
  json none = list({{"method", "user_questions"}, {"type", 1}});
  // An empty collection is answered with an error and a message, not with an empty list.
  EXPECT_EQ(none["error_code"], 1);
  EXPECT_EQ(none["error_reason"], "暂无试题");
}

TEST_F(Practice, RedoingOneQuestionClearsOnlyItsAnswer) {
  json seq = chapter();
  answer(seq, 0, correct(seq, 0));
  answer(seq, 1, correct(seq, 1));
  json first = list(seq);
  // The context and the question id together select the answer to delete. Question 1 is answered
  // as well, so that a reset reaching too far would show.
  json reset = call_as(
      "questions/reset_single_question",
      with(seq, {{"param_data", first["param_data"]}, {"chapter_question_id", first["chapter_questions"][0]["id"]}}));
  ASSERT_EQ(reset["error_code"], 0) << reset.dump();
  // Asks for position 1, so the comparison doesn't depend on where the learner would resume.
  json after = list(with(seq, {{"answer_position", 1}}));
  EXPECT_EQ(after["chapter_questions"][0]["user_answer"], "");
  EXPECT_EQ(after["chapter_questions"][1]["user_answer"], correct(seq, 1));
}

// The paper has 60 questions and a card page holds 50, so page 2 covers positions 51 to 60.
// Positions 50 and 51 sit on both sides of that border.
TEST_F(Practice, CardPagesAroundThePosition) {
  json seq = paper("2021年临床执业医师真题");
  // Index 51 is position 52. The refused answer below belongs to position 54 and the wrong one to
  // 55.
  answer(seq, 51, correct(seq, 51));
  EXPECT_EQ(answer(seq, 53, "Z")["error_code"], 1);  // not an option
  std::string wrong = correct(seq, 54) == "A" ? "B" : "A";
  json w = answer(seq, 54, wrong);
  json pd = list(seq)["param_data"];
  struct Case {
    int position, page, first, last;
  } cases[] = {{1, 1, 1, 50}, {50, 1, 1, 50}, {51, 2, 51, 60}, {60, 2, 51, 60}};
  for (const auto& c : cases) {
    json card = call_as("questions/card", with(seq, {{"param_data", pd}, {"current_position", c.position}}));
    ASSERT_EQ(card["error_code"], 0) << card.dump();
    EXPECT_EQ(card["current_page"], c.page);
    EXPECT_EQ(card["total_page"], 2);
    EXPECT_EQ(card["card_list"].front()["answer_position"], c.first);
    EXPECT_EQ(card["card_list"].back()["answer_position"], c.last);
    EXPECT_EQ(card["right_num"], 1);
    // Follows the verdict the service gave for that answer, so the expected count fits whatever
    // type of question stands at this index.
    EXPECT_EQ(card["error_num"], w["is_right"] == 1 ? 0 : 1);
    // One right and one wrong answer leave 60 - 1 - 1 = 58 open.
    EXPECT_EQ(card["unfinish_num"], 60 - 1 - card["error_num"].get<int>());
  }
  json page2 = call_as("questions/card", with(seq, {{"param_data", pd}, {"current_position", 52}}))["card_list"];
  // Page 2 starts at position 51, so position 52 is entry 1. Status is 1 for right, 0 for wrong
  // and -1 for unanswered.
  EXPECT_EQ(page2[1]["status"], 1);   // position 52
  EXPECT_EQ(page2[3]["status"], -1);  // 54: the refused answer left nothing
  EXPECT_EQ(page2[4]["status"], 0);   // 55
  // The address on a card entry uses the position counted from 1, not the index 54.
  EXPECT_NE(page2[4]["url"].get<std::string>().find("&answer_position=55"), std::string::npos);
}

TEST_F(Practice, WrongRedoAndClearingReset) {
  json seq = chapter();
  // Taken before anything is answered and reused to the end, which shows that the context doesn't
  // change with progress.
  json pd = list(seq)["param_data"];
  json none = call_as("questions/error_reset", with(seq, {{"param_data", pd}}));
  // With no wrong answer there is nothing to redo, and the request fails instead of returning an
  // address.
  EXPECT_EQ(none["error_code"], 1);
  answer(seq, 0, correct(seq, 0));
  answer(seq, 2, correct(seq, 2) == "A" ? "B" : "A");
  json redo = call_as("questions/error_reset", with(seq, {{"param_data", pd}}));
  ASSERT_EQ(redo["error_code"], 0) << redo.dump();
  // The redo clears the wrong answer and points to its question: index 2, position 3. The right
  // answer at index 0 stays, as the card below confirms.
  EXPECT_NE(redo["url"].get<std::string>().find("&answer_position=3"), std::string::npos) << redo["url"];
  json card = call_as("questions/card", with(seq, {{"param_data", pd}, {"current_position", 1}}));
  EXPECT_EQ(card["right_num"], 1);
  EXPECT_EQ(card["error_num"], 0);
  // The wrong question stays among the wrong questions.
  EXPECT_EQ(list({{"method", "user_questions"}, {"type", 2}})["total_entries"], 1);

  // Unlike the redo, this clears right answers too. All 24 questions are open again and the
  // sequence starts at position 1.
  json cleared = call_as("questions/card_reset", with(seq, {{"param_data", pd}}));
  ASSERT_EQ(cleared["error_code"], 0);
  EXPECT_EQ(cleared["url"].get<std::string>().rfind("app://questions/list?method=chapter_questions", 0), 0u);
  EXPECT_EQ(call_as("questions/card", with(seq, {{"param_data", pd}, {"current_position", 1}}))["unfinish_num"], 24);
  EXPECT_EQ(list(seq)["answer_position"], 1);
}

// Two right answers and a wrong one are summed up for the first ten questions, for the whole
// chapter and, in another sequence, for a paper.
TEST_F(Practice, ResultsAreComputedFromTheAnswers) {
  json seq = chapter();
  answer(seq, 0, correct(seq, 0));
  answer(seq, 1, correct(seq, 1));
  answer(seq, 2, correct(seq, 2) == "A" ? "B" : "A");
  json pd = list(seq)["param_data"];
  json node = call_as("questions/node_result_v3",
                      with(seq, {{"param_data", pd}, {"close", 1}, {"node_start", 1}, {"node_end", 10}}));
  ASSERT_EQ(node["error_code"], 0) << node.dump();
  EXPECT_EQ(node["is_paper"], 0);
  EXPECT_EQ(node["right_num"], 2);
  EXPECT_EQ(node["error_num"], 1);
  EXPECT_EQ(node["un_finish_num"], 7);
  // The rate is taken over answered questions only: 2 of 3 is 66.67. The seven open ones are left
  // out, otherwise it would be 20.
  EXPECT_DOUBLE_EQ(node["right_rate"].get<double>(), 66.67);
  ASSERT_EQ(node["cards"].size(), 10u);
  EXPECT_EQ(node["cards"][2]["status"], 0);
  // Entries of the result lead to the explanation page, recognisable by exam_mode 5.
  EXPECT_NE(node["cards"][2]["url"].get<std::string>().find("exam_mode=5"), std::string::npos);
  // The part ended at position 10, so the button continues with position 11.
  EXPECT_NE(node["right_button_url"].get<std::string>().find("answer_position=11"), std::string::npos);
  // Without node_start and node_end the summary covers the whole sequence: 24 - 3 = 21 open
  // questions.
  json whole = call_as("questions/node_result_v3", with(seq, {{"param_data", pd}}));
  EXPECT_EQ(whole["cards"].size(), 24u);
  EXPECT_EQ(whole["un_finish_num"], 21);
  // Here the button holds a plain word instead of an address, so it can't be opened like the
  // others.
  EXPECT_EQ(whole["left_button_url"], "restart");
  json report =
      call_as("questions/node_result_v2",
              with(seq, {{"param_data", pd}, {"chapter_question_id", list(seq)["chapter_questions"][9]["id"]}}));
  EXPECT_EQ(report["error_code"], 0) << report.dump();
  EXPECT_EQ(report["error_num"], 1);

  // A whole paper is scored.
  json p = paper("2024年临床执业医师真题");
  answer(p, 0, correct(p, 0));
  json scored = call_as("questions/node_result_v3", with(p, {{"param_data", list(p)["param_data"]}}));
  EXPECT_EQ(scored["is_paper"], 1);
  std::int64_t first_score =
      int_of(store_->row("SELECT score FROM questions WHERE paper_id = ? ORDER BY position LIMIT 1",
                         {p["examination_paper_id"].get<std::int64_t>()}),
             "score");
  // For a paper right_num is the sum of points, not the number of right answers. With only the
  // first question right it equals that question's score.
  EXPECT_EQ(scored["right_num"], first_score);
  EXPECT_GT(scored["total_scores"].get<int>(), scored["pass_scores"].get<int>());
}

// Runs the exercise over two days. On the first day there is no earlier result to compare with, on
// the second the first day's rate must appear as the last one.
TEST_F(Practice, DailyExerciseIsKeptForTheDayAndComparedWithTheLastOne) {
  json daily = {{"method", "daily_exercise_questions"}, {"exam_mode", 1}};
  json first = list(daily);
  ASSERT_EQ(first["error_code"], 0) << first.dump();
  EXPECT_EQ(first["total_entries"], 10);
  EXPECT_EQ(first["url"].get<std::string>().rfind("app://questions/daily_exercise_complete_result?", 0), 0u);
  // Loading twice must give the same questions in the same order, so the selection is fixed for
  // the day.
  EXPECT_EQ(ids(list(daily)), ids(first));
  answer(daily, 0, correct(daily, 0));
  answer(daily, 1, correct(daily, 1) == "A" ? "B" : "A");
  // The rate page's request: method, exam_mode and param_data only.
  json rate = wxcx(
      "questions/node_result",
      {{"sid", sid_}, {"method", "daily_exercise_questions"}, {"exam_mode", 1}, {"param_data", first["param_data"]}});
  ASSERT_EQ(rate["error_code"], 0) << rate.dump();
  // One right and one wrong answer make 50, although the exercise has ten questions. Unanswered
  // ones don't count.
  EXPECT_DOUBLE_EQ(rate["current_daily_exercise_rate"].get<double>(), 50.0);
  // -1 stands for no earlier exercise, which keeps it apart from a rate of 0.
  EXPECT_EQ(rate["last_daily_exercise_rate"], -1);
  EXPECT_EQ(rate["question_num"], 10);
  json result = call_as("questions/node_result_v3", with(daily, {{"param_data", first["param_data"]}}));
  EXPECT_EQ(result["left_button_url"].get<std::string>().rfind("/pages/node_result/index?", 0), 0u);

  now_ += 86400;  // the next day
  json next = list(daily);
  EXPECT_NE(next["param_data"], first["param_data"]);
  // Answers one question of the new day, so its rate is 1 of 1, or 100, while yesterday's 50 moves
  // to the last rate.
  answer(daily, 0, correct(daily, 0));
  json today = wxcx(
      "questions/node_result",
      {{"sid", sid_}, {"method", "daily_exercise_questions"}, {"exam_mode", 1}, {"param_data", next["param_data"]}});
  EXPECT_DOUBLE_EQ(today["current_daily_exercise_rate"].get<double>(), 100.0);
  EXPECT_DOUBLE_EQ(today["last_daily_exercise_rate"].get<double>(), 50.0);
  // Yesterday's exercise is still reachable through its own context.
  EXPECT_EQ(ids(list(with(daily, {{"param_data", first["param_data"]}}))), ids(first));
  // The lists are compared in order, so a different order alone would already make them differ.
  EXPECT_NE(ids(next), ids(first));
}

// Every case starts from a request built on real values and spoils one thing, then checks the
// error code, the message and that no progress row has changed.
TEST_F(Practice, BadInputIsRefusedAndChangesNothing) {
  json seq = chapter();
  json first = list(seq);
  json pd = first["param_data"];
  json q0 = first["chapter_questions"][0];
  // An answer and a favourite exist beforehand, so a refused request that deletes something is
  // noticed as well as one that adds something.
  answer(seq, 0, correct(seq, 0));
  api("collect_questions/collect", with_sid(sid_, {{"chapter_question_id", q0["id"]}, {"is_add", 1}}));
  json forged = json::parse(pd.get<std::string>());
  // Only the sequence name is changed, and it points to a chapter that exists. The refusal
  // therefore can't be explained by an unknown chapter.
  forged["seq"] = "chapter:" + std::to_string(chapter_ - 1);
  json other_list = list({{"method", "chapter_questions"}, {"chapter_menu_id", chapter_ - 1}});
  std::string other_sid = service_->create_session(test_device_number(3), 10003, 7);
  // The session was opened for test device 3, and the same number goes to with_sid() here.
  json other_learner = api("questions/list", with_sid(other_sid, seq, 3));
  json btest, text;
  // The window contains both types, so the two cases for sub-items and text get a real question to
  // work on.
  for (const auto& q : first["chapter_questions"]) {
    if (q["style_type"] == "BTEST") btest = q;
    if (q["style_type"] == "TKTEST") text = q;
  }
  // Takes index and id from the question itself, so they agree with each other until a case
  // overrides one of them with with().
  auto answer_with = [&](const json& q, const json& answer) {
    return with(
        seq,
        {{"param_data", pd}, {"answer_position", q["index"]}, {"chapter_question_id", q["id"]}, {"answer", answer}});
  };
  // The limits differ by request. With 24 questions an answer may use indexes 0 to 23, so 24 is
  // too far, while lists and cards count 1 to 24 and are refused from 25 on.
  struct Case {
    const char* what;
    const char* endpoint;
    json params;
  } cases[] = {
      {"unknown question", "questions/answer_question", with(answer_with(q0, "A"), {{"chapter_question_id", 999999}})},
      {"question of another chapter", "questions/answer_question",
       with(answer_with(q0, "A"), {{"chapter_question_id", other_list["chapter_questions"][0]["id"]}})},
      {"forged param_data", "questions/answer_question", with(answer_with(q0, "A"), {{"param_data", forged.dump()}})},
      {"unreadable param_data", "questions/answer_question", with(answer_with(q0, "A"), {{"param_data", "{oops"}})},
      {"param_data of another sequence", "questions/answer_question",
       with(answer_with(q0, "A"), {{"param_data", other_list["param_data"]}})},
      {"param_data of another learner", "questions/answer_question",
       with(answer_with(q0, "A"), {{"param_data", other_learner["param_data"]}})},
      {"letter that is no option", "questions/answer_question", answer_with(q0, "Z")},
      {"two letters for a single choice", "questions/answer_question", answer_with(q0, "AB")},
      {"lower-case letter", "questions/answer_question", answer_with(q0, "a")},
      {"empty answer", "questions/answer_question", answer_with(q0, "")},
      {"record as answer", "questions/answer_question", answer_with(q0, json{{"a", 1}})},
      {"BTEST with a fourth item", "questions/answer_question", answer_with(btest, "A,B,C,D")},
      {"BTEST with an empty item", "questions/answer_question", answer_with(btest, "A,,B")},
      {"text of 3001 characters", "questions/answer_question", answer_with(text, std::string(3001, 'x'))},
      {"text that is not UTF-8", "questions/answer_question", answer_with(text, std::string("\xff\xfe"))},
      {"negative position", "questions/answer_question", with(answer_with(q0, "A"), {{"answer_position", -1}})},
      {"position past the end", "questions/answer_question", with(answer_with(q0, "A"), {{"answer_position", 24}})},
      {"position of another question", "questions/answer_question",
       with(answer_with(q0, "A"), {{"answer_position", 5}})},
      {"unknown method", "questions/list", with(seq, {{"method", "drop_table"}})},
      {"no chapter", "questions/list", {{"method", "chapter_questions"}}},
      {"chapter of another course", "questions/list", with(seq, {{"course_id", course_ + 1}})},
      {"list position past the end", "questions/list", with(seq, {{"answer_position", 25}})},
      {"list position that is text", "questions/list", with(seq, {{"answer_position", "1 OR 1=1"}})},
      {"collection of no kind", "questions/list", {{"method", "user_questions"}, {"type", 7}}},
      {"card position 0", "questions/card", with(seq, {{"param_data", pd}, {"current_position", 0}})},
      {"card position past the end", "questions/card", with(seq, {{"param_data", pd}, {"current_position", 25}})},
      {"redo of a foreign question", "questions/reset_single_question",
       with(seq, {{"param_data", pd}, {"chapter_question_id", 999999}})},
      {"clearing with a forged context", "questions/card_reset", with(seq, {{"param_data", forged.dump()}})},
      {"wrong redo with another learner's context", "questions/error_reset",
       with(seq, {{"param_data", other_learner["param_data"]}})},
      {"favourite of an unknown question",
       "collect_questions/collect",
       {{"chapter_question_id", 999999}, {"is_add", 1}}},
      {"favourite with is_add 2", "collect_questions/collect", {{"chapter_question_id", q0["id"]}, {"is_add", 2}}},
      {"favourite with a forged context",
       "collect_questions/collect",
       {{"chapter_question_id", q0["id"]}, {"is_add", 0}, {"param_data", forged.dump()}}},
      {"summary past the end", "questions/node_result_v3",
       with(seq, {{"param_data", pd}, {"node_start", 21}, {"node_end", 30}})},
      {"summary backwards", "questions/node_result_v3",
       with(seq, {{"param_data", pd}, {"node_start", 5}, {"node_end", 4}})},
  };
  // Taken after all preparations, so that the answer and the favourite above belong to the
  // expected state.
  json before = progress_snapshot();
  // The snapshot is compared after every case, so a failure names the request that changed
  // something. EXPECT lets the remaining cases run.
  for (const auto& c : cases) {
    json out = call_as(c.endpoint, c.params);
    EXPECT_NE(out["error_code"], 0) << c.what << ": " << out.dump();
    EXPECT_FALSE(out.value("error_reason", "").empty()) << c.what;
    EXPECT_EQ(progress_snapshot(), before) << c.what;
  }
  // Signed out: the sign-in envelope.
  EXPECT_EQ(api("questions/list", with_sid(activate(2), seq, 2))["error_code"], -100);
  // Uses api() because call_as() would replace an empty sid with the signed-in one.
  EXPECT_EQ(api("questions/answer_question", with_sid("", answer_with(q0, "A")))["error_code"], -100);
  EXPECT_EQ(progress_snapshot(), before);
}

// Closes the service and the database and opens both again on the same file. The old sid and the
// old param_data have to work with the new service without another sign-in.
TEST_F(Practice, ProgressSurvivesAReopenOfTheDatabase) {
  json seq = chapter();
  answer(seq, 0, correct(seq, 0));
  std::string pd = list(seq)["param_data"];
  // The service was built on a reference to the store, so it has to go first.
  service_.reset();
  store_.reset();
  store_ = std::make_unique<Store>((dir_ / "db.sqlite").string());
  // Runs on a database that already holds data. The stored answer checked below shows that seeding
  // didn't replace the learner's progress.
  seed_if_needed(*store_, dir_.string(), false);
  ServiceConfig config;
  config.data_dir = dir_.string();
  // The same key as before, because the test helpers decrypt the answers with it.
  config.response_key = kTestKey;
  service_ = std::make_unique<Service>(*store_, config);
  // Clock and endpoints are not stored anywhere, so a new service needs both set up again before
  // the first request.
  service_->set_clock([this] { return now_; });
  register_all_endpoints(*service_);
  json out = list(with(seq, {{"param_data", pd}}));
  ASSERT_EQ(out["error_code"], 0) << out.dump();
  EXPECT_EQ(out["chapter_questions"][0]["user_answer"], correct(seq, 0));
  // Index 0 was the last one answered, so the position is 1 with no_skip_next 0, just as it would
  // be without the restart.
  EXPECT_EQ(out["answer_position"], 1);
  EXPECT_EQ(out["no_skip_next"], 0);
}

TEST_F(Practice, TheAnalysisPageShowsTheLearnersAnswersEscaped) {
  json seq = chapter();
  json first = list(seq);
  // -1 means no such question was found. The ASSERT below stops the test before it could be used
  // as an index.
  std::int64_t text_at = -1;
  for (const auto& q : first["chapter_questions"])
    if (q["style_type"] == "TKTEST") text_at = q["index"];
  ASSERT_GE(text_at, 0);
  ASSERT_EQ(answer(seq, text_at, "<script>alert(1)</script>")["error_code"], 0);
  HttpServer server(*service_, "");
  // Port 0 lets the system choose a free one, so parallel runs don't collide. The client needs the
  // number that comes back.
  int port = server.bind(0);
  ASSERT_GT(port, 0);
  // listen() blocks, so it needs a thread of its own. Binding beforehand means the port is already
  // taken when the client connects.
  std::thread serving([&] { server.listen(); });
  httplib::Client client("127.0.0.1", port);
  std::string query = "method=chapter_questions&exam_mode=5&course_id=" + std::to_string(course_) +
                      "&chapter_menu_id=" + std::to_string(chapter_);
  auto page = client.Get("/touch/questions/list?" + query + "&sid=" + sid_);
  auto guest = client.Get("/touch/questions/list?" + query);
  // %7B%7D is an encoded {}, a context that parses but has no fields.
  auto forged = client.Get("/touch/questions/list?" + query + "&sid=" + sid_ + "&param_data=%7B%7D");
  // The server is stopped and the thread joined before any ASSERT. An early return with the thread
  // still running would end the whole process, because destroying a joinable std::thread calls
  // std::terminate.
  server.stop();
  serving.join();
  // A request that got no response converts to false, and reading its status would then be
  // invalid.
  ASSERT_TRUE(page && guest && forged);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("第三章 综合应用 答案解析"), std::string::npos);
  // The markup must appear as text. The next check makes sure that it doesn't also appear
  // unescaped elsewhere on the page.
  EXPECT_NE(page->body.find("您的答案：&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
  // The questions without an answer carry this note, so both forms are present on one page.
  EXPECT_NE(page->body.find("您未作答"), std::string::npos);
  // A missing sid gives 401, while a valid sid with an unusable context gives 400.
  EXPECT_EQ(guest->status, 401);
  EXPECT_EQ(forged->status, 400);
}

TEST(PracticeJudging, AnswersAreJudgedAsTheClientJudgesThem) {
  // The type decides how answers are compared. ATEST needs the same letters in the same order, so
  // "BA" is wrong for "AB", while XTEST accepts "DCA" for "ACD" but not a part of it. BTEST
  // ignores the commas. Text must match exactly, so an added space is wrong. An empty correct
  // answer makes any given text count as not right, and so does an empty given answer.
  struct Case {
    const char* type;
    const char* correct;
    const char* given;
    bool right;
  } cases[] = {
      {"ATEST", "C", "C", true},
      {"ATEST", "C", "D", false},
      {"ATEST", "AB", "AB", true},
      {"ATEST", "AB", "BA", false},
      {"XTEST", "ACD", "DCA", true},
      {"XTEST", "ACD", "AC", false},
      {"A3TEST", "B", "B", true},
      {"BTEST", "A,D,B", "A,D,B", true},
      {"BTEST", "A,D,B", "ADB", true},
      {"BTEST", "A,D,B", "A,B", false},
      {"TKTEST", "依法依规", "依法依规", true},
      {"TKTEST", "依法依规", "依法 依规", false},
      {"JDTEST", "", "要点", false},
      {"PDTEST", "A", "", false},
  };
  // Calls the judging function directly, without a service or database, which is why this test has
  // no fixture.
  for (const auto& c : cases) EXPECT_EQ(judge_answer(c.type, c.correct, c.given), c.right) << c.type << " " << c.given;
}

}  // namespace
}  // namespace kavio::service::test
