// The discussion, notes and feedback endpoints: paging of the seeded
// discussion, authorship rules, likes kept once, picture uploads checked by
// their bytes, notes search, feedback stored.
#include "discussion.h"
#include "images.h"
#include "store_discussion.h"
#include "test_support.h"
#include "uploads.h"

#include <set>

#include <filesystem>

namespace kavio::service::test {
namespace {

using nlohmann::json;

// Gives each test a signed-in learner and a question that already has comments and replies.
// Requests go through me, which adds this learner's session id, or through upload when a file is
// attached.
class DiscussionTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because sign_in and store_ are used straight after it.
    ServiceTest::SetUp();
    sid_ = sign_in();
    // The first question of a chapter carries the seeded discussion.
    json row = store_->row("SELECT id FROM questions WHERE chapter_id > 0 AND position = 1 ORDER BY id LIMIT 1");
    question_ = int_of(row, "id");
  }
  json as(const std::string& sid, const std::string& endpoint, json params = json::object()) {
    return api(endpoint, with_sid(sid, std::move(params)));
  }
  json me(const std::string& endpoint, json params = json::object()) { return as(sid_, endpoint, std::move(params)); }
  // Sends one file under the form field the endpoint expects. The declared type stays image/png
  // whatever the bytes are, so when a test expects a refusal, the declared type cannot be the
  // cause.
  json upload(const std::string& endpoint, json params, const std::string& field, std::string bytes,
              const std::string& filename = "photo.png") {
    ApiRequest req;
    req.family = Family::Api;
    req.endpoint = endpoint;
    req.method = "POST";
    req.params = with_sid(sid_, std::move(params));
    req.files.push_back({field, filename, "image/png", std::move(bytes)});
    return service_->call(req);
  }
  // Counts only files whose name before the extension is made of lowercase hex digits: "0a1f.png"
  // counts, "photo.png" does not. Other pictures in the folder therefore don't disturb the before
  // and after comparisons. The folder must exist, as the iterator throws otherwise.
  std::size_t stored_pictures() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "uploads" / "images"))
      if (e.path().stem().string().find_first_not_of("0123456789abcdef") == std::string::npos) ++n;  // generated names
    return n;
  }
  std::string sid_;
  std::int64_t question_ = 0;
};

TEST_F(DiscussionTest, CommentsPageThroughTheSeededLearnersAndRepliesPage) {
  auto first = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 1}});
  ASSERT_EQ(first["error_code"], 0) << first.dump();
  EXPECT_EQ(first["users_comments"].size(), static_cast<std::size_t>(kCommentsPerPage));
  EXPECT_GT(first["total_page"].get<int>(), 1);
  std::set<std::string> authors, ids;
  // Walks as many pages as the first answer announced. An id that fails to insert was already seen
  // on an earlier page, and the set's final size must equal total_entries, so together the checks
  // catch both repeated and skipped comments.
  for (int page = 1; page <= first["total_page"].get<int>(); ++page) {
    auto out = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", page}});
    for (const auto& c : out["users_comments"]) {
      authors.insert(c["user_nickname"].get<std::string>());
      EXPECT_TRUE(ids.insert(c["comment_id"].get<std::string>()).second) << "repeated across pages";
      // The learner signed in here has written nothing yet, so no seeded comment may be marked as
      // their own.
      EXPECT_EQ(c["is_self"], 0);
    }
  }
  EXPECT_EQ(static_cast<int>(ids.size()), first["total_entries"].get<int>());
  EXPECT_GE(authors.size(), 3u);
  // A page past the end answers with an empty list and does not fall back to the last page.
  auto past = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 99}});
  EXPECT_TRUE(past["users_comments"].empty());

  std::string busy = first["users_comments"][0]["comment_id"];
  // The first comment must have more replies than one page holds; otherwise the full page and the
  // total checked below would prove nothing about paging.
  EXPECT_GT(first["users_comments"][0]["reply_num"].get<int>(), static_cast<int>(kRepliesPerPage));
  auto replies = me("user_comment_replies/list", {{"user_comment_id", busy}, {"page", 1}});
  EXPECT_EQ(replies["list"].size(), static_cast<std::size_t>(kRepliesPerPage));
  EXPECT_EQ(replies["total_entries"], first["users_comments"][0]["reply_num"]);
  // The second seeded reply answers the first, so it has to name the first one's author.
  EXPECT_EQ(replies["list"][1]["reply_user_nickname"], replies["list"][0]["user_nickname"]);
}

