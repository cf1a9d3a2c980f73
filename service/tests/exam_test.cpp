// Simulated exams: subjects and details, sittings on the service's clock,
// answers that stop at the deadline and at the hand-in, scoring per type,
// the result's fields, the retake and the daily limit of past papers.
#include "test_support.h"

#include <map>

namespace kavio::service::test {
namespace {

using nlohmann::json;

// Drives a sitting the way a client does. start returns the parameters found in the answer's url,
// and the tests send that page back with every list, answer and hand-in, so the sitting id travels
// with it. Time passes only when a test changes now_.
class Exam : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    sid_ = sign_in();
    paper_ = int_of(store_->row("SELECT p.id FROM papers p JOIN courses c ON c.id = p.course_id "
                                "WHERE c.examination_id = 1 AND p.year = 2024"),
                    "id");
  }
  json call_as(const std::string& endpoint, json params) { return api(endpoint, with_sid(sid_, std::move(params))); }
  json exams(const std::string& name, json params) {
    return call_as("simulated_examination_papers/" + name, std::move(params));
  }
  json paper() const { return {{"examination_paper_id", paper_}, {"year", "2024"}}; }

  json start(json config) {
    json out = exams("start_exam", std::move(config));
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(out["error_code"], 0) << out.dump();
    return query_of(out["url"].get<std::string>());
  }
  json list(json page) { return call_as("questions/list", std::move(page)); }
  // Values in extra replace those of the same name in base. The review uses this to turn exam_mode
  // 3 into 5. base is a copy, so the caller's page stays as it was.
  static json with(json base, const json& extra) {
    for (const auto& [k, v] : extra.items()) base[k] = v;
    return base;
  }
  // Answers the question at 0-based `index` of the sitting.
  json answer(const json& page, const json& q, const std::string& given) {
    // Lists the questions anew for each answer, to send the param_data that belongs to the current
    // state of the sitting.
    return call_as("questions/answer_question", with(page, {{"param_data", list(page)["param_data"]},
                                                            {"answer_position", q["index"]},
                                                            {"chapter_question_id", q["id"]},
                                                            {"answer", given}}));
  }
  // A snapshot of both tables in a fixed order. Two equal snapshots mean that a refused request
  // changed nothing.
  json sitting_rows() {
    return {store_->rows("SELECT * FROM exam_sittings ORDER BY id"),
            store_->rows("SELECT * FROM exam_sitting_answers ORDER BY sitting_id, question_id")};
  }

  std::string sid_;
  std::int64_t paper_ = 0;
};

TEST_F(Exam, SubjectsAndDetailsDescribeThePaperAndItsRules) {
  json subjects = exams("examination_subjects", json::object());
  ASSERT_EQ(subjects["error_code"], 0) << subjects.dump();
  ASSERT_FALSE(subjects["examination_subjects"].empty());
  const json& first = subjects["examination_subjects"][0];
  EXPECT_EQ(first["score_content"], "暂无考试记录");
  std::string url = first["url"];
  ASSERT_EQ(url.rfind("app://simulated_examination_paper/detail?examination_config_id=course-", 0), 0u) << url;

  json d = exams("details", query_of(url));
  ASSERT_EQ(d["error_code"], 0) << d.dump();
  std::int64_t counted = 0;
  // The types' counts must add up to the 25 questions of the whole exam.
  for (const auto& t : d["question_types"]) counted += t["num"].get<std::int64_t>();
  EXPECT_EQ(counted, 25);
  EXPECT_EQ(d["total_duration"], 60);
  EXPECT_EQ(d["bnt_text"], "开始考试");
  // Nothing has been started yet, so there is no sitting to link to or list; both fields appear
  // once one is running.
  EXPECT_FALSE(d.contains("url"));
  EXPECT_FALSE(d.contains("examination_papers"));
  // The pass mark is 60 percent rounded up to a whole point. For a total of 26, (156 + 9) / 10
  // gives 16, where plain division would give 15.
  EXPECT_EQ(d["pass_scores"], (d["total_scores"].get<std::int64_t>() * 6 + 9) / 10);

  // The whole id has to be well formed. Reading just the leading course-1 would let this request
  // through.
  json bad = exams("details", {{"examination_config_id", "course-1 OR 1=1"}});
  EXPECT_EQ(bad["error_code"], 1);
}

