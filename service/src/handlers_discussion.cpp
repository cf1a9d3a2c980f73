// Endpoints of the discussion (comments, replies, likes, reports), the
// learner's notes, and feedback on questions and key points. Every picture
// arrives as a multipart upload after the record it belongs to was created;
// the upload names the record, and only its author may attach to it.
#include "discussion.h"
#include "http_server.h"
#include "seed.h"

#include "library.h"
#include "store_discussion.h"
#include "store_practice.h"
#include "uploads.h"

namespace kavio::service {

using discussion_store::Item;
using nlohmann::json;

namespace {

// The limit counts code points, not bytes, so a Chinese text may be as many characters long as an
// ASCII one although it takes about three times the bytes.
constexpr std::size_t kMaxText = 500;

// An empty path stays empty, so a record without a picture carries "" and not the bare address of
// the service. Stored paths become absolute only here, on the way out; what goes into the store is
// the path itself.
std::string image_address(Service& service, const std::string& path) {
  return path.empty() ? "" : service.absolute(path);
}

// At most 500 characters (UTF-8 code points), as the client cuts them.
std::string clip_text(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx, so the mask passes over them and only the byte
    // that opens a character raises the count. The cut falls on the opening byte of character 501,
    // so no character is split: 600 characters of three bytes each give back the first 1500 bytes,
    // while exactly 500 characters come back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++count > kMaxText) return text.substr(0, i);
  }
  return text;
}

// The handlers that store text call this before clip_text, so leading blanks do not use up the
// limit, and a text of nothing but blanks becomes "", which their empty check then sees.
std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  // For " ab " the first kept byte is 1 and the last is 2, which gives a length of 2. The second
  // search always finds something, because the first one did.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A positive id parameter, else a ParamError with the client's text.
std::int64_t id_param(Context& ctx, const std::string& name) {
  // The default 0 makes a missing parameter and an explicit 0 look alike; both end in the
  // ParamError, and so does a negative number.
  std::int64_t id = ctx.integer(name, 0);
  if (id <= 0) throw ParamError("缺少参数 " + name);
  return id;
}

// Adds an existence check to id_param, so a handler that starts with this call can file its record
// under the question without asking again. Both failures leave by exception, so the caller needs
// no test of its own.
std::int64_t question_param(Context& ctx) {
  std::int64_t id = id_param(ctx, "chapter_question_id");
  if (!practice_store::question_exists(ctx.service.store(), id)) throw ParamError("题目不存在");
  return id;
}

// Turns a store row into the client's comment. The create and note endpoints use it through
// one_comment and the list uses it directly, so a new comment has the same shape as a listed one.
// The comment's id goes out as text while the question's id stays a number. "list" starts empty
// because replies are fetched on their own through replies_list.
json comment_record(Context& ctx, const json& row) {
  std::string avatar = image_address(ctx.service, text_of(row, "avatar"));
  return {{"comment_id", std::to_string(int_of(row, "id"))},
          {"chapter_question_id", int_of(row, "question_id")},
          {"describe", text_of(row, "describe")},
          {"user_nickname", text_of(row, "nickname")},
          {"user_avatar_60x60_not_webp_url", avatar},
          {"user_avatar", avatar},
          {"is_vip", int_of(row, "is_vip")},
          {"image_url", image_address(ctx.service, text_of(row, "image"))},
          {"city_name", text_of(row, "city")},
          {"like_num", int_of(row, "likes")},
          {"is_zan", int_of(row, "liked")},
          {"reply_num", int_of(row, "replies")},
          {"user_comment_reply_current_page", 0},
          {"list", json::array()},
          {"is_self", int_of(row, "user_id") == ctx.caller.user_id ? 1 : 0},
          {"created_at_text", service_time_text(int_of(row, "created_at"))}};
}

// Counterpart of comment_record for replies. Here the author's user_id is sent along, since
// create_reply accepts such an id as reply_user_id. The nickname of the person answered appears
// only when reply_user_id is positive; create_reply stores 0 when nobody in particular is
// addressed.
json reply_record(Context& ctx, const json& row) {
  std::string avatar = image_address(ctx.service, text_of(row, "avatar"));
  return {{"user_comment_reply_id", std::to_string(int_of(row, "id"))},
          {"user_comment_id", std::to_string(int_of(row, "comment_id"))},
          {"user_id", std::to_string(int_of(row, "user_id"))},
          {"user_nickname", text_of(row, "nickname")},
          {"reply_user_nickname", int_of(row, "reply_user_id") > 0 ? text_of(row, "reply_nickname") : ""},
          {"content", text_of(row, "content")},
          {"image_url", image_address(ctx.service, text_of(row, "image"))},
          {"city_name", text_of(row, "city")},
          {"user_avatar_60x60_not_webp_url", avatar},
          {"user_avatar", avatar},
          {"is_vip", int_of(row, "is_vip")},
          {"is_self", int_of(row, "user_id") == ctx.caller.user_id ? 1 : 0},
          {"like_num", int_of(row, "likes")},
          {"is_zan", int_of(row, "liked")}};
}

// Reads the row back from the store, so the answer holds the joined fields such as nickname,
// avatar and counts that the insert did not have at hand. The caller's id is passed because is_zan
// depends on who is asking. A row that is not found gives a JSON null.
json one_comment(Context& ctx, std::int64_t id) {
  json row = discussion_store::comment(ctx.service.store(), ctx.caller.user_id, id);
  return row.is_null() ? json() : comment_record(ctx, row);
}

json one_reply(Context& ctx, std::int64_t id) {
  json row = discussion_store::reply(ctx.service.store(), ctx.caller.user_id, id);
  return row.is_null() ? json() : reply_record(ctx, row);
}

// Whether the caller wrote the item.
bool owns(Context& ctx, Item item, std::int64_t id) {
  return discussion_store::owns_item(ctx.service.store(), item, id, ctx.caller.user_id);
}

// The single picture of an upload, checked and stored; the outcome's error
// is the envelope's reason.
UploadOutcome take_picture(Context& ctx, const std::string& field) {
  // The field name must match exactly and the first match wins. The feedback uploads differ: they
  // accept any field that starts with a prefix.
  for (const auto& f : ctx.request.files)
    if (f.field == field) return store_uploaded_image(ctx.service, f);
  return {false, "请选择要上传的图片", ""};
}

// Upload of one picture onto a record of the caller's.
json attach_picture(Context& ctx, Item item, const std::string& id_name, const std::string& field) {
  std::int64_t id = id_param(ctx, id_name);
  // Ownership is settled before the file is looked at, so a refused request leaves no picture
  // behind in the upload folder.
  if (!owns(ctx, item, id)) return fail(1, "无权操作该内容");
  auto outcome = take_picture(ctx, field);
  if (!outcome.ok) return fail(1, outcome.error);
  // The record is touched only after the file has been stored; a rejected picture leaves the
  // record with whatever image it had.
  discussion_store::set_item_image(ctx.service.store(), item, id, outcome.path);
  std::string url = image_address(ctx.service, outcome.path);
  // The address is given twice, at the top level and inside "data", so both places must be kept in
  // step.
  return ok({{"image_url", url}, {"data", {{"image_url", url}}}});
}

// Feedback pictures: fields "<prefix>1", "<prefix>2", ...; each upload
// carries one of them.
json attach_feedback_picture(Context& ctx, const std::string& owner, Item item, const std::string& id_name,
                             const std::string& prefix) {
  std::int64_t id = id_param(ctx, id_name);
  if (!owns(ctx, item, id)) return fail(1, "无权操作该内容");
  // Points into ctx.request.files, so it is valid only as long as the request is. The loop does
  // not stop at a match: if several fields start with the prefix, the last one is taken.
  const UploadedFile* file = nullptr;
  for (const auto& f : ctx.request.files)
    if (f.field.rfind(prefix, 0) == 0) file = &f;
  if (!file) return fail(1, "请选择要上传的图片");
  auto outcome = store_uploaded_image(ctx.service, *file);
  if (!outcome.ok) return fail(1, outcome.error);
  // The picture is added to the record under the pair of owner and id. The owner word keeps
  // correction 7 and score 7 apart, so it has to fit the item that was checked above.
  discussion_store::add_feedback_image(ctx.service.store(), owner, id, outcome.path);
  return ok({{"image_url", image_address(ctx.service, outcome.path)}});
}

// kind and item describe the same sort of record in two forms: item serves the existence check,
// kind is what the like is kept under. The registration must pass them as a matching pair. Unlike
// the picture uploads, no ownership is asked for, so a learner may like an entry of their own.
json like(Context& ctx, const std::string& kind, Item item, const std::string& id_name) {
  std::int64_t id = id_param(ctx, id_name);
  if (!discussion_store::item_exists(ctx.service.store(), item, id)) return fail(1, "内容不存在");
  // A like is kept once and never taken back.
  discussion_store::like(ctx.service.store(), kind, id, ctx.caller.user_id, ctx.now());
  return ok();
}

// ---- comments ---------------------------------------------------------------

json comments_more_list(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t page = ctx.page();
  auto& store = ctx.service.store();
  std::int64_t total = discussion_store::comment_count(store, qid);
  // Pages count from 1, so page 1 skips nothing and page 3 skips two full pages. The total comes
  // from its own query because the rows hold just one page.
  json rows = discussion_store::question_comments(store, ctx.caller.user_id, qid, kCommentsPerPage,
                                                  (page - 1) * kCommentsPerPage);
  json list = json::array();
  for (const auto& r : rows) list.push_back(comment_record(ctx, r));
  // The paging fields form the envelope first and the rows are added afterwards under the key this
  // endpoint uses; replies_list does the same with "list".
  json out = ok(page_fields(page, total, kCommentsPerPage));
  out["users_comments"] = list;
  return out;
}

// Shared by create_comment, which passes refer_type 0, and by create_note, which passes the note's
// own type when the note is also published as a comment.
std::int64_t insert_comment(Context& ctx, std::int64_t qid, const std::string& text, std::int64_t refer_type) {
  return discussion_store::insert_comment(ctx.service.store(), ctx.caller.user_id, qid, text, refer_type, ctx.now());
}

json create_comment(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  // Trimming comes first and the emptiness test last, so a text of spaces is refused and does not
  // become an empty comment.
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入内容");
  std::int64_t id = insert_comment(ctx, qid, text, 0);
  return ok({{"users_comment", one_comment(ctx, id)}, {"error_reason", "评论已发布"}});
}

json delete_comment(Context& ctx) {
  std::int64_t id = id_param(ctx, "comment_id");
  if (!owns(ctx, Item::Comment, id)) return fail(1, "只能删除自己的评论");
  discussion_store::delete_comment(ctx.service.store(), id);
  return ok({{"error_reason", "删除成功"}});
}

json report(Context& ctx) {
  std::string remark = clip_text(trimmed(ctx.text("remark")));
  std::string data = ctx.text("data");
  if (remark.empty()) return fail(1, "请输入举报内容");
  // data has the form "kind:id". For "users_comment_id:42" the colon is at 16, the kind is the
  // text before it and the id is 42. Without a colon the kind is "" and the id 0, and the check
  // below refuses both.
  auto colon = data.find(':');
  std::string kind = colon == std::string::npos ? "" : data.substr(0, colon);
  // atoll yields 0 when no number follows the colon, which the id <= 0 test then catches; no
  // exception has to be handled here.
  std::int64_t id = colon == std::string::npos ? 0 : std::atoll(data.c_str() + colon + 1);
  bool known = kind == "users_comment_id" || kind == "users_comment_reply_id";
  // Any kind other than the comment's lands on Reply, so item means something only together with
  // known, which is tested first below.
  Item item = kind == "users_comment_id" ? Item::Comment : Item::Reply;
  if (!known || id <= 0 || !discussion_store::item_exists(ctx.service.store(), item, id))
    return fail(1, "举报的内容不存在");
  // data is stored exactly as it arrived. update_report finds the report again by the same text,
  // so rewriting it here into another form would cut off the picture upload.
  discussion_store::insert_report(ctx.service.store(), ctx.caller.user_id, data, ctx.text("type", "0"), remark,
                                  ctx.now());
  return ok({{"error_reason", "提交成功"}});
}

// The pictures of a report name the reported item (`data`); they go to the
// caller's latest report of it.
json update_report(Context& ctx) {
  // The caller's id is part of the lookup, which takes the place of the owns check in the other
  // uploads. A result of 0 means there is no such report.
  std::int64_t report = discussion_store::latest_report(ctx.service.store(), ctx.caller.user_id, ctx.text("data"));
  if (report == 0) return fail(1, "举报不存在");
  const UploadedFile* file = nullptr;
  for (const auto& f : ctx.request.files)
    if (f.field.rfind("report_image", 0) == 0) file = &f;
  if (!file) return fail(1, "请选择要上传的图片");
  auto outcome = store_uploaded_image(ctx.service, *file);
  if (!outcome.ok) return fail(1, outcome.error);
  discussion_store::add_feedback_image(ctx.service.store(), "report", report, outcome.path);
  return ok();
}

// ---- replies ----------------------------------------------------------------

json replies_list(Context& ctx) {
  std::int64_t cid = id_param(ctx, "user_comment_id");
  std::int64_t page = ctx.page();
  auto& store = ctx.service.store();
  std::int64_t total = discussion_store::reply_count(store, cid);
  // Same paging as for comments, but the rows belong to one comment, and the caller's id is passed
  // so that each reply can show the caller's own like.
  json rows =
      discussion_store::comment_replies(store, ctx.caller.user_id, cid, kRepliesPerPage, (page - 1) * kRepliesPerPage);
  json list = json::array();
  for (const auto& r : rows) list.push_back(reply_record(ctx, r));
  json out = ok(page_fields(page, total, kRepliesPerPage));
  out["list"] = list;
  return out;
}

json create_reply(Context& ctx) {
  std::int64_t cid = id_param(ctx, "user_comment_id");
  std::string text = clip_text(trimmed(ctx.text("content")));
  if (text.empty()) return fail(1, "请输入回复内容");
  auto& store = ctx.service.store();
  if (!discussion_store::item_exists(store, Item::Comment, cid)) return fail(1, "评论不存在");
  std::int64_t parent = ctx.integer("parent_user_comment_reply_id", 0);
  std::int64_t reply_user = ctx.integer("reply_user_id", 0);
  // A reply may answer another reply of the same comment. The author lookup takes both ids, so a
  // parent that does not belong to this comment gives no author and the request is refused before
  // anything is written.
  if (parent > 0) {
    auto author = discussion_store::reply_author(store, parent, cid);
    if (!author) return fail(1, "回复的内容不存在");
    // The client may leave out whom it answers; the parent's author then fills the gap. With
    // parent 8 written by user 5 and no reply_user_id, 5 is stored.
    if (reply_user <= 0) reply_user = *author;
  }
  // Negative ids are raised to 0, the value reply_record treats as no addressee. The explicit
  // template argument is needed because a plain 0 is an int and the types would not match.
  std::int64_t id =
      discussion_store::insert_reply(store, cid, ctx.caller.user_id, text, std::max<std::int64_t>(parent, 0),
                                     std::max<std::int64_t>(reply_user, 0), ctx.now());
  return ok({{"user_comment_reply", one_reply(ctx, id)}, {"error_reason", "回复成功"}});
}

json delete_reply(Context& ctx) {
  std::int64_t id = id_param(ctx, "user_comment_reply_id");
  if (!owns(ctx, Item::Reply, id)) return fail(1, "只能删除自己的回复");
  discussion_store::delete_reply(ctx.service.store(), id);
  return ok({{"error_reason", "删除成功"}});
}

// ---- notes ------------------------------------------------------------------

json note_record(Context& ctx, const json& row) {
  // The fields each note has come first; the two below are added only where they apply, so a plain
  // note has neither refer_data nor recite_book_point_id.
  json record = {{"note_id", std::to_string(int_of(row, "id"))},
                 {"chapter_question_id", int_of(row, "question_id")},
                 {"describe", text_of(row, "describe")},
                 {"image_url", image_address(ctx.service, text_of(row, "image"))},
                 {"created_at_text", service_time_text(int_of(row, "created_at"))},
                 {"refer_type", int_of(row, "refer_type")}};
  std::int64_t refer = int_of(row, "refer_type");
  json quoted = quoted_passage(refer, text_of(row, "pure_explain"));
  if (!quoted.is_null()) record["refer_data"] = quoted;
  if (refer == 3) record["recite_book_point_id"] = int_of(row, "recite_book_point_id");
  return record;
}

// Looks the note up by id alone, without the caller. That suits its one use, in create_note, where
// the id has just been handed out by the insert.
json one_note(Context& ctx, std::int64_t id) {
  json row = discussion_store::note(ctx.service.store(), id);
  return row.is_null() ? json() : note_record(ctx, row);
}

// The caller's notes: of one question, or of all; `keyword` searches the
// text (bound as a LIKE pattern with its wildcards escaped).
json notes_list(Context& ctx) {
  std::int64_t qid = ctx.integer("chapter_question_id", 0);
  std::string keyword = trimmed(ctx.text("keyword"));
  // An empty keyword is passed as an empty string and not as a pattern built from nothing.
  // Likewise a question id of 0 stands for all questions, so question_param would be wrong here:
  // it refuses 0.
  json rows = discussion_store::notes(ctx.service.store(), ctx.caller.user_id, qid,
                                      keyword.empty() ? std::string() : contains_pattern(keyword));
  json list = json::array();
  for (const auto& r : rows) list.push_back(note_record(ctx, r));
  // The store call has no limit, so the whole list is built first and paged then receives it
  // together with the page asked for.
  return paged(list, ctx.page(), kNotesPerPage, "user_notes");
}

json create_note(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入笔记内容");
  std::int64_t refer = ctx.integer("refer_type", 0);
  // Only 0, 1 and 3 are accepted. The value is also copied to the comment when the note is
  // published, so it is checked before either record is written.
  if (refer != 0 && refer != 1 && refer != 3) throw ParamError("参数 refer_type 格式错误");
  // The id is read only for type 3, the one case in which note_record gives it back; with any
  // other type a stray parameter is dropped and 0 is stored.
  std::int64_t recite = refer == 3 ? ctx.integer("recite_book_point_id", 0) : 0;
  bool publish = ctx.integer("synchronous_comment", 0) == 1;
  std::int64_t note = 0, comment = 0;
  ctx.service.store().transaction([&] {
    // The comment has to be inserted first because the note stores its id. Without publishing,
    // comment stays 0, and that value marks the note as private further down.
    if (publish) comment = insert_comment(ctx, qid, text, refer);
    note = discussion_store::insert_note(ctx.service.store(), ctx.caller.user_id, qid, text, refer, recite, comment,
                                         ctx.now());
  });
  json out = ok({{"user_note", one_note(ctx, note)}, {"error_reason", "笔记已保存"}});
  if (comment > 0) out["user_comment"] = one_comment(ctx, comment);
  return out;
}

json update_note(Context& ctx) {
  std::int64_t id = id_param(ctx, "note_id");
  if (!owns(ctx, Item::Note, id)) return fail(1, "只能修改自己的笔记");
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入笔记内容");
  // The text is required even if the learner only wants the picture removed; del_image=1 does that
  // in the same update.
  discussion_store::update_note(ctx.service.store(), id, text, ctx.integer("del_image", 0) == 1, ctx.now());
  return ok({{"error_reason", "笔记已更新"}});
}

json note_image(Context& ctx) {
  json answer = attach_picture(ctx, Item::Note, "user_note_id", "user_note_image");
  // A missing error_code counts as 1, that is as a failure, so the comment is left alone unless
  // the note's own upload clearly succeeded. After this line user_note_id is known to be positive,
  // because attach_picture has checked it.
  if (answer.value("error_code", 1) != 0) return answer;
  // The comment published with the note shows the same picture.
  std::int64_t comment = ctx.integer("user_comment_id", 0);
  if (comment > 0)
    discussion_store::copy_note_image(ctx.service.store(), ctx.integer("user_note_id", 0), comment, ctx.caller.user_id);
  return answer;
}

json delete_note(Context& ctx) {
  std::int64_t id = id_param(ctx, "note_id");
  if (!owns(ctx, Item::Note, id)) return fail(1, "只能删除自己的笔记");
  discussion_store::delete_note(ctx.service.store(), id);
  return ok({{"error_reason", "删除成功"}});
}

// ---- feedback ---------------------------------------------------------------

json correction_list(Context& ctx) {
  std::int64_t type = ctx.integer("error_type", 1);
  json kinds = json::array();
  // Kinds are offered for the question and the analysis; key points and
  // mnemonics take the client's default kind.
  if (type == 1) {
    // The numbers are sent back as type to correction, which sorts them by range: 1 to 4 count as
    // faults of the question, 11 to 19 as faults of the analysis. A new analysis kind needs a
    // number within that second range.
    kinds = json::array({{{"type", 1}, {"name", "答案错误"}, {"desc", "请写出正确答案及依据"}},
                         {{"type", 2}, {"name", "题干有误"}, {"desc", "请指出题干中的错误"}},
                         {{"type", 3}, {"name", "解析有误"}, {"desc", "请说明解析的问题"}},
                         {{"type", 4}, {"name", "其他"}, {"desc", "请描述问题"}}});
  } else if (type == 2) {
    kinds = json::array({{{"type", 11}, {"name", "解析太简单"}, {"desc", "请说明哪一步没有讲清楚"}},
                         {{"type", 12}, {"name", "看不懂"}, {"desc", "请描述没有看懂的地方"}}});
  }
  return ok({{"corrections", kinds}});
}

json correction(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::string remark = clip_text(trimmed(ctx.text("remark")));
  if (remark.empty()) return fail(1, "请输入问题内容");
  std::int64_t type = ctx.integer("type", 0);
  std::int64_t point = ctx.integer("chapter_point_id", 0), recite = ctx.integer("recite_book_point_id", 0);
  // The order of the tests decides: a key point outranks a mnemonic, and both outrank the kind.
  // Type 3 with chapter_point_id 40 gives 3, type 12 without ids gives 2, a missing type gives 2
  // as well, and type 3 alone gives 1.
  std::int64_t error_type = point > 0 ? 3 : recite > 0 ? 4 : (type == 0 || (type >= 11 && type < 20)) ? 2 : 1;
  std::int64_t id = discussion_store::insert_correction(ctx.service.store(), ctx.caller.user_id, qid, error_type, type,
                                                        remark, point, recite, ctx.now());
  json messages = json::array({"感谢您的反馈，我们会尽快核实。", "核实后的结果会通过消息通知您。"});
  return ok({{"correction_question_id", id}, {"message", messages}});
}

json score(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t stars = ctx.integer("raring", 0);
  if (stars < 1 || stars > 5) return fail(1, "请选择评分");
  std::string remark = clip_text(trimmed(ctx.text("remark")));
  // Full marks may come without words; anything lower needs a remark. Four stars with a blank
  // remark are refused, five stars with the same remark are stored.
  if (stars < 5 && remark.empty()) return fail(1, "请输入内容");
  std::int64_t id = discussion_store::insert_score(ctx.service.store(), ctx.caller.user_id, qid, stars, remark,
                                                   ctx.integer("recite_book_point_id", 0), ctx.now());
  return ok({{"question_scoring_record_id", id}, {"error_reason", "感谢您的评分"}});
}

json useful_reporting(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t point = ctx.integer("chapter_point_id", 0), recite = ctx.integer("recite_book_point_id", 0);
  // As in correction, the key point goes before the mnemonic. With neither id the praise is for
  // the explanation, and the id passed along is then recite, 0 by default.
  std::string subject = point > 0 ? "point" : recite > 0 ? "mnemonic" : "explain";
  discussion_store::insert_useful_report(ctx.service.store(), ctx.caller.user_id, qid, subject,
                                         point > 0 ? point : recite, ctx.now());
  return ok({{"error_reason", "感谢您的认可"}});
}

// Key points of a question, with the learner's kept marks, and the page to
// read them on before answering.
json key_points(Context& ctx) {
  std::int64_t qid = ctx.integer("chapter_question_ids", 0);
  json points = key_points_of(ctx.service.store(), qid);
  for (auto& point : points) {
    // A book id of 0 means the point has no counterpart to look up, so its mark is 0 without a
    // query.
    std::int64_t book = point["e_book_point_id"];
    point["is_collect"] =
        book != 0 && discussion_store::point_kept(ctx.service.store(), ctx.caller.user_id, book) ? 1 : 0;
  }
  // With no points the address is left empty, so the client is not sent to a page with nothing on
  // it.
  return ok({{"url", points.empty() ? "" : key_points_address(qid)}, {"e_book_points", points}});
}

// Keeps a key point, or lets it go when it is kept already.
json collect_point(Context& ctx) {
  std::int64_t point = ctx.integer("chapter_point_id", 0), book = ctx.integer("e_book_point_id", 0);
  if (point <= 0 && book <= 0) return fail(1, "无法收藏该考点");
  // From here on point holds a positive id, taken from the book point when no chapter point was
  // named. The lookup and both branches below must use this one value, or a mark could be set
  // under one id and searched under another.
  if (point <= 0) point = book;
  auto& st = ctx.service.store();
  // The old state is read before the change, and both the new is_collect and the message are its
  // opposite. Sending the same request twice therefore ends where it began.
  bool was = discussion_store::point_kept(st, ctx.caller.user_id, point);
  if (was)
    discussion_store::drop_point(st, ctx.caller.user_id, point);
  else
    discussion_store::keep_point(st, ctx.caller.user_id, point, book);
  return ok({{"is_collect", was ? 0 : 1}, {"error_reason", was ? "取消收藏成功" : "收藏成功"}});
}

}  // namespace

