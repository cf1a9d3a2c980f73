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
#include "service_day.h"
#include "store_comment_library.h"

#include <string>

namespace kavio::service {

using nlohmann::json;

namespace {

constexpr std::int64_t kPerPage = 10;
constexpr std::size_t kMaxSearch = 300;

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

// One of the three collections: its records and what the rows say.
struct Kind {
  const char* noun;   // the rows' word: "今日" + noun
  const char* route;  // the list page the rows open
  const char* field;  // the answer's list
  comment_library_store::OwnList records;
  json (*item)(Context&, const json&);
};

const Kind kComments{"评论", "app://user_comments/list", "user_comments", comment_library_store::OwnList::Comments,
                     comment_item};
const Kind kLikes{"赞过", "app://user_comment_favorites/list", "user_comments", comment_library_store::OwnList::Likes,
                  comment_item};
const Kind kReplies{"回复", "app://user_comment_reply/list", "user_comment_replies",
                    comment_library_store::OwnList::Replies, reply_item};

std::int64_t count(Context& ctx, const Kind& kind, std::int64_t day) {
  return comment_library_store::own_count(ctx.service.store(), kind.records, ctx.caller.user_id, day);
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
  return ok(
      {{"today_list", row("今日", today)}, {"yesterday_list", row("昨日", today - 1)}, {"all_list", row("全部", 0)}});
}

json list(Context& ctx, const Kind& kind) {
  std::int64_t day = ctx.integer("day", 0);
  if (day < 0) throw ParamError("参数错误");
  std::string keyword = ctx.text("note_content");
  if (keyword.size() > kMaxSearch) throw ParamError("搜索内容过长");
  json rows = comment_library_store::own_items(ctx.service.store(), kind.records, ctx.caller.user_id, day,
                                               contains_pattern(keyword));
  json out = paged(rows, ctx.page(), kPerPage, kind.field);
  for (auto& r : out[kind.field]) r = kind.item(ctx, r);
  return out;
}

}  // namespace

void register_comment_library_endpoints(Service& service) {
  auto add = [&](const std::string& endpoint, const Kind& kind, json (*handler)(Context&, const Kind&)) {
    service.add({Family::Api}, endpoint,
                {[&kind, handler](Context& ctx) { return handler(ctx, kind); }, Access::SignedIn});
  };
  add("user_comments/menu", kComments, menu);
  add("user_comment_favorites/menu", kLikes, menu);
  add("user_comment_replies/menu", kReplies, menu);
  add("user_comments/search_list", kComments, list);
  add("user_comment_favorites/list", kLikes, list);
  add("user_comments/like_list", kLikes, list);
  add("user_comment_replies/search_list", kReplies, list);
}

}  // namespace kavio::service