TEST_F(Exam, TheClockIsTheServicesAndSurvivesReloads) {
  json page = start(paper());
  EXPECT_EQ(page["method"], "simulated_examination_questions");
  EXPECT_EQ(page["exam_mode"], "3");
  json first = list(page);
  ASSERT_EQ(first["error_code"], 0) << first.dump();
  EXPECT_EQ(first["remaining_time_exam"], 120 * 60);
  EXPECT_EQ(first["answer_position"], 1);
  // The analysis is held back while the exam is running.
  for (const auto& q : first["chapter_questions"]) EXPECT_FALSE(q.contains("pure_explain"));
  // Both figures are in seconds: 7200 at the start, 7075 after this step. Listing again must not
  // restart the clock.
  now_ += 125;
  EXPECT_EQ(list(page)["remaining_time_exam"], 120 * 60 - 125);
  // Starting again continues the running sitting instead of opening another.
  EXPECT_EQ(start(paper())["sitting_id"], page["sitting_id"]);
  // The same details request now offers to continue, and its url leads back to the running
  // sitting.
  json d = exams("details", paper());
  EXPECT_EQ(d["bnt_text"], "继续考试");
  EXPECT_EQ(d["examination_papers"][0]["status"], 2);
  EXPECT_EQ(query_of(d["url"])["sitting_id"], page["sitting_id"]);
}

TEST_F(Exam, AnswersStopAtTheDeadlineAndAtTheHandIn) {
  // Counts the paper's attempts in the store. Only the difference is checked at the end, so
  // attempts that were there before do no harm.
  auto attempts = [&] {
    return int_of(store_->row("SELECT COUNT(*) AS n FROM exam_attempts WHERE paper_id = ?", {paper_}), "n");
  };
  std::int64_t attempts_before = attempts();
  json page = start(paper());
  json qs = list(page)["chapter_questions"];
  ASSERT_GE(qs.size(), 3u);
  json ok_answer = answer(page, qs[0], qs[0]["answer"]);
  ASSERT_EQ(ok_answer["error_code"], 0) << ok_answer.dump();
  // The reply must not tell the learner whether the answer was right.
  EXPECT_FALSE(ok_answer.contains("is_right"));

  // Moves the clock by exactly the exam's length, so the very second at which no time remains
  // already counts as too late.
  now_ += 120 * 60;  // the time is up
  json before = sitting_rows();
  json late = answer(page, qs[1], qs[1]["answer"]);
  EXPECT_EQ(late["error_code"], 1);
  EXPECT_EQ(late["error_reason"], "考试时间已到，不能再作答");
  // Clearing an earlier answer is refused as well; otherwise the sitting could still be changed
  // after the deadline.
  json redo = call_as("questions/reset_single_question",
                      with(page, {{"param_data", list(page)["param_data"]}, {"chapter_question_id", qs[0]["id"]}}));
  EXPECT_EQ(redo["error_code"], 1);
  EXPECT_EQ(sitting_rows(), before);
  EXPECT_EQ(list(page)["remaining_time_exam"], 0);

  // A late hand-in is taken and scores what was answered in time.
  json check = exams("submission_inspection", page);
  // Only the first question was answered in time. The late answer to the second is not counted as
  // done.
  EXPECT_EQ(check["not_done_num"], qs.size() - 1);
  json handed = exams("hand_examination_paper", page);
  ASSERT_EQ(handed["error_code"], 0) << handed.dump();
  EXPECT_EQ(handed["url"],
            "app://simulated_examination_paper/complete_result?sitting_id=" + page["sitting_id"].get<std::string>());
  // Taken again, because the hand-in itself changes the sitting. From here on nothing may.
  before = sitting_rows();
  EXPECT_EQ(exams("hand_examination_paper", page)["error_code"], 1);
  // With the clock back inside the allowed time, the only reason left for a refusal is the
  // hand-in, and the error text must say so.
  now_ -= 120 * 60;  // even with time left, a handed-in sitting takes nothing
  EXPECT_EQ(answer(page, qs[2], qs[2]["answer"])["error_reason"], "本场考试已交卷");
  EXPECT_EQ(list(page)["error_code"], 1);
  EXPECT_EQ(sitting_rows(), before);
  // The paper list counts the attempt.
  EXPECT_EQ(attempts(), attempts_before + 1);
}