TEST_F(DiscussionTest, OnlyTheAuthorDeletesAndLikesCountOnce) {
  auto created = me("user_comments/create_comment", {{"chapter_question_id", question_}, {"describe", "  我的看法  "}});
  ASSERT_EQ(created["error_code"], 0) << created.dump();
  std::string mine = created["users_comment"]["comment_id"];
  // The text was sent with spaces on both sides and comes back trimmed.
  EXPECT_EQ(created["users_comment"]["describe"], "我的看法");
  EXPECT_EQ(created["users_comment"]["is_self"], 1);
  auto others = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 2}});
  std::string theirs = others["users_comments"][0]["comment_id"];

  // The second like succeeds too, but it neither adds to the count nor takes the first one back:
  // like_num stays at 1. Reading page 2 again finds the same comment only because a like does not
  // change the order.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(me("user_comments/like_comment", {{"comment_id", theirs}})["error_code"], 0);
  auto page = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 2}});
  EXPECT_EQ(page["users_comments"][0]["like_num"], 1);
  EXPECT_EQ(page["users_comments"][0]["is_zan"], 1);

  // Counted while our own comment still exists. The refused deletion must leave this number alone
  // and the permitted one lower it by exactly one, so an endpoint that reports an error but
  // deletes anyway is caught.
  std::int64_t before = int_of(store_->row("SELECT COUNT(*) AS n FROM user_comments"), "n");
  auto refused = me("user_comments/delete_comment", {{"comment_id", theirs}});
  EXPECT_NE(refused["error_code"], 0);
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM user_comments"), "n"), before);
  EXPECT_EQ(me("user_comments/delete_comment", {{"comment_id", mine}})["error_code"], 0);
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM user_comments"), "n"), before - 1);

  // A reply to a reply names the person answered; another learner cannot delete it.
  auto first = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 1}});
  // Our own comment is gone by now, so the first entry is a seeded learner's comment, with replies
  // to answer.
  std::string cid = first["users_comments"][0]["comment_id"];
  auto seeded = me("user_comment_replies/list", {{"user_comment_id", cid}});
  auto reply =
      me("user_comment_replies/create", {{"chapter_question_id", question_},
                                         {"user_comment_id", cid},
                                         {"content", "同意"},
                                         {"parent_user_comment_reply_id", seeded["list"][0]["user_comment_reply_id"]},
                                         {"reply_user_id", seeded["list"][0]["user_id"]}});
  ASSERT_EQ(reply["error_code"], 0) << reply.dump();
  EXPECT_EQ(reply["user_comment_reply"]["reply_user_nickname"], seeded["list"][0]["user_nickname"]);
  // A seeded learner's reply is not ours to delete.
  EXPECT_NE(me("user_comment_replies/delete",
               {{"user_comment_reply_id", seeded["list"][0]["user_comment_reply_id"]}})["error_code"],
            0);
  // Ids are strings in the answers but numbers in the store, hence the conversion. The row must
  // still be there after the refusal.
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM comment_replies WHERE id = ?",
                               {std::stoll(seeded["list"][0]["user_comment_reply_id"].get<std::string>())}),
                   "n"),
            1);
  EXPECT_EQ(me("user_comment_replies/delete",
               {{"user_comment_reply_id", reply["user_comment_reply"]["user_comment_reply_id"]}})["error_code"],
            0);
}

