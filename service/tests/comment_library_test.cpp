// The learner's comment pages: what the learner wrote, liked and replied in
// the discussion is counted by the service's day, listed ten a page with its
// question, searched literally, and deleted only by its author.
#include "discussion.h"
#include "practice.h"
#include "service_day.h"
#include "store_session.h"
#include "test_support.h"

#include <set>

namespace kavio::service::test {
namespace {

using nlohmann::json;

// One collection of the comment pages: its menu, its list and its words.
struct Collection {
  // The menu and list members are endpoint names, so one test body can run over all three
  // collections.
  const char* menu;
  const char* list;
  const char* field;  // the answer's list
  const char* noun;   // "今日" + noun
  const char* route;  // the page the menu rows open
  const char* id;     // an item's identity
};

const Collection kComments{
    "user_comments/menu", "user_comments/search_list", "user_comments", "评论", "app://user_comments/list?",
    "comment_id"};
// Liked comments arrive in the same field and under the same id name as written ones; the
// endpoints, the noun and the route are what differ.
const Collection kLikes{"user_comment_favorites/menu",
                        "user_comment_favorites/list",
                        "user_comments",
                        "赞过",
                        "app://user_comment_favorites/list?",
                        "comment_id"};
// The route says user_comment_reply where the endpoints say user_comment_replies. It is compared
// letter for letter, so the two spellings must stay apart.
const Collection kReplies{"user_comment_replies/menu",      "user_comment_replies/search_list",
                          "user_comment_replies",           "回复",
                          "app://user_comment_reply/list?", "user_comment_reply_id"};

// Signs in one learner, picks a question that other learners have already discussed, and wraps the
// write calls so that a test can build up its own comments, likes and replies. comment and reply
// return the new item's id as text, ready to be passed to the like, reply and delete calls.
class CommentLibrary : public ServiceTest {
 protected:
  void SetUp() override {
    // The base fixture has to be ready first, as the sign-in and the queries below go through its
    // service and store.
    ServiceTest::SetUp();
    sid_ = sign_in();
    // The first question of a chapter carries the seeded discussion.
    json q = store_->row(
        "SELECT id, chapter_id, title FROM questions WHERE chapter_id > 0 AND position = 1 ORDER BY id LIMIT 1");
    question_ = int_of(q, "id");
    chapter_ = int_of(q, "chapter_id");
    // Ids are kept in ascending order. Tests use seeded_[0] to seeded_[2], so the chosen question
    // must carry at least three comments.
    for (const auto& r : store_->rows("SELECT id FROM user_comments WHERE question_id = ? ORDER BY id", {question_}))
      seeded_.push_back(std::to_string(int_of(r, "id")));
  }
  json me(const std::string& endpoint, json params = json::object()) {
    return api(endpoint, with_sid(sid_, std::move(params)));
  }
  std::string comment(const std::string& text) {
    json out = me("user_comments/create_comment", {{"chapter_question_id", question_}, {"describe", text}});
    // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which a function returning a
    // string does not allow.
    EXPECT_EQ(out["error_code"], 0) << out.dump();
    return out["users_comment"]["comment_id"];
  }
  void like(const std::string& id) {
    ASSERT_EQ(me("user_comments/like_comment", {{"comment_id", id}})["error_code"], 0);
  }
  // Without to, the reply answers the comment itself. With it, to must be an item as the reply
  // list returns it, from which the ids of the reply and of the person answered are taken.
  std::string reply(const std::string& comment_id, const std::string& text, const json& to = json()) {
    json params = {{"chapter_question_id", question_}, {"user_comment_id", comment_id}, {"content", text}};
    if (!to.is_null())
      params.update({{"parent_user_comment_reply_id", to["user_comment_reply_id"]}, {"reply_user_id", to["user_id"]}});
    json out = me("user_comment_replies/create", params);
    EXPECT_EQ(out["error_code"], 0) << out.dump();
    return out["user_comment_reply"]["user_comment_reply_id"];
  }
  // Every item of a list, page after page.
  json all_items(const Collection& c, json params = json::object()) {
    json items = json::array();
    // The end comes from the answer's own total_page, read afresh on each page. If the field is
    // missing it counts as 1, so a failed call ends the loop after that page.
    for (int page = 1;; ++page) {
      params["page"] = page;
      json out = me(c.list, params);
      EXPECT_EQ(out["error_code"], 0) << out.dump();
      for (const auto& item : out[c.field]) items.push_back(item);
      if (page >= out.value("total_page", 1)) return items;
    }
  }
  // A table name can't be bound as a parameter, so it is joined into the SQL; callers pass fixed
  // names.
  std::int64_t rows(const std::string& table) { return int_of(store_->row("SELECT COUNT(*) AS n FROM " + table), "n"); }

