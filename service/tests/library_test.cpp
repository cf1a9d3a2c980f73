// The learner's library: the overviews of wrong questions and favourites
// count what the learner really did in practice, by day and by course, and
// their addresses open the matching practice.
#include "practice.h"
#include "store_session.h"
#include "test_support.h"

namespace kavio::service::test {
namespace {

using nlohmann::json;

// Signs in one learner and remembers one chapter with its course. The tests create wrong answers,
// favourites and notes in that chapter through the endpoints, then compare them with the overview
// rows.
class Library : public ServiceTest {
 protected:
  // The base SetUp has to run first, because sign_in() and the query on store_ use what it
  // prepares. The chapter is looked up by name and course order, so no id is fixed here.
  void SetUp() override {
    ServiceTest::SetUp();
    sid_ = sign_in();
    json ch = store_->row(
        "SELECT ch.id, ch.course_id, c.name FROM chapters ch JOIN courses c ON c.id = ch.course_id "
        "WHERE c.examination_id = 1 AND c.sort = 1 AND ch.name = '第三章 综合应用'");
    chapter_ = int_of(ch, "id");
    course_ = int_of(ch, "course_id");
    course_name_ = text_of(ch, "name");
  }
  json call_as(const std::string& endpoint, json params) { return api(endpoint, with_sid(sid_, std::move(params))); }
  // Names the practice sequence. Listing and answering must use the same set, because the
  // param_data from a listing belongs to the sequence it was made for.
  json chapter_seq() const {
    return {{"method", "chapter_questions"}, {"exam_mode", "1"}, {"course_id", course_}, {"chapter_menu_id", chapter_}};
  }
  // Answers the question at 0-based `at` of the chapter wrongly (or rightly).
  void answer(std::int64_t at, bool right) {
    // Only the window returned by default is read, and `at` indexes straight into it. It therefore
    // has to lie in the first ten questions, and question 9 must not have been answered before, or
    // the listing would open the next window.
    json first = call_as("questions/list", chapter_seq());
    json q = first["chapter_questions"][at];
    std::string correct = q["answer"];
    // Picks a letter that differs from the correct answer: "B" when that is "A", otherwise "A". A
    // correct "AB" is answered with "A", which is wrong too.
    std::string given = right ? correct : (correct == "A" ? "B" : "A");
    json params = chapter_seq();
    params.update({{"param_data", first["param_data"]},
                   {"answer_position", at},
                   {"chapter_question_id", q["id"]},
                   {"answer", given}});
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(call_as("questions/answer_question", params)["error_code"], 0);
  }
  std::string sid_;
  std::int64_t chapter_ = 0, course_ = 0;
  std::string course_name_;
};

// Two wrong answers and one right one must give a count of 2 everywhere. do_num starts at 0
// because it counts work done inside the collection, not the chapter answers that filled it.
TEST_F(Library, WrongAnswersAppearTodayAndUnderTheirCourseAndOpenTheirPractice) {
  answer(0, false);
  answer(1, false);
  answer(2, true);
  json menu = call_as("user_questions/menu_v3", {{"type", 2}, {"aggregate", "1"}});
  ASSERT_EQ(menu["error_code"], 0) << menu.dump();
  EXPECT_EQ(menu["today_list"]["name"], "今日错题");
  EXPECT_EQ(menu["today_list"]["total_num"], 2);
  EXPECT_EQ(menu["today_list"]["do_num"], 0);
  EXPECT_EQ(menu["yesterday_list"]["total_num"], 0);
  // A day without questions has an empty address, so there is nothing to open.
  EXPECT_EQ(menu["yesterday_list"]["url"], "");
  ASSERT_EQ(menu["course_list"].size(), 1u);
  json course = menu["course_list"][0];
  EXPECT_EQ(course["name"], course_name_);
  EXPECT_EQ(course["total_num"], 2);
  EXPECT_EQ(course["url1"].get<std::string>().rfind(
                "app://user_questions/chapter_index?type=2&course_id=" + std::to_string(course_), 0),
            0u);

  // Today's address opens today's wrong questions; answering one there counts it as done.
  json seq = query_of(menu["today_list"]["url"]);
  EXPECT_EQ(seq["method"], "user_questions");
  json practice = call_as("questions/list", seq);
  ASSERT_EQ(practice["error_code"], 0) << practice.dump();
  EXPECT_EQ(practice["total_entries"], 2);
  json q = practice["chapter_questions"][0];
  json again = seq;
  // The context has to come from this listing, as the chapter's param_data describes another
  // sequence.
  again.update({{"param_data", practice["param_data"]},
                {"answer_position", 0},
                {"chapter_question_id", q["id"]},
                {"answer", q["answer"]}});
  ASSERT_EQ(call_as("questions/answer_question", again)["error_code"], 0);
  EXPECT_EQ(call_as("user_questions/menu_v3", {{"type", 2}, {"aggregate", "1"}})["today_list"]["do_num"], 1);

  // The next day they are yesterday's, and today's practice holds nothing.
  now_ += 86400;
  // The service clock has moved by 86400 seconds, one full day, and the same sid still works.
  json next = call_as("user_questions/menu_v3", {{"type", 2}, {"aggregate", "1"}});
  EXPECT_EQ(next["today_list"]["total_num"], 0);
  EXPECT_EQ(next["yesterday_list"]["total_num"], 2);
  // Both questions are still there, including the one answered correctly during the redo.
  EXPECT_EQ(call_as("questions/list", query_of(next["yesterday_list"]["url"]))["total_entries"], 2);
}

// Without questions there is only the tab for everything, and it names no course_type. One wrong
// answer in a practice course adds a second tab, and filtering by a kind without questions leaves
// the course list empty.
TEST_F(Library, TabsFollowTheCourseKindsThatHoldQuestions) {
  json empty = call_as("user_questions/tab_list_v2", {{"type", 2}, {"aggregate", "1"}});
  ASSERT_EQ(empty["error_code"], 0);
  ASSERT_EQ(empty["tab_list"].size(), 1u);
  EXPECT_EQ(empty["tab_list"][0]["name"], "全部");
  EXPECT_FALSE(empty["tab_list"][0].contains("course_type"));
  answer(0, false);
  json tabs = call_as("user_questions/tab_list_v2", {{"type", 2}});
  ASSERT_EQ(tabs["tab_list"].size(), 2u);
  EXPECT_EQ(tabs["tab_list"][1]["course_type"], "practice");
  EXPECT_EQ(call_as("user_questions/menu_v3", {{"type", 2}, {"course_type", "old_exam"}})["course_list"].size(), 0u);
  EXPECT_EQ(call_as("user_questions/menu_v3", {{"type", 2}, {"course_type", "practice"}})["course_list"].size(), 1u);
}

TEST_F(Library, FavouritesAndAChaptersPlainList) {
  json q = call_as("questions/list", chapter_seq())["chapter_questions"][3];
  ASSERT_EQ(call_as("collect_questions/collect", {{"chapter_question_id", q["id"]}, {"is_add", 1}})["error_code"], 0);
  json menu = call_as("user_questions/menu_v3", {{"type", 1}, {"aggregate", "1"}});
  EXPECT_EQ(menu["today_list"]["name"], "今日收藏");
  EXPECT_EQ(menu["today_list"]["total_num"], 1);
  ASSERT_EQ(menu["course_list"].size(), 1u);
  // Wrong-question rows carry a second address in url1. Favourite rows do not.
  EXPECT_FALSE(menu["course_list"][0].contains("url1"));
  EXPECT_EQ(call_as("questions/list", query_of(menu["course_list"][0]["url"]))["chapter_questions"][0]["id"], q["id"]);

  // With aggregate "0" and a chapter the rows are chapters instead of courses, so the single row
  // bears the chapter's name.
  json plain = call_as("user_questions/menu_v3", {{"type", 1}, {"aggregate", "0"}, {"chapter_menu_id", chapter_}});
  ASSERT_EQ(plain["course_list"].size(), 1u);
  EXPECT_EQ(plain["course_list"][0]["name"], "第三章 综合应用");
  // Values taken from an address are text, hence the conversion of the id.
  EXPECT_EQ(query_of(plain["course_list"][0]["url"])["chapter_menu_id"], std::to_string(chapter_));
  // Another learner sees none of it.
  session_store::insert_user(*store_, 10099, "13800000099", "另一位考生");
  json other = api("user_questions/menu_v3", with_sid(sign_in("13800000099"), {{"type", 1}}));
  EXPECT_EQ(other["today_list"]["total_num"], 0);
  EXPECT_EQ(other["course_list"].size(), 0u);
}

TEST_F(Library, NotesAreCountedByQuestionAndSearched) {
  json q = call_as("questions/list", chapter_seq())["chapter_questions"][2];
  // Both notes hang on the same question, so the overview counts 1 while the notes list shows 2.
  // The second text contains a percent sign and an underscore for the search below.
  for (const char* text : {"口诀：先看题干", "第二条 100%_记住"}) {
    json made = call_as("user_notes/create_note_v2", {{"chapter_question_id", q["id"]}, {"describe", text}});
    ASSERT_EQ(made["error_code"], 0) << made.dump();
  }
  json menu = call_as("user_questions/menu_v3", {{"type", 3}, {"aggregate", "1"}});
  EXPECT_EQ(menu["today_list"]["name"], "今日笔记");
  EXPECT_EQ(menu["today_list"]["total_num"], 1);  // two notes on one question
  ASSERT_EQ(menu["course_list"].size(), 1u);
  json browse = query_of(menu["course_list"][0]["url"]);
  EXPECT_EQ(menu["course_list"][0]["url"].get<std::string>().rfind("app://user_notes/list?", 0), 0u);

  json all = call_as("user_notes/search_list", {{"course_id", browse["course_id"]}, {"page", 1}});
  ASSERT_EQ(all["error_code"], 0) << all.dump();
  ASSERT_EQ(all["user_notes"].size(), 2u);
  EXPECT_EQ(all["user_notes"][0]["chapter_question_content"], q["title"]);
  // The question has index 2, and the address counts from 1, so it says 3.
  EXPECT_EQ(query_of(all["user_notes"][0]["url"])["answer_position"], "3");
  // The search matches text literally, wildcards included.
  json found = call_as("user_notes/search_list", {{"note_content", "%_"}, {"course_id", ""}, {"page", 1}});
  // Read as wildcards, "%_" would match both notes. Only the second contains these two characters.
  // The empty course_id sets no filter.
  ASSERT_EQ(found["user_notes"].size(), 1u);
  EXPECT_EQ(found["user_notes"][0]["describe"], "第二条 100%_记住");
  EXPECT_EQ(call_as("user_notes/search_list", {{"note_content", "没有的词"}, {"page", 1}})["user_notes"].size(), 0u);
  // Deleting through the notes endpoint removes it here.
  ASSERT_EQ(call_as("user_notes/delete_note", {{"note_id", found["user_notes"][0]["note_id"]}})["error_code"], 0);
  EXPECT_EQ(call_as("user_notes/search_list", {{"page", 1}})["user_notes"].size(), 1u);
}

// The browser opened from an overview row lists what the row counted: the
// current examination's notes, not those the learner wrote for another one.
TEST_F(Library, NotesBrowserKeepsToTheCurrentExamination) {
  json here = call_as("questions/list", chapter_seq())["chapter_questions"][0];
  // Takes any question outside examination 1, so a note exists that the learner owns but the
  // current examination must not show.
  json there = store_->row(
      "SELECT q.id FROM questions q JOIN chapters ch ON ch.id = q.chapter_id JOIN courses c ON c.id = ch.course_id "
      "WHERE c.examination_id <> 1 ORDER BY q.id LIMIT 1");
  ASSERT_FALSE(there.is_null());
  // The second id is wrapped in json so that both pairs have the same type, which the braced list
  // needs.
  for (const auto& [question, text] :
       {std::pair{here["id"], "本考试的笔记"}, std::pair{json(int_of(there, "id")), "别的考试的笔记"}}) {
    json made = call_as("user_notes/create_note_v2", {{"chapter_question_id", question}, {"describe", text}});
    ASSERT_EQ(made["error_code"], 0) << made.dump();
  }
  json menu = call_as("user_questions/menu_v3", {{"type", 3}, {"aggregate", "1"}});
  ASSERT_EQ(menu["today_list"]["total_num"], 1);
  json today = query_of(menu["today_list"]["url"]);
  // Asks by day, without a filter and by text. The searched word occurs in both notes, so the last
  // request would return two if the examination were ignored.
  const json asks[] = {
      {{"day", today["day"]}, {"page", 1}}, {{"page", 1}}, {{"note_content", "笔记"}, {"course_id", ""}, {"page", 1}}};
  for (const auto& ask : asks) {
    json listed = call_as("user_notes/search_list", ask);
    ASSERT_EQ(listed["user_notes"].size(), 1u) << ask.dump() << listed.dump();
    EXPECT_EQ(listed["user_notes"][0]["describe"], "本考试的笔记");
  }
}

TEST_F(Library, BadRequestsAreRefused) {
  struct Case {
    const char* name;
    json params;
  };
  // All of these are sent with a valid sid, so the code 1 comes from the parameters. The last
  // check sends none and gets -100 instead.
  const Case cases[] = {
      {"unknown type", {{"type", 9}}},
      {"unknown course kind", {{"type", 2}, {"course_type", "x' OR 1=1"}}},
      {"negative chapter", {{"type", 2}, {"chapter_menu_id", -1}}},
      {"unknown chapter", {{"type", 2}, {"chapter_menu_id", 999999}}},
  };
  for (const auto& c : cases) EXPECT_EQ(call_as("user_questions/menu_v3", c.params)["error_code"], 1) << c.name;
  EXPECT_EQ(api("user_questions/menu_v3", {{"type", 2}})["error_code"], -100);
}

}  // namespace
}  // namespace kavio::service::test