void register_discussion_endpoints(Service& service) {
  // The store is prepared before the first endpoint is added, so no handler can be reached ahead
  // of it.
  prepare_discussion_store(service.store());
  // Every endpoint added through this helper demands a signed-in caller. The handlers rely on it:
  // they use ctx.caller.user_id as author, owner or liker without checking it themselves.
  auto add = [&](const std::string& endpoint, Handler handler) {
    service.add({Family::Api}, endpoint, {std::move(handler), Access::SignedIn});
  };
  add("user_comments/more_list", comments_more_list);
  add("user_comments/create_comment", create_comment);
  add("user_comments/update_image",
      [](Context& ctx) { return attach_picture(ctx, Item::Comment, "user_comment_id", "user_comment_image"); });
  add("user_comments/like_comment", [](Context& ctx) { return like(ctx, "comment", Item::Comment, "comment_id"); });
  add("user_comments/delete_comment", delete_comment);
  add("user_comments/report", report);
  add("user_comments/update_report", update_report);
  add("user_comment_replies/list", replies_list);
  add("user_comment_replies/create", create_reply);
  add("user_comment_replies/update_image", [](Context& ctx) {
    return attach_picture(ctx, Item::Reply, "user_comment_reply_id", "user_comment_reply_image");
  });
  add("user_comment_replies/like_user_comment_reply",
      [](Context& ctx) { return like(ctx, "reply", Item::Reply, "user_comment_reply_id"); });
  add("user_comment_replies/delete", delete_reply);
  add("user_notes/list", notes_list);
  add("user_notes/create_note_v2", create_note);
  add("user_notes/update_note", update_note);
  add("user_notes/update_image", note_image);
  add("user_notes/delete_note", delete_note);
  add("chapter_questions/correction_list", correction_list);
  add("chapter_questions/correction", correction);
  add("chapter_questions/update_correction", [](Context& ctx) {
    return attach_feedback_picture(ctx, "correction", Item::Correction, "correction_question_id", "correction_image");
  });
  add("question_scoring_records/score", score);
  // Pictures of a score arrive under the same prefix as those of a correction; the id name and the
  // owner word are what tell the two uploads apart.
  add("question_scoring_records/update_score", [](Context& ctx) {
    return attach_feedback_picture(ctx, "score", Item::Score, "question_scoring_record_id", "correction_image");
  });
  add("chapter_questions/useful_reporting", useful_reporting);
  add("chapter_points/detail_list", key_points);
  add("collect_chapter_points/collect", collect_point);
}

}  // namespace kavio::service