  std::string sid_;
  std::int64_t question_ = 0, chapter_ = 0;
  std::vector<std::string> seeded_;  // other learners' comments on the question
};

TEST_F(CommentLibrary, MenusCountWhatTheLearnerDidByTheServiceDay) {
  // Nothing yet: the rows are named, count nothing and open nothing.
  for (const auto* c : {&kComments, &kLikes, &kReplies}) {
    json menu = me(c->menu);
    ASSERT_EQ(menu["error_code"], 0) << menu.dump();
    for (const auto& [key, when] :
         {std::pair{"today_list", "今日"}, {"yesterday_list", "昨日"}, {"all_list", "全部"}}) {
      EXPECT_EQ(menu[key]["name"], std::string(when) + c->noun) << c->menu;
      EXPECT_EQ(menu[key]["total_num"], 0) << c->menu << key;
      EXPECT_EQ(menu[key]["url"], "") << c->menu << key;
    }
  }

  // A minute before the service's midnight (UTC+8), then a minute after.
  std::int64_t midnight = (service_day(now_) + 1) * 86400 - 8 * 3600;
  // The formula counts days since the epoch in UTC+8 and converts the next one's start back to UTC
  // seconds: for day 0 it gives 86400 - 28800 = 57600, which is 16:00 UTC. The clock then only
  // moves forward, two minutes across that boundary, so "today" becomes "yesterday" for what is
  // written first.
  now_ = midnight - 60;
  comment("昨天的第一条");
  comment("昨天的第二条");
  like(seeded_[0]);
  // Fetched before the learner replies, so that entry 0 is a seeded reply. It is answered further
  // down, after midnight.
  json seeded_replies = me("user_comment_replies/list", {{"user_comment_id", seeded_[0]}});
  reply(seeded_[0], "昨天的回复");
  now_ = midnight + 60;
  comment("今天的评论");
  like(seeded_[1]);
  like(seeded_[2]);
  like(seeded_[1]);  // kept once
  reply(seeded_[1], "今天的回复");
  reply(seeded_[0], "回复楼上", seeded_replies["list"][0]);

  // The numbers follow from the calls above: two comments before midnight and one after, one like
  // before and two after with the repeated one adding nothing, one reply before and two after.
  struct Expected {
    const Collection* c;
    int today, yesterday, all;
  } expected[] = {{&kComments, 1, 2, 3}, {&kLikes, 2, 1, 3}, {&kReplies, 2, 1, 3}};
  std::int64_t today = service_day(now_);
  for (const auto& e : expected) {
    json menu = me(e.c->menu);
    EXPECT_EQ(menu["today_list"]["total_num"], e.today) << e.c->menu;
    EXPECT_EQ(menu["yesterday_list"]["total_num"], e.yesterday) << e.c->menu;
    EXPECT_EQ(menu["all_list"]["total_num"], e.all) << e.c->menu;
    // Each row opens its list page with its day and title; the list holds what the row counted.
    for (const auto& [key, day] :
         {std::pair{"today_list", today}, {"yesterday_list", today - 1}, {"all_list", std::int64_t{0}}}) {
      std::string url = menu[key]["url"];
      EXPECT_EQ(url.rfind(e.c->route, 0), 0u) << url;
      json query = query_of(url);
      EXPECT_EQ(query["title"], menu[key]["name"]) << url;
      // A link without a day reads as "0", the value expected for the row that covers all days, so
      // leaving the day out and sending 0 both pass.
      EXPECT_EQ(query.value("day", "0"), std::to_string(day)) << url;
      // What remains of the query is sent to the list unchanged, so it is the link's own day that
      // does the filtering, not a value the test worked out.
      query.erase("title");
      EXPECT_EQ(all_items(*e.c, query).size(), menu[key]["total_num"].get<std::size_t>()) << url;
    }
  }

  // Another learner sees none of it.
  session_store::insert_user(*store_, 10099, "13800000099", "另一位考生");
  std::string other = sign_in("13800000099");
  for (const auto* c : {&kComments, &kLikes, &kReplies})
    EXPECT_EQ(api(c->menu, with_sid(other))["all_list"]["total_num"], 0) << c->menu;
}

TEST_F(CommentLibrary, ItemsNameTheirQuestionAndWhatTheyAnswer) {
  // With synchronous_comment set to 1, saving the note must also publish a comment, and refer_type
  // 1 makes that comment carry quoted text. It is the quoting item checked below.
  json published = me("user_notes/create_note_v2", {{"chapter_question_id", question_},
                                                    {"describe", "引用解析的评论"},
                                                    {"refer_type", 1},
                                                    {"synchronous_comment", 1}});
  ASSERT_EQ(published["error_code"], 0) << published.dump();
  comment("普通评论");

  json mine = me("user_comments/search_list", {{"page", 1}});
  ASSERT_EQ(mine["user_comments"].size(), 2u) << mine.dump();
  // The clock stands still between the two, so the later comment must come first even when the
  // times are equal.
  json plain = mine["user_comments"][0], quoting = mine["user_comments"][1];
  EXPECT_EQ(plain["describe"], "普通评论");
  EXPECT_FALSE(plain.contains("refer_data"));
  EXPECT_FALSE(quoting["refer_data"]["content"].get<std::string>().empty());
  EXPECT_EQ(quoting["comment_id"], published["user_comment"]["comment_id"]);
  EXPECT_EQ(plain["user_nickname"], "考生小安");
  EXPECT_EQ(plain["created_at_text"], "2027-01-15 16:00");  // the fixture's clock on the service's calendar
  // The discussion under the question dates it the same way.
  json discussion = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 1}});
  EXPECT_EQ(discussion["users_comments"][0]["comment_id"], plain["comment_id"]);
  EXPECT_EQ(discussion["users_comments"][0]["created_at_text"], plain["created_at_text"]);
  json question = store_->row("SELECT title FROM questions WHERE id = ?", {question_});
  EXPECT_EQ(plain["chapter_question_content"], text_of(question, "title"));
  // The content field repeats the stored title unchanged, whereas question_title must be free of
  // markup.
  EXPECT_EQ(plain["question_title"].get<std::string>().find('<'), std::string::npos);
  // The address opens the question at its place in its chapter's practice.
  json open = query_of(plain["url"]);
  EXPECT_EQ(open["method"], "chapter_questions");
  EXPECT_EQ(open["chapter_menu_id"], std::to_string(chapter_));
  // SetUp chose the question with position = 1, so the link must say 1 and the practice opened
  // with it must start with this question.
  EXPECT_EQ(open["answer_position"], "1");
  json practice = me("questions/list", open);
  ASSERT_EQ(practice["error_code"], 0) << practice.dump();
  EXPECT_EQ(practice["chapter_questions"][0]["id"], question_);

  // A reply names the text and the person it answers: the comment, or the reply answered.
  json seeded_replies = me("user_comment_replies/list", {{"user_comment_id", seeded_[0]}});
  reply(seeded_[0], "回复评论");
  reply(seeded_[0], "回复回复", seeded_replies["list"][0]);
  json replies = me("user_comment_replies/search_list", {{"page", 1}});
  ASSERT_EQ(replies["user_comment_replies"].size(), 2u) << replies.dump();
  // Newest first again: the reply to a reply was sent last and therefore sits at index 0.
  json to_reply = replies["user_comment_replies"][0], to_comment = replies["user_comment_replies"][1];
  json seeded = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 1}});
  // Found by id because newer comments share the page and shift its place. If it is still null
  // after the loop, it was not on the first page and the checks below would have nothing to
  // compare with.
  json seeded_comment;
  for (const auto& c : seeded["users_comments"])
    if (c["comment_id"] == seeded_[0]) seeded_comment = c;
  ASSERT_FALSE(seeded_comment.is_null());
  EXPECT_EQ(to_comment["content"], "回复评论");
  EXPECT_EQ(to_comment["reply_content"], seeded_comment["describe"]);
  EXPECT_EQ(to_comment["reply_user_nickname"], seeded_comment["user_nickname"]);
  EXPECT_EQ(to_reply["reply_content"], seeded_replies["list"][0]["content"]);
  EXPECT_EQ(to_reply["reply_user_nickname"], seeded_replies["list"][0]["user_nickname"]);
  EXPECT_EQ(to_reply["url"], plain["url"]);

  // A liked comment shows its author; the combined list's liked tab holds the same.
  like(seeded_[0]);
  json liked = me("user_comment_favorites/list", {{"page", 1}});
  ASSERT_EQ(liked["user_comments"].size(), 1u);
  EXPECT_EQ(liked["user_comments"][0]["comment_id"], seeded_[0]);
  EXPECT_EQ(liked["user_comments"][0]["user_nickname"], seeded_comment["user_nickname"]);
  // Compares the lists whole, so a difference in a single field of an item fails too.
  EXPECT_EQ(me("user_comments/like_list", {{"page", 1}})["user_comments"], liked["user_comments"]);
}

