// The learner's own part in the discussion, seen outside the practice: the
// comments they wrote, the comments they liked and their replies, counted by
// day and listed page by page, each item with the address of its question.
// Everything comes from what the learner did in the discussion itself.
//
//   user_comments/menu, user_comment_favorites/menu, user_comment_replies/menu
//       today_list, yesterday_list, all_list: {name, total_num, url}, named "今日评论", "昨日赞过", "全部回复"...;
//       url opens the list page with the row's day (service days, UTC+8) and its title; empty when the row
//       counts nothing
//   user_comments/search_list          [day] [note_content] page -> user_comments: the learner's comments
//   user_comment_favorites/list,
//   user_comments/like_list            [day] [note_content] page -> user_comments: the comments the learner
//                                      liked, latest like first (day: the day of the like)
//   user_comment_replies/search_list   [day] [note_content] page -> user_comment_replies: the learner's replies
// Lists are newest first, ten a page, with page, current_page, total_page and total_entries; note_content
// finds the text literally. Deleting goes through the discussion's own user_comments/delete_comment and
// user_comment_replies/delete (the author's own items only). All need a signed-in learner.
#include "discussion.h"
#include "library.h"
#include "practice.h"
#include "seed.h"

#include <string>

namespace kavio::service {

using nlohmann::json;

namespace {

constexpr std::int64_t kPerPage = 10;
constexpr std::size_t kMaxSearch = 300;

// Columns and joins of an item's question (questions q, found from c.question_id).
const char* kQuestionColumns =
    "q.id AS qid, q.title, q.pure_explain, q.chapter_id, q.paper_id, q.position, "
    "COALESCE(ch.course_id, p.course_id) AS course_id";
const char* kQuestionJoins =
    " LEFT JOIN questions q ON q.id = c.question_id LEFT JOIN chapters ch ON ch.id = q.chapter_id "
    "LEFT JOIN papers p ON p.id = q.paper_id ";

// The name a learner goes by in the discussion; `id` is one of our column names.
std::string nickname_of(const std::string& id) {
  return "COALESCE((SELECT NULLIF(nickname, '') FROM learners WHERE id = " + id +
         "), (SELECT NULLIF(nickname, '') FROM users WHERE id = " + id + "), '考友')";
}

std::string picture(Context& ctx, const json& row) {
  std::string path = text_of(row, "image");
  return path.empty() ? "" : ctx.service.absolute(path);
}

// The question an item belongs to, and how to get back to it.
void add_question(Context& ctx, const json& row, json& item) {
  std::string title = expand_origins(text_of(row, "title"), ctx.service.config());
  std::string url = question_address(ctx.service.store(), row);
  item["chapter_question_id"] = int_of(row, "qid");
  item["chapter_question_content"] = title;
  item["question_title"] = plain_text(title);
  item["url"] = url;
  item["message"] = url.empty() ? "暂无关联题目" : "";
}

json comment_item(Context& ctx, const json& row) {
  json item = {{"comment_id", std::to_string(int_of(row, "id"))},
               {"created_at_text", service_time_text(int_of(row, "created_at"))},
               {"describe", text_of(row, "describe")},
               {"image_url", picture(ctx, row)},
               {"user_nickname", text_of(row, "nickname")}};
  json quoted = quoted_passage(int_of(row, "refer_type"), text_of(row, "pure_explain"));
  if (!quoted.is_null()) item["refer_data"] = quoted;
  add_question(ctx, row, item);
  return item;
}

json reply_item(Context& ctx, const json& row) {
  json item = {{"user_comment_reply_id", std::to_string(int_of(row, "id"))},
               {"user_comment_id", std::to_string(int_of(row, "comment_id"))},
               {"created_at_text", service_time_text(int_of(row, "created_at"))},
               {"content", text_of(row, "content")},
               {"image_url", picture(ctx, row)},
               {"user_nickname", text_of(row, "nickname")},
               {"reply_user_nickname", text_of(row, "replied_nickname")},
               {"reply_content", text_of(row, "replied_text")}};
  add_question(ctx, row, item);
  return item;
}

// One of the three collections: where its items live and what the rows say.
struct Kind {
  const char* noun;   // the rows' word: "今日" + noun
  const char* route;  // the list page the rows open
  const char* field;  // the answer's list
  std::string select, from;
  const char* learner;  // the column naming the learner
  const char* when;     // the moment that dates an item
  const char* text;     // the searched text
  const char* order;
  json (*item)(Context&, const json&);
};

const Kind& comments() {
  static const Kind kind{"评论",
                         "app://user_comments/list",
                         "user_comments",
                         std::string("c.*, ") + kQuestionColumns + ", " + nickname_of("c.user_id") + " AS nickname",
                         std::string("FROM user_comments c") + kQuestionJoins,
                         "c.user_id",
                         "c.created_at",
                         "c.describe",
                         "c.created_at DESC, c.id DESC",
                         comment_item};
  return kind;
}

const Kind& likes() {
  static const Kind kind{"赞过",
                         "app://user_comment_favorites/list",
                         "user_comments",
                         comments().select,
                         "FROM discussion_likes k JOIN user_comments c ON k.kind = 'comment' AND c.id = k.item_id" +
                             std::string(kQuestionJoins),
                         "k.user_id",
                         "k.created_at",
                         "c.describe",
                         "k.created_at DESC, c.id DESC",
                         comment_item};
  return kind;
}

const Kind& replies() {
  // The text replied to: the parent reply's, else the comment's; its author likewise.
  static const Kind kind{
      "回复",
      "app://user_comment_reply/list",
      "user_comment_replies",
      std::string("r.*, ") + kQuestionColumns + ", " + nickname_of("r.user_id") +
          " AS nickname, CASE WHEN r.parent_reply_id > 0 THEN COALESCE(pr.content, '') ELSE c.describe END AS "
          "replied_text, CASE WHEN r.reply_user_id > 0 THEN " +
          nickname_of("r.reply_user_id") + " ELSE " + nickname_of("c.user_id") + " END AS replied_nickname",
      "FROM comment_replies r JOIN user_comments c ON c.id = r.comment_id "
      "LEFT JOIN comment_replies pr ON pr.id = r.parent_reply_id" +
          std::string(kQuestionJoins),
      "r.user_id",
      "r.created_at",
      "r.content",
      "r.created_at DESC, r.id DESC",
      reply_item};
  return kind;
}

// ?1 the learner, ?2 the service day (0: every day), ?3 the LIKE pattern.
std::string where(const Kind& kind) {
  return std::string(" WHERE ") + kind.learner + " = ?1 AND (?2 = 0 OR (" + kind.when +
         " + 28800) / 86400 = ?2) AND " + kind.text + " LIKE ?3 ESCAPE '\\'";
}

std::int64_t count(Context& ctx, const Kind& kind, std::int64_t day) {
  return int_of(ctx.service.store().row("SELECT COUNT(*) AS n " + kind.from + where(kind),
                                        {ctx.caller.user_id, day, std::string("%")}),
                "n");
}

json menu(Context& ctx, const Kind& kind) {
  std::int64_t today = service_day(ctx.now());
  auto row = [&](const std::string& when, std::int64_t day) {
    std::string name = when + kind.noun;
    std::int64_t total = count(ctx, kind, day);
    std::string url = std::string(kind.route) + "?" + (day > 0 ? "day=" + std::to_string(day) + "&" : "") +
                      "title=" + url_encode(name);
    return json{{"name", name}, {"total_num", total}, {"url", total > 0 ? url : ""}};
  };
  return ok({{"today_list", row("今日", today)}, {"yesterday_list", row("昨日", today - 1)}, {"all_list", row("全部", 0)}});
}

json list(Context& ctx, const Kind& kind) {
  std::int64_t day = ctx.integer("day", 0);
  if (day < 0) throw ParamError("参数错误");
  std::string keyword = ctx.text("note_content");
  if (keyword.size() > kMaxSearch) throw ParamError("搜索内容过长");
  json rows = ctx.service.store().rows("SELECT " + kind.select + " " + kind.from + where(kind) + " ORDER BY " + kind.order,
                                       {ctx.caller.user_id, day, contains_pattern(keyword)});
  json out = paged(rows, ctx.page(), kPerPage, kind.field);
  for (auto& r : out[kind.field]) r = kind.item(ctx, r);
  return out;
}

}  // namespace

void register_comment_library_endpoints(Service& service) {
  service.store().exec_script(
      "CREATE INDEX IF NOT EXISTS user_comments_user ON user_comments (user_id, created_at);"
      "CREATE INDEX IF NOT EXISTS comment_replies_user ON comment_replies (user_id, created_at);"
      "CREATE INDEX IF NOT EXISTS discussion_likes_user ON discussion_likes (user_id, kind, created_at);");
  auto add = [&](const std::string& endpoint, const Kind& kind, json (*handler)(Context&, const Kind&)) {
    service.add({Family::Api}, endpoint, {[&kind, handler](Context& ctx) { return handler(ctx, kind); }, Access::SignedIn});
  };
  add("user_comments/menu", comments(), menu);
  add("user_comment_favorites/menu", likes(), menu);
  add("user_comment_replies/menu", replies(), menu);
  add("user_comments/search_list", comments(), list);
  add("user_comment_favorites/list", likes(), list);
  add("user_comments/like_list", likes(), list);
  add("user_comment_replies/search_list", replies(), list);
}

}  // namespace kavio::service