TEST_F(Exam, ScoringPerTypeAndTheResultsAdvice) {
  json page = start(paper());
  json qs = list(page)["chapter_questions"];
  // Right, wrong, and the rest unanswered.
  std::map<std::string, std::int64_t> right_by_type;
  std::int64_t score = 0;
  for (std::size_t i = 0; i < qs.size(); ++i) {
    const json& q = qs[i];
    std::string type = q["style_type"];
    // Of every three questions the first is answered correctly. The second gets a wrong text only
    // if its type is one of the two named below; the others stay blank. With seven questions,
    // numbers 0, 3 and 6 are right.
    if (i % 3 == 0) {
      ASSERT_EQ(answer(page, q, q["answer"])["error_code"], 0);
      // The expected score is added up from the store, independently of what the result page
      // reports.
      score += int_of(store_->row("SELECT score FROM questions WHERE id = ?", {q["id"].get<std::int64_t>()}), "score");
      right_by_type[q["style_name"]]++;
    } else if (i % 3 == 1 && (type == "TKTEST" || type == "JDTEST")) {
      ASSERT_EQ(answer(page, q, "不对的答案")["error_code"], 0);
    }
  }
  // The card tells answered from unanswered, never right from wrong.
  json card =
      call_as("questions/card", with(page, {{"current_position", 1}, {"param_data", list(page)["param_data"]}}));
  for (const auto& e : card["card_list"]) EXPECT_TRUE(e["status"] == 1 || e["status"] == -1) << e.dump();
  ASSERT_EQ(exams("hand_examination_paper", page)["error_code"], 0);
  json r = exams("complete_result_v2", page);
  ASSERT_EQ(r["error_code"], 0) << r.dump();
  EXPECT_EQ(r["score"], score);
  std::int64_t total = 0;
  for (const auto& t : r["question_types"]) {
    // A type without a correct answer is not in the map yet, and looking it up yields 0, which is
    // the expected count.
    EXPECT_EQ(t["right_num"], right_by_type[t["style_name"]]) << t.dump();
    total += t["total_nums"].get<std::int64_t>();
  }
  EXPECT_EQ(total, static_cast<std::int64_t>(qs.size()));
  // Right, wrong and unfinished must cover every question exactly once.
  EXPECT_EQ(
      r["right_num"].get<std::int64_t>() + r["error_num"].get<std::int64_t>() + r["un_finish_num"].get<std::int64_t>(),
      total);
  EXPECT_NE(r["error_chapter_points"], "");
  // The advice has to arrive as plain text, so no tag may be left in it.
  EXPECT_EQ(r["error_chapter_points"].get<std::string>().find('<'), std::string::npos) << r["error_chapter_points"];
  EXPECT_EQ(r["left_bnt_url"], "restart");
  // The review (exam_mode 5) opens only after the hand-in, with the analysis.
  json review = list(with(page, {{"exam_mode", "5"}, {"answer_position", 1}}));
  ASSERT_EQ(review["error_code"], 0);
  EXPECT_TRUE(review["chapter_questions"][0].contains("pure_explain"));
}

TEST_F(Exam, RetakeAndTheDailyLimitOfPastPapers) {
  json page = start(paper());
  ASSERT_EQ(exams("hand_examination_paper", page)["error_code"], 0);
  json last = exams("check_paper_last", page);
  ASSERT_EQ(last["error_code"], 0);
  // The paper comes back in the form of a config id, and the next start uses it as it stands in
  // place of paper id and year.
  EXPECT_EQ(last["params"], "paper-" + std::to_string(paper_));
  EXPECT_NE(last["message"].get<std::string>().find("今天还可以考1次"), std::string::npos) << last.dump();
  json again = start({{"examination_config_id", last["params"]}});
  EXPECT_NE(again["sitting_id"], page["sitting_id"]);
  ASSERT_EQ(exams("hand_examination_paper", again)["error_code"], 0);
  // Two a day per subject: another paper of the same course is refused too.
  json other = exams("start_exam", {{"examination_paper_id", paper_ + 1}, {"year", "2023"}});
  EXPECT_EQ(other["error_code"], 1);
  EXPECT_EQ(other["error_reason"], "每天每个科目只能进行2次考试，请明天再来");
  // One day later the count starts afresh and the same paper can be taken again.
  now_ += 86400;
  EXPECT_EQ(exams("start_exam", paper())["error_code"], 0);
  // Subjects have no daily limit.
  json subject = query_of(exams("examination_subjects", json::object())["examination_subjects"][0]["url"]);
  // Three rounds, one more than the limit for past papers would allow.
  for (int i = 0; i < 3; ++i) {
    json s = start(subject);
    ASSERT_EQ(exams("hand_examination_paper", s)["error_code"], 0);
  }
}

TEST_F(Exam, AnotherLearnersSittingIsNotReachable) {
  json page = start(paper());
  // A second learner on another device sends the first learner's page unchanged, sitting id
  // included.
  std::string other = service_->create_session(test_device_number(1), 10002, 1);
  json out = api("questions/list", with_sid(other, page, 1));
  EXPECT_EQ(out["error_code"], 1) << out.dump();
  EXPECT_EQ(api("simulated_examination_papers/hand_examination_paper", with_sid(other, page, 1))["error_code"], 1);
  // The refused hand-in must not have closed the sitting: zero means it has not been handed in.
  EXPECT_EQ(store_->row("SELECT handed_in_at FROM exam_sittings")["handed_in_at"], 0);
}

}  // namespace
}  // namespace kavio::service::test