TEST_F(CommentLibrary, SearchFindsTheTextLiterally) {
  comment("满减 100%_返现");
  comment("满减 100 返现");
  comment("另一条");
  reply(seeded_[0], "折扣 50%_以内");
  reply(seeded_[0], "折扣 50 以内");
  // In SQL LIKE, % and _ are wildcards. Unescaped, "%_" would match every text of at least one
  // character and find 3 comments instead of 1, and "_" would find both replies instead of one. An
  // empty search sets no filter and finds all 3, while a lone backslash must match nothing as no
  // text contains it.
  struct Search {
    const Collection* c;
    const char* text;
    std::size_t found;
  } searches[] = {
      {&kComments, "%_", 1}, {&kComments, "满减", 2}, {&kComments, "", 3},    {&kComments, "没有的词", 0},
      {&kComments, "\\", 0}, {&kReplies, "%_", 1},    {&kReplies, "折扣", 2}, {&kReplies, "_", 1},
  };
  for (const auto& s : searches)
    EXPECT_EQ(all_items(*s.c, {{"note_content", s.text}}).size(), s.found) << s.c->list << " " << s.text;
  EXPECT_EQ(all_items(kComments, {{"note_content", "%_"}})[0]["describe"], "满减 100%_返现");

  // The day filter narrows like the rows do; a search with an older day finds nothing.
  std::int64_t today = service_day(now_);
  // Both filters apply together: of today's three comments, two hold the word.
  EXPECT_EQ(all_items(kComments, {{"day", today}, {"note_content", "满减"}}).size(), 2u);
  EXPECT_EQ(all_items(kComments, {{"day", today - 1}, {"note_content", "满减"}}).size(), 0u);

  struct Bad {
    const char* what;
    json params;
  } bad[] = {{"negative day", {{"day", -1}}},
             {"day as words", {{"day", "昨天"}}},
             {"search too long", {{"note_content", std::string(301, 'a')}}}};
  // These must be refused, not ignored: a list that skipped a bad day would show every comment as
  // if it had been filtered.
  for (const auto& b : bad) EXPECT_EQ(me("user_comments/search_list", b.params)["error_code"], 1) << b.what;
}