TEST_F(DiscussionTest, PicturesAreCheckedByTheirBytesAndStoredUnderOurNames) {
  auto created = me("user_comments/create_comment", {{"chapter_question_id", question_}, {"describe", "带图"}});
  std::string id = created["users_comment"]["comment_id"];
  std::string png = make_png(8, 8, 0x3d79f4, 0xffffff);
  std::size_t before = stored_pictures();
  // Each case has one reason to be refused. The oversized file starts with a real picture, so only
  // its length is wrong; the markup has a .png name and an image type, so only its bytes give it
  // away.
  struct Case {
    const char* what;
    std::string bytes;
    std::string name;
  } refused[] = {
      {"too large", png + std::string(kMaxUploadBytes, 'x'), "a.png"},
      {"not a picture", "<svg onload=alert(1)></svg>", "a.png"},
      {"empty", "", "a.png"},
  };
  for (const auto& c : refused) {
    auto out = upload("user_comments/update_image", {{"user_comment_id", id}}, "user_comment_image", c.bytes, c.name);
    EXPECT_NE(out["error_code"], 0) << c.what;
  }
  EXPECT_EQ(stored_pictures(), before);
  // The query matches only if an image was recorded for the comment, so a null row means the
  // refused uploads left no trace in the store either.
  EXPECT_TRUE(store_->row("SELECT image FROM user_comments WHERE id = ? AND image != ''", {std::stoll(id)}).is_null());

  // The bytes are good, so the upload is accepted and only the name is odd. Used as given, it
  // would lead from uploads/images two folders up to dir_/x, which is why that path is checked
  // below. The stored file gets a generated name, which stored_pictures counts.
  auto out = upload("user_comments/update_image", {{"user_comment_id", id}}, "user_comment_image", png, "../../x");
  ASSERT_EQ(out["error_code"], 0) << out.dump();
  std::string url = out["image_url"];
  EXPECT_EQ(url.find(".."), std::string::npos);
  EXPECT_NE(url.find("/uploads/images/"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_EQ(stored_pictures(), before + 1);

  // Someone else's comment takes no picture.
  auto others = me("user_comments/more_list", {{"chapter_question_id", question_}, {"page", 3}});
  // The same picture was accepted a moment ago, so the refusal can only come from who owns the
  // comment.
  auto foreign = upload("user_comments/update_image", {{"user_comment_id", others["users_comments"][0]["comment_id"]}},
                        "user_comment_image", png);
  EXPECT_NE(foreign["error_code"], 0);
  EXPECT_EQ(stored_pictures(), before + 1);
}

TEST_F(DiscussionTest, NotesAreOwnedSearchableAndPublishedAsComments) {
  // With synchronous_comment set, the note is also published as a comment and the answer carries
  // both. The second note below leaves it out.
  auto note = me("user_notes/create_note_v2", {{"chapter_question_id", question_},
                                               {"describe", "记住限定词 50%_off"},
                                               {"refer_type", 1},
                                               {"synchronous_comment", 1}});
  ASSERT_EQ(note["error_code"], 0) << note.dump();
  EXPECT_FALSE(note["user_comment"].is_null());
  EXPECT_FALSE(note["user_note"]["refer_data"]["content"].get<std::string>().empty());
  std::string id = note["user_note"]["note_id"];
  me("user_notes/create_note_v2", {{"chapter_question_id", question_}, {"describe", "另一条"}});

  // Percent and underscore are wildcards in an SQL LIKE pattern. Taken as such, each would match
  // both notes; one match shows they are searched as plain characters. An empty keyword filters
  // nothing and lists both notes.
  struct Search {
    const char* keyword;
    std::size_t found;
  } searches[] = {{"限定词", 1}, {"%", 1}, {"_", 1}, {"没有的词", 0}, {"", 2}};
  for (const auto& s : searches)
    EXPECT_EQ(me("user_notes/list", {{"keyword", s.keyword}})["user_notes"].size(), s.found) << s.keyword;

  std::string png = make_png(8, 8, 0x111111, 0xffffff);
  // The note needs a picture first, or del_image in the next call would have nothing to remove and
  // the empty image_url below would prove nothing.
  ASSERT_EQ(upload("user_notes/update_image", {{"user_note_id", id}}, "user_note_image", png)["error_code"], 0);
  EXPECT_EQ(me("user_notes/update_note", {{"note_id", id}, {"describe", "改过"}, {"del_image", 1}})["error_code"], 0);
  auto listed = me("user_notes/list", {{"chapter_question_id", question_}});
  // Notes are listed newest first, so the one created first is at index 1. Editing it does not
  // move it to the front.
  EXPECT_EQ(listed["user_notes"][1]["describe"], "改过");
  EXPECT_EQ(listed["user_notes"][1]["image_url"], "");

  // Another learner's note: not listed, not changed, not deleted.
  std::string theirs = std::to_string(discussion_store::insert_note(*store_, 20001, question_, "别人的", 0, 0, 0, 1));
  // The foreign note is on the same question, so only its owner keeps it out of the list: the
  // count stays at two.
  EXPECT_EQ(me("user_notes/list", {{"chapter_question_id", question_}})["user_notes"].size(), 2u);
  EXPECT_NE(me("user_notes/delete_note", {{"note_id", theirs}})["error_code"], 0);
  EXPECT_NE(me("user_notes/update_note", {{"note_id", theirs}, {"describe", "x"}})["error_code"], 0);
  // Read from the store after both refusals: the unchanged text shows that the note was neither
  // deleted nor rewritten.
  EXPECT_EQ(text_of(store_->row("SELECT describe FROM user_notes WHERE id = ?", {std::stoll(theirs)}), "describe"),
            "别人的");
  EXPECT_EQ(me("user_notes/delete_note", {{"note_id", id}})["error_code"], 0);
  EXPECT_EQ(me("user_notes/list", {{"chapter_question_id", question_}})["user_notes"].size(), 1u);
}

TEST_F(DiscussionTest, FeedbackIsStored) {
  EXPECT_FALSE(me("chapter_questions/correction_list", {{"error_type", 1}})["corrections"].empty());
  EXPECT_TRUE(me("chapter_questions/correction_list", {{"error_type", 3}})["corrections"].empty());
  auto c =
      me("chapter_questions/correction", {{"chapter_question_id", question_}, {"remark", "答案有误"}, {"type", 1}});
  ASSERT_EQ(c["error_code"], 0) << c.dump();
  EXPECT_EQ(c["message"].size(), 2u);
  std::string png = make_png(8, 8, 0x222222, 0xffffff);
  // Each picture of a correction has its own field, correction_image1 and correction_image2. The
  // second must not replace the first, so two rows are expected afterwards.
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(upload("chapter_questions/update_correction", {{"correction_question_id", c["correction_question_id"]}},
                     "correction_image" + std::to_string(i), png)["error_code"],
              0);
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM feedback_images WHERE owner = 'correction'"), "n"), 2);

  // Five stars need no remark, fewer do: 4 is refused with an empty remark and accepted with one.
  // Zero and 6 fall outside the scale and are refused even with a remark.
  struct Rating {
    int stars;
    const char* remark;
    bool ok;
  } ratings[] = {{5, "", true}, {4, "", false}, {4, "还行", true}, {0, "x", false}, {6, "x", false}};
  for (const auto& r : ratings)
    EXPECT_EQ(me("question_scoring_records/score",
                 {{"chapter_question_id", question_}, {"raring", r.stars}, {"remark", r.remark}})["error_code"] == 0,
              r.ok)
        << r.stars;
  // Only the two accepted ratings are stored. The later one adds a row for the same question and
  // does not overwrite the earlier one.
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM scoring_records"), "n"), 2);

  auto points = me("chapter_points/detail_list", {{"chapter_question_ids", question_}, {"test_id", 0}});
  ASSERT_EQ(points["e_book_points"].size(), 2u);
  // the after-reading page of the question's key points; none without them
  EXPECT_EQ(points["url"], "/m/chapter_points/detail?chapter_question_id=" + std::to_string(question_));
  auto unknown = me("chapter_points/detail_list", {{"chapter_question_ids", 987654321}});
  EXPECT_EQ(unknown["url"], "");
  EXPECT_TRUE(unknown["e_book_points"].empty());
  auto kept = points["e_book_points"][0];
  // Unlike a like, collecting is a switch: the first call turns it on, the list then shows it, and
  // the same call again turns it off.
  auto one = me("collect_chapter_points/collect",
                {{"e_book_point_id", kept["e_book_point_id"]}, {"chapter_point_id", kept["id"]}});
  EXPECT_EQ(one["is_collect"], 1);
  EXPECT_EQ(me("chapter_points/detail_list", {{"chapter_question_ids", question_}})["e_book_points"][0]["is_collect"],
            1);
  EXPECT_EQ(me("collect_chapter_points/collect",
               {{"e_book_point_id", kept["e_book_point_id"]}, {"chapter_point_id", kept["id"]}})["is_collect"],
            0);
  // Zero ids name no point, so this must be an error and not another flip of the switch.
  EXPECT_NE(me("collect_chapter_points/collect", {{"e_book_point_id", 0}, {"chapter_point_id", 0}})["error_code"], 0);
  EXPECT_EQ(me("chapter_questions/useful_reporting",
               {{"chapter_question_id", question_}, {"chapter_point_id", kept["id"]}})["error_code"],
            0);
}

}  // namespace
}  // namespace kavio::service::test
