/*
 * Exercises the home page, the update check, the daily exercise choice and the examination
 * catalogue by calling endpoints and comparing the JSON they return. A test that needs a session
 * takes a sid from activate() or sign_in() and sends it with each request, through with_sid() for
 * api() or as a plain parameter for wxcx(). The service keeps what a call selects, so later calls
 * with the same sid depend on earlier ones and the order inside a test matters. Some tests write
 * progress or settings straight into store_, or read expected values from it with SQL.
 */
#include "questions.h"
#include "store_catalogue.h"
#include "store_practice.h"
#include "test_support.h"

#include <set>

namespace kavio::service::test {
namespace {

using nlohmann::json;

class Home : public ServiceTest {};

// The first call sends no examination and gets 1. The second names examination 5, and the last one
// shows that this choice was stored, because an id that can't be resolved falls back to 5 and not
// to 1.
TEST_F(Home, IndexFollowsTheMirroredExaminationAndOffersTheProduct) {
  std::string guest = activate();
  auto out = api("home_uni/index", with_sid(guest));
  ASSERT_EQ(out["error_code"], 0);
  EXPECT_EQ(out["current_examination_id"], 1);
  EXPECT_EQ(out["current_examination_name"], "临床执业医师");
  EXPECT_EQ(out["question_recommends"].size(), 3u);
  EXPECT_EQ(out["question_type_list"].size(), 5u);
  EXPECT_EQ(out["recommend"]["is_vip"], 0);
  // The explicit get makes a missing field fail the test: converting a null JSON value to an
  // integer throws.
  EXPECT_GT(out["recommend"]["discount_micro_second"].get<std::int64_t>(), 0);
  EXPECT_EQ(out["recommend"]["url"], "/m/products/detail?product_id=1");

  // The id goes out as the text "5" but must come back as the number 5, since a JSON string never
  // compares equal to an integer.
  auto switched = api("home_uni/index", with_sid(guest, {{"examination_id", "5"}}));
  EXPECT_EQ(switched["current_examination_id"], 5);
  // This reads examination_name, while the first call was checked on current_examination_name, so
  // the test depends on both keys.
  EXPECT_EQ(switched["examination_name"], "初级会计职称");
  // An unknown id keeps the examination the service holds.
  EXPECT_EQ(api("home_uni/index", with_sid(guest, {{"examination_id", 999}}))["current_examination_id"], 5);
}

// Progress is planted through the store for user 10001, the learner that sign_in() gives by
// default, so no practice endpoint is involved. The same recommend record that carries a running
// discount for a guest must then carry figures of work done.
TEST_F(Home, BoughtProductShowsProgressInsteadOfPrice) {
  std::string sid = sign_in();
  // Each question is saved with its own correct answer and the right flag set. Which four rows
  // come back doesn't matter, as only their number and the share of right ones are checked: 4
  // done, 4 right, "100.00%".
  for (const auto& q : store_->rows("SELECT q.id, q.answer FROM questions q JOIN chapters ch ON ch.id = q.chapter_id "
                                    "JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 LIMIT 4"))
    practice_store::save_answer(*store_, 10001, "home", int_of(q, "id"), text_of(q, "answer"), true, 0, 0);
  auto rec = api("home_uni/index", with_sid(sid))["recommend"];
  EXPECT_EQ(rec["is_vip"], 1);
  EXPECT_EQ(rec["do_all_num"], 4);
  EXPECT_EQ(rec["accuracy"], "100.00%");
  EXPECT_EQ(rec["discount_micro_second"], 0);
}

// The first three cards are courses with nested entries. The fourth holds no list and is opened
// through its own url instead.
TEST_F(Home, ExamMenuCardsCarrySectionsAndAddresses) {
  auto out = api("home_uni/exam_menu", with_sid(activate(), {{"show_vip_course", 1}}));
  ASSERT_EQ(out["error_code"], 0);
  const auto& cards = out["exam_menus"];
  ASSERT_EQ(cards.size(), 4u);  // three courses and the past papers
  EXPECT_EQ(cards[0]["list"].size(), 3u);
  // rfind with start 0 can match only at the beginning, so a result of 0 means the address starts
  // with this prefix. The parameters after it are left open.
  EXPECT_EQ(cards[0]["list"][0]["chapter_point_url"].get<std::string>().rfind("app://chapter_menus/index?", 0), 0u);
  EXPECT_EQ(cards[0]["list"][2]["chapter_point_url"].get<std::string>().rfind("app://questions/list?", 0), 0u);
  EXPECT_FALSE(cards[3].contains("list"));
  EXPECT_EQ(cards[3]["url"].get<std::string>().rfind("app://courses/old_exam?", 0), 0u);
}

// The latest release has code 3, so codes 3 and 4 need no update while 2 and 0 do. A client newer
// than the release still gets version_code 3 in the answer.
TEST_F(Home, UpdateCheckComparesWithTheLatestRelease) {
  std::string sid = activate();
  struct Case {
    std::int64_t client_code;
    int has_update, force;
  } cases[] = {{3, 0, 0}, {4, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  for (const auto& c : cases) {
    // ver stays "1.1.0" in every case while verc changes, so the outcome has to come from verc
    // alone.
    auto out =
        api("home_uni/check_update_v2", with_sid(sid, {{"ver", "1.1.0"}, {"verc", c.client_code}, {"pf", "windows"}}));
    EXPECT_EQ(out["error_code"], 0);
    EXPECT_EQ(out["has_update"], c.has_update) << c.client_code;
    EXPECT_EQ(out["force_update"], c.force) << c.client_code;
    EXPECT_EQ(out["version_code"], 3);
    EXPECT_EQ(out["is_expired"], 0);
    EXPECT_EQ(out["download_url"], "http://127.0.0.1:8720/m/download");
  }
  // Client 2 got force_update 0 in the loop above. Raising the minimum to 3 turns the same client
  // into a forced update, because 2 is below 3.
  catalogue_store::set_min_supported_version(*store_, "windows", 3);
  EXPECT_EQ(api("home_uni/check_update_v2", with_sid(sid, {{"verc", 2}}))["force_update"], 1);
  auto android = with_sid(sid, {{"verc", 7}});
  // Assigned after with_sid() has built the request, so this platform is what gets sent whatever
  // the helper put there.
  android["pf"] = "android";
  auto other = api("home_uni/check_update_v2", android);
  EXPECT_EQ(other["has_update"], 0);
  // For this platform the answer repeats the client's own code 7 and not the 3 seen for windows,
  // which leaves nothing to update to.
  EXPECT_EQ(other["version_code"], 7);
}

// A learner who never chose has all three courses checked. Saving a list replaces that state, so
// naming only the second course unchecks the first.
TEST_F(Home, DailyExerciseCoursesAreChosenPerLearner) {
  std::string sid = sign_in();
  // The auto copy matters: operator[] returns a reference into the temporary answer, which is gone
  // after this statement.
  auto list = wxcx("questions/daily_exercise_course", {{"sid", sid}})["chapter_menus"];
  ASSERT_EQ(list.size(), 3u);
  for (const auto& c : list) EXPECT_EQ(c["checked"], 1);
  // Ids are sent as text with a comma after each one, so a course with id 2 is saved as "2,".
  std::string keep = std::to_string(list[1]["id"].get<int>()) + ",";
  auto saved = wxcx("questions/set_daily_exercise_course", {{"sid", sid}, {"course_ids", keep}});
  EXPECT_EQ(saved["error_code"], 0);
  // A successful save also carries a message, so a filled error_reason doesn't mean failure. Only
  // error_code decides.
  EXPECT_FALSE(saved["error_reason"].get<std::string>().empty());
  list = wxcx("questions/daily_exercise_course", {{"sid", sid}})["chapter_menus"];
  EXPECT_EQ(list[0]["checked"], 0);
  EXPECT_EQ(list[1]["checked"], 1);
  // A separator without an id, an id the list doesn't offer, text after a number and an empty list
  // are each refused. The check after the loop proves that none of them disturbed the saved
  // choice.
  for (const char* bad : {",", "9999,", "1;DROP", ""}) {
    auto out = wxcx("questions/set_daily_exercise_course", {{"sid", sid}, {"course_ids", bad}});
    EXPECT_NE(out["error_code"], 0) << bad;
  }
  EXPECT_EQ(wxcx("questions/daily_exercise_course", {{"sid", sid}})["chapter_menus"][1]["checked"], 1);
}

class Catalogue : public ServiceTest {};

// The three menus differ in whether their entries nest: all of them do, none do, or some do. The
// mixed case needs both any_of and a failing all_of to be told apart from the first.
TEST_F(Catalogue, TreeHasGroupsPlainAndMixedCategories) {
  auto out = wxcx("categories/menu_v2", {{"sid", sign_in()}});
  ASSERT_EQ(out["error_code"], 0);
  ASSERT_EQ(out["menus"].size(), 3u);
  auto has_sub = [](const json& e) { return e.contains("sub_menus"); };
  const auto& groups = out["menus"][0]["sub_menus"];
  const auto& plain = out["menus"][1]["sub_menus"];
  const auto& mixed = out["menus"][2]["sub_menus"];
  // all_of and none_of are true for an empty range. For the groups, reading an examination id out
  // of the first entry below also shows that there is one.
  EXPECT_TRUE(std::all_of(groups.begin(), groups.end(), has_sub));
  EXPECT_TRUE(std::none_of(plain.begin(), plain.end(), has_sub));
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), has_sub));
  EXPECT_FALSE(std::all_of(mixed.begin(), mixed.end(), has_sub));
  EXPECT_EQ(groups[0]["sub_menus"][0]["examination_id"], 1);
  ASSERT_EQ(out["my_menus"].size(), 2u);
  EXPECT_EQ(out["my_menus"][0]["is_vip"], 1);
  EXPECT_EQ(out["my_menus"][1]["is_vip"], 0);
}

// Percent and underscore are wildcards in SQL LIKE. Passed on unescaped, either would match every
// non-empty name, so an empty result shows that they are searched as plain characters.
TEST_F(Catalogue, SearchMatchesLiterally) {
  std::string sid = activate();
  auto found = wxcx("examinations/index", {{"sid", sid}, {"name", "会计"}});
  ASSERT_EQ(found["error_code"], 0);
  EXPECT_EQ(found["examinations"].size(), 2u);
  EXPECT_EQ(found["total_entries"], 2);
  EXPECT_TRUE(wxcx("examinations/index", {{"sid", sid}, {"name", "%"}})["examinations"].empty());
  EXPECT_TRUE(wxcx("examinations/index", {{"sid", sid}, {"name", "_"}})["examinations"].empty());
  // A name of spaces only is refused with error 1 instead of being taken as a search without a
  // filter.
  EXPECT_EQ(wxcx("examinations/index", {{"sid", sid}, {"name", "  "}})["error_code"], 1);
}

TEST_F(Catalogue, SwitchingTheExaminationChangesHomeAndMyExaminations) {
  std::string sid = sign_in();
  // Both endpoints must behave alike. The second pass switches to the examination that is already
  // current, which has to succeed as well.
  for (const char* endpoint : {"home/change_examination_code1_v4", "home/change_examination_code2_v4"}) {
    auto out = api(endpoint, with_sid(sid, {{"examination_id", "7"}, {"is_back_data", 0}, {"src", ""}}));
    ASSERT_EQ(out["error_code"], 0);
    EXPECT_EQ(out["current_examination_id"], 7);
    EXPECT_EQ(out["current_examination_name"], "一级建造师");
    EXPECT_EQ(out["error_url"], "app://home");
  }
  EXPECT_EQ(api("home_uni/index", with_sid(sid))["current_examination_id"], 7);
  // The learner starts with two entries in my_menus. Switching to 7 twice adds one, not two.
  EXPECT_EQ(wxcx("categories/menu_v2", {{"sid", sid}})["my_menus"].size(), 3u);
  auto back = api("home/change_examination_code1_v4",
                  with_sid(sid, {{"examination_id", 2}, {"back_url", "/pages/exam_menu/index"}}));
  EXPECT_EQ(back["error_url"], "/pages/exam_menu/index");
  auto outside = api("home/change_examination_code1_v4",
                     with_sid(sid, {{"examination_id", 2}, {"back_url", "https://evil.example/"}}));
  EXPECT_EQ(outside["error_url"], "app://home");
  // No examination is named here, so the first card shows that the last switch, to examination 2,
  // is the one in force.
  EXPECT_EQ(api("home/exam_menu_v6", with_sid(sid))["exam_menus"][0]["name"], "口腔基础医学");
}

// Walks down the tree by feeding each returned id back as parent_id. is_next is 1 where another
// level exists and 0 on a node that opens questions directly.
TEST_F(Catalogue, CoursesChaptersAndLeaves) {
  std::string sid = sign_in();
  auto courses = api("courses/list_v5", with_sid(sid, {{"examination_id", "1"}}));
  ASSERT_EQ(courses["error_code"], 0);
  ASSERT_EQ(courses["courses"].size(), 3u);
  EXPECT_EQ(courses["courses"][0]["is_vip"], 1);
  std::int64_t course = courses["courses"][0]["id"];
  auto top = api("chapter_menus/index_v5", with_sid(sid, {{"course_id", course}}));
  ASSERT_EQ(top["chapter_menus"].size(), 3u);
  EXPECT_EQ(top["chapter_menus"][0]["is_next"], 1);
  EXPECT_EQ(top["chapter_menus"][2]["is_next"], 0);
  EXPECT_EQ(top["chapter_menus"][0]["total_num"], 12);
  // Three levels: chapter -> section -> point.
  std::int64_t ch2 = top["chapter_menus"][1]["id"];
  auto sections = api("chapter_menus/index_v5", with_sid(sid, {{"course_id", course}, {"parent_id", ch2}}));
  ASSERT_EQ(sections["chapter_menus"].size(), 2u);
  EXPECT_EQ(sections["chapter_menus"][1]["is_next"], 1);
  std::int64_t deeper = sections["chapter_menus"][1]["id"];
  auto points = api("chapter_menus/index_v5", with_sid(sid, {{"course_id", course}, {"parent_id", deeper}}));
  ASSERT_EQ(points["chapter_menus"].size(), 2u);
  // A reference into points, which stays alive to the end of the test.
  const auto& leaf = points["chapter_menus"][0];
  EXPECT_EQ(leaf["is_next"], 0);
  EXPECT_EQ(leaf["url"].get<std::string>().rfind("app://questions/list?", 0), 0u);
  EXPECT_EQ(leaf["buy_url"], "/m/products/detail?product_id=1");
  // A chapter of another course is refused.
  EXPECT_EQ(api("chapter_menus/index_v5", with_sid(sid, {{"course_id", course + 1}, {"parent_id", ch2}}))["error_code"],
            1);
}

TEST_F(Catalogue, PastPapersByYear) {
  std::string sid = activate();
  auto courses = api("courses/list_old_exam", with_sid(sid));
  ASSERT_EQ(courses["error_code"], 0);
  ASSERT_EQ(courses["courses"].size(), 1u);
  // error_list is filled although error_code is 0, so it is ordinary content of this answer.
  EXPECT_EQ(courses["error_list"].size(), 2u);
  std::int64_t course = courses["courses"][0]["id"];
  auto papers = api("chapter_menus/list_old_exam", with_sid(sid, {{"course_id", course}}));
  ASSERT_EQ(papers["chapter_menus"].size(), 4u);
  EXPECT_EQ(papers["chapter_menus"][0]["name"], "2024年临床执业医师真题");
  EXPECT_EQ(papers["chapter_menus"][0]["has_buy"], 0);
  EXPECT_EQ(papers["chapter_menus"][0]["total_num"], 7);
  EXPECT_EQ(papers["not_exam_model"], 0);
  // A practice course is not a past-paper course.
  EXPECT_EQ(api("chapter_menus/list_old_exam", with_sid(sid, {{"course_id", 1}}))["error_code"], 1);
}

TEST_F(Catalogue, PaperListCarriesTheLearnersExamsAndPracticeOnlyCourses) {
  // Finds the past-paper course by examination and kind, so the test doesn't rely on the ids that
  // seeding hands out.
  const auto course_of = [&](int examination) {
    return store_
        ->row("SELECT id FROM courses WHERE examination_id = ? AND kind = 'old_exam'",
              {static_cast<std::int64_t>(examination)})["id"]
        .get<std::int64_t>();
  };
  // Returns a copy of the named paper, or null if it is absent. A null never equals a number, so a
  // missing paper fails the checks for 0 as well as those for 2 and 86.
  const auto paper_named = [](const nlohmann::json& answer, const std::string& name) {
    for (const auto& p : answer["chapter_menus"])
      if (p["name"] == name) return p;
    return nlohmann::json();
  };
  auto mine = api("chapter_menus/list_old_exam", with_sid(sign_in(), {{"course_id", course_of(1)}}));
  ASSERT_EQ(mine["error_code"], 0);
  EXPECT_EQ(paper_named(mine, "2022年临床执业医师真题")["examination_count"], 2);
  EXPECT_EQ(paper_named(mine, "2022年临床执业医师真题")["max_score"], 86);
  EXPECT_EQ(paper_named(mine, "2024年临床执业医师真题")["examination_count"], 0);
  // Another learner's exams are not theirs.
  auto guest = api("chapter_menus/list_old_exam", with_sid(activate(), {{"course_id", course_of(1)}}));
  EXPECT_EQ(paper_named(guest, "2022年临床执业医师真题")["examination_count"], 0);
  EXPECT_EQ(paper_named(guest, "2022年临床执业医师真题")["max_score"], 0);
  EXPECT_EQ(mine["not_exam_model"], 0);
  EXPECT_EQ(api("chapter_menus/list_old_exam", with_sid(activate(), {{"course_id", course_of(6)}}))["not_exam_model"],
            1);
}

TEST_F(Catalogue, WrongQuestionChapters) {
  std::string sid = sign_in();
  EXPECT_TRUE(api("user_questions/chapter_index", with_sid(sid, {{"type", 2}}))["chapter_menus"].empty());
  // The store takes the verdict from the caller, so passing false makes question 1 a wrong one
  // whatever its real answer is. One wrong question gives one chapter.
  practice_store::save_answer(*store_, 10001, "home", 1, "Z", false, 0, 0);
  auto out = api("user_questions/chapter_index", with_sid(sid, {{"type", 2}}));
  ASSERT_EQ(out["chapter_menus"].size(), 1u);
  EXPECT_EQ(out["chapter_menus"][0]["url1"].get<std::string>().rfind("app://user_questions/new_wrong_list?type=2", 0),
            0u);
  // A sid from activate() without a sign-in gets -100, the code for requests that need a signed-in
  // learner.
  EXPECT_EQ(api("user_questions/chapter_index", with_sid(activate(), {{"type", 2}}))["error_code"], -100);
}

TEST_F(Catalogue, SeededQuestionsCoverEveryTypeWithPictures) {
  auto count = store_->row("SELECT COUNT(*) AS n FROM questions");
  EXPECT_GE(int_of(count, "n"), 300);
  std::set<std::string> types;
  for (const auto& r : store_->rows("SELECT DISTINCT style_type FROM questions"))
    types.insert(text_of(r, "style_type"));
  // Comparing whole sets fails on a type that is missing and also on one that nobody expected.
  EXPECT_EQ(types, (std::set<std::string>{"ATEST", "XTEST", "PDTEST", "A3TEST", "BTEST", "TKTEST", "JDTEST"}));
  EXPECT_FALSE(store_->row("SELECT id FROM questions WHERE title LIKE '%src=\"/uploads/images/%'").is_null());
  EXPECT_FALSE(
      store_->row("SELECT id FROM questions WHERE title LIKE '%{origin_localhost}/uploads/images/%'").is_null());
  // Every picture the questions name exists in the data folder.
  for (const auto& r : store_->rows("SELECT title || pure_explain || selected_items AS t FROM questions")) {
    // In SQLite, joining with || gives NULL as soon as one part is NULL, so this check counts on
    // all three columns being filled.
    std::string t = text_of(r, "t");
    for (std::size_t p = t.find("/uploads/images/"); p != std::string::npos; p = t.find("/uploads/images/", p + 1)) {
      // A name ends at a quote, or at a backslash where the text is stored JSON and its quotes are
      // escaped.
      std::size_t end = t.find_first_of("\"\\", p);
      // The prefix "/uploads/images/" has 16 characters. Found at p = 10 with a.png behind it, end
      // is 31 and the name is the 31 - 10 - 16 = 5 characters from index 26.
      std::string name = t.substr(p + 16, end - p - 16);
      EXPECT_TRUE(std::filesystem::exists(dir_ / "uploads" / "images" / name)) << name;
    }
  }
  ServiceConfig c;
  // The localhost placeholder keeps the port of origin and changes only the host, while the other
  // one becomes origin unchanged.
  c.origin = "http://127.0.0.1:9000";
  EXPECT_EQ(expand_origins("<img src=\"{origin_localhost}/a.png\"><img src=\"{origin}/b.png\">", c),
            "<img src=\"http://localhost:9000/a.png\"><img src=\"http://127.0.0.1:9000/b.png\">");
  // BTEST answers have one letter per sub-item.
  for (const auto& r : store_->rows("SELECT answer, test_items FROM questions WHERE style_type = 'BTEST'")) {
    auto items = json::parse(text_of(r, "test_items"));
    // Letters are joined by commas: "A,D,B" for three sub-items has 3 * 2 - 1 = 5 characters.
    EXPECT_EQ(text_of(r, "answer").size(), items.size() * 2 - 1);
  }
}

TEST_F(Catalogue, QuestionRecordsResolvePicturesOnTheServicesHosts) {
  auto row = store_->row("SELECT * FROM questions WHERE title LIKE '%{origin_localhost}%' LIMIT 1");
  ASSERT_FALSE(row.is_null());
  // The last argument is copied to the record as its index, so the caller decides the numbering.
  auto q = question_record(*service_, row, 4);
  EXPECT_EQ(q["index"], 4);
  EXPECT_EQ(q["id"], row["id"]);
  std::string title = q["title"];
  EXPECT_NE(title.find("src=\"http://localhost:8720/uploads/images/"), std::string::npos) << title;
  // No brace at all may remain, which catches a placeholder of either kind left in the title.
  EXPECT_EQ(title.find('{'), std::string::npos);
  auto btest = question_record(*service_, store_->row("SELECT * FROM questions WHERE style_type = 'BTEST' LIMIT 1"), 0);
  EXPECT_EQ(btest["selected_items"].size(), 5u);
  EXPECT_EQ(btest["test_items"].size(), 3u);
  EXPECT_EQ(btest["selected_items"][0]["option"], "A");
  auto choice = question_record(
      *service_, store_->row("SELECT * FROM questions WHERE selected_items LIKE '%{origin}%' LIMIT 1"), 0);
  // The options are dumped to text so that the address is found in whichever option holds it.
  // dump() leaves slashes unescaped, so the plain search works.
  EXPECT_NE(choice["selected_items"].dump().find("http://127.0.0.1:8720/uploads/images/"), std::string::npos);
}

}  // namespace
}  // namespace kavio::service::test