TEST_F(CommentLibrary, ListsPageNewestFirstWithoutRepeats) {
  // The clock moves on a second per item, so each has its own time and the expected newest is the
  // last one written, number 23.
  for (int i = 0; i < 23; ++i, ++now_) comment("第" + std::to_string(i + 1) + "条");
  // The modulo spreads the replies over the seeded comments: with three of them, the fourth reply
  // (i = 3) goes to the first comment again.
  for (std::size_t i = 0; i < 12; ++i, ++now_) reply(seeded_[i % seeded_.size()], "回复" + std::to_string(i + 1));
  for (std::size_t i = 0; i < seeded_.size(); ++i, ++now_) like(seeded_[i]);
  // The likes row leaves newest empty because the seeded texts are not fixed here; the order of
  // likes is checked by id after the loop.
  struct Paging {
    const Collection* c;
    std::size_t total;
    const char* newest;  // the first item's text field and value
    const char* newest_text;
  } cases[] = {
      {&kComments, 23, "describe", "第23条"}, {&kReplies, 12, "content", "回复12"}, {&kLikes, seeded_.size(), "", ""}};
  for (const auto& p : cases) {
    json first = me(p.c->list, {{"page", 1}});
    ASSERT_EQ(first["error_code"], 0) << first.dump();
    EXPECT_EQ(first["current_page"], 1);
    // Adding 9 before dividing rounds up: 23 comments give 32 / 10 = 3 pages and 12 replies give
    // 21 / 10 = 2.
    EXPECT_EQ(first["total_page"], (p.total + 9) / 10) << p.c->list;
    EXPECT_EQ(first[p.c->field].size(), std::min<std::size_t>(10, p.total));
    if (*p.newest) {
      EXPECT_EQ(first[p.c->field][0][p.newest], p.newest_text) << p.c->list;
    }
    json items = all_items(*p.c);
    std::set<std::string> ids;
    // insert reports false for an id already present, so an item shown on two pages fails here.
    // The size check after it catches items that paging skipped.
    for (const auto& item : items) EXPECT_TRUE(ids.insert(item[p.c->id].get<std::string>()).second) << p.c->list;
    EXPECT_EQ(ids.size(), p.total) << p.c->list;
    // A page far past the end must be empty, not a repeat of the last one.
    json past = me(p.c->list, {{"page", 99}});
    EXPECT_TRUE(past[p.c->field].empty());
  }
  // Liked: latest like first.
  EXPECT_EQ(me(kLikes.list, {{"page", 1}})["user_comments"][0]["comment_id"], seeded_.back());
}

TEST_F(CommentLibrary, OnlyTheLearnersOwnItemsAreDeleted) {
  std::string mine = comment("我的评论");
  std::string kept = comment("留下的评论");
  std::string my_reply = reply(seeded_[0], "我的回复");
  // The learner's own reply is already in this list, so taking entry 0 as someone else's relies on
  // a seeded reply being listed first.
  std::string their_reply =
      me("user_comment_replies/list", {{"user_comment_id", seeded_[0]}})["list"][0]["user_comment_reply_id"];

  // Each endpoint is given an item of another learner, an id that no row should have, and no
  // usable id at all, either absent or empty.
  struct Refused {
    const char* endpoint;
    json params;
  } refused[] = {
      {"user_comments/delete_comment", {{"comment_id", seeded_[0]}}},
      {"user_comments/delete_comment", {{"comment_id", "99999999"}}},
      {"user_comments/delete_comment", json::object()},
      {"user_comment_replies/delete", {{"user_comment_reply_id", their_reply}}},
      {"user_comment_replies/delete", {{"user_comment_reply_id", "99999999"}}},
      {"user_comment_replies/delete", {{"user_comment_reply_id", ""}}},
  };
  // Counted after the test's own writes and just before the refused calls, so a refusal that
  // deleted something all the same shows up as a lower count.
  std::int64_t comments = rows("user_comments"), replies = rows("comment_replies");
  for (const auto& r : refused) {
    json out = me(r.endpoint, r.params);
    EXPECT_NE(out["error_code"], 0) << r.endpoint << r.params.dump();
    EXPECT_FALSE(out["error_reason"].get<std::string>().empty()) << r.endpoint;
  }
  EXPECT_EQ(rows("user_comments"), comments);
  EXPECT_EQ(rows("comment_replies"), replies);

  json gone = me("user_comments/delete_comment", {{"comment_id", mine}});
  EXPECT_EQ(gone["error_code"], 0);
  EXPECT_EQ(gone["error_reason"], "删除成功");
  json left = all_items(kComments);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["comment_id"], kept);
  EXPECT_EQ(me(kComments.menu)["all_list"]["total_num"], 1);

  json reply_gone = me("user_comment_replies/delete", {{"user_comment_reply_id", my_reply}});
  EXPECT_EQ(reply_gone["error_code"], 0);
  EXPECT_EQ(reply_gone["error_reason"], "删除成功");
  EXPECT_TRUE(all_items(kReplies).empty());
  // The count taken above includes my_reply, so exactly one row less means that no other reply
  // went with it.
  EXPECT_EQ(rows("comment_replies"), replies - 1);
}

TEST_F(CommentLibrary, SignedOutCallersAreRefused) {
  // This sid comes from activate, not from sign_in. Carrying a session is not enough for these
  // pages, so the call with it must get the same -100 as the call without one.
  std::string guest = activate(1);
  for (const char* endpoint :
       {"user_comments/menu", "user_comment_favorites/menu", "user_comment_replies/menu", "user_comments/search_list",
        "user_comment_replies/search_list", "user_comment_favorites/list", "user_comments/like_list"}) {
    EXPECT_EQ(api(endpoint, {{"page", 1}})["error_code"], -100) << endpoint;
    EXPECT_EQ(api(endpoint, with_sid(guest, {{"page", 1}}, 1))["error_code"], -100) << endpoint;
  }
}

}  // namespace
}  // namespace kavio::service::test
