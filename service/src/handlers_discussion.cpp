// Endpoints of the discussion (comments, replies, likes, reports), the
// learner's notes, and feedback on questions and key points. Every picture
// arrives as a multipart upload after the record it belongs to was created;
// the upload names the record, and only its author may attach to it.
#include "discussion.h"

#include "library.h"
#include "uploads.h"

namespace kavio::service {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxText = 500;

std::string image_address(Service& service, const std::string& path) {
  return path.empty() ? "" : service.absolute(path);
}

// At most 500 characters (UTF-8 code points), as the client cuts them.
std::string clip_text(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++count > kMaxText) return text.substr(0, i);
  }
  return text;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A positive id parameter, else a ParamError with the client's text.
std::int64_t id_param(Context& ctx, const std::string& name) {
  std::int64_t id = ctx.integer(name, 0);
  if (id <= 0) throw ParamError("缺少参数 " + name);
  return id;
}

std::int64_t question_param(Context& ctx) {
  std::int64_t id = id_param(ctx, "chapter_question_id");
  if (ctx.service.store().row("SELECT id FROM questions WHERE id = ?", {id}).is_null())
    throw ParamError("题目不存在");
  return id;
}

const char* kAuthor =
    "COALESCE(NULLIF(l.nickname, ''), u.nickname, '') AS nickname, COALESCE(NULLIF(l.avatar, ''), u.avatar, '') AS "
    "avatar, COALESCE(l.is_vip, 0) AS is_vip, COALESCE(l.city, '') AS city";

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

std::string comment_select(const std::string& where) {
  return std::string("SELECT c.*, ") + kAuthor +
         ", (SELECT COUNT(*) FROM discussion_likes k WHERE k.kind = 'comment' AND k.item_id = c.id) AS likes, "
         "EXISTS (SELECT 1 FROM discussion_likes k WHERE k.kind = 'comment' AND k.item_id = c.id AND k.user_id = ?) "
         "AS liked, (SELECT COUNT(*) FROM comment_replies r WHERE r.comment_id = c.id) AS replies "
         "FROM user_comments c LEFT JOIN learners l ON l.id = c.user_id LEFT JOIN users u ON u.id = c.user_id WHERE " +
         where;
}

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

std::string reply_select(const std::string& where) {
  return std::string("SELECT r.*, ") + kAuthor +
         ", COALESCE(NULLIF(rl.nickname, ''), ru.nickname, '考友') AS reply_nickname, "
         "(SELECT COUNT(*) FROM discussion_likes k WHERE k.kind = 'reply' AND k.item_id = r.id) AS likes, "
         "EXISTS (SELECT 1 FROM discussion_likes k WHERE k.kind = 'reply' AND k.item_id = r.id AND k.user_id = ?) "
         "AS liked FROM comment_replies r LEFT JOIN learners l ON l.id = r.user_id LEFT JOIN users u ON u.id = "
         "r.user_id LEFT JOIN learners rl ON rl.id = r.reply_user_id LEFT JOIN users ru ON ru.id = r.reply_user_id "
         "WHERE " +
         where;
}

json one_comment(Context& ctx, std::int64_t id) {
  json row = ctx.service.store().row(comment_select("c.id = ?"), {ctx.caller.user_id, id});
  return row.is_null() ? json() : comment_record(ctx, row);
}

json one_reply(Context& ctx, std::int64_t id) {
  json row = ctx.service.store().row(reply_select("r.id = ?"), {ctx.caller.user_id, id});
  return row.is_null() ? json() : reply_record(ctx, row);
}

// The row of `table` with this id when the caller wrote it, else null.
json own_row(Context& ctx, const std::string& table, std::int64_t id) {
  // `table` is one of our fixed names, never the client's text.
  return ctx.service.store().row("SELECT * FROM " + table + " WHERE id = ? AND user_id = ?", {id, ctx.caller.user_id});
}

// The single picture of an upload, checked and stored; the outcome's error
// is the envelope's reason.
UploadOutcome take_picture(Context& ctx, const std::string& field) {
  for (const auto& f : ctx.request.files)
    if (f.field == field) return store_uploaded_image(ctx.service, f);
  return {false, "请选择要上传的图片", ""};
}

// Upload of one picture onto a record of the caller's (`table`.image).
json attach_picture(Context& ctx, const std::string& table, const std::string& id_name, const std::string& field) {
  std::int64_t id = id_param(ctx, id_name);
  if (own_row(ctx, table, id).is_null()) return fail(1, "无权操作该内容");
  auto outcome = take_picture(ctx, field);
  if (!outcome.ok) return fail(1, outcome.error);
  ctx.service.store().exec("UPDATE " + table + " SET image = ? WHERE id = ?", {outcome.path, id});
  std::string url = image_address(ctx.service, outcome.path);
  return ok({{"image_url", url}, {"data", {{"image_url", url}}}});
}

// Feedback pictures: fields "<prefix>1", "<prefix>2", ...; each upload
// carries one of them.
json attach_feedback_picture(Context& ctx, const std::string& owner, const std::string& table, const std::string& id_name,
                             const std::string& prefix) {
  std::int64_t id = id_param(ctx, id_name);
  if (own_row(ctx, table, id).is_null()) return fail(1, "无权操作该内容");
  const UploadedFile* file = nullptr;
  for (const auto& f : ctx.request.files)
    if (f.field.rfind(prefix, 0) == 0) file = &f;
  if (!file) return fail(1, "请选择要上传的图片");
  auto outcome = store_uploaded_image(ctx.service, *file);
  if (!outcome.ok) return fail(1, outcome.error);
  ctx.service.store().exec("INSERT INTO feedback_images (owner, owner_id, image) VALUES (?, ?, ?)",
                           {owner, id, outcome.path});
  return ok({{"image_url", image_address(ctx.service, outcome.path)}});
}

json like(Context& ctx, const std::string& kind, const std::string& table, const std::string& id_name) {
  std::int64_t id = id_param(ctx, id_name);
  if (ctx.service.store().row("SELECT id FROM " + table + " WHERE id = ?", {id}).is_null())
    return fail(1, "内容不存在");
  // A like is kept once and never taken back.
  ctx.service.store().exec(
      "INSERT OR IGNORE INTO discussion_likes (kind, item_id, user_id, created_at) VALUES (?, ?, ?, ?)",
      {kind, id, ctx.caller.user_id, ctx.now()});
  return ok();
}

// ---- comments ---------------------------------------------------------------

json comments_more_list(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t page = ctx.page();
  auto& store = ctx.service.store();
  std::int64_t total = int_of(store.row("SELECT COUNT(*) AS n FROM user_comments WHERE question_id = ?", {qid}), "n");
  json rows = store.rows(comment_select("c.question_id = ? ORDER BY c.created_at DESC, c.id DESC LIMIT ? OFFSET ?"),
                         {ctx.caller.user_id, qid, kCommentsPerPage, (page - 1) * kCommentsPerPage});
  json list = json::array();
  for (const auto& r : rows) list.push_back(comment_record(ctx, r));
  return ok({{"users_comments", list},
             {"page", page},
             {"current_page", page},
             {"total_page", std::max<std::int64_t>(1, (total + kCommentsPerPage - 1) / kCommentsPerPage)},
             {"total_entries", total}});
}

std::int64_t insert_comment(Context& ctx, std::int64_t qid, const std::string& text, std::int64_t refer_type) {
  ctx.service.store().exec(
      "INSERT INTO user_comments (user_id, question_id, describe, refer_type, created_at) VALUES (?, ?, ?, ?, ?)",
      {ctx.caller.user_id, qid, text, refer_type, ctx.now()});
  return ctx.service.store().last_insert_id();
}

json create_comment(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入内容");
  std::int64_t id = insert_comment(ctx, qid, text, 0);
  return ok({{"users_comment", one_comment(ctx, id)}, {"error_reason", "评论已发布"}});
}

json delete_comment(Context& ctx) {
  std::int64_t id = id_param(ctx, "comment_id");
  if (own_row(ctx, "user_comments", id).is_null()) return fail(1, "只能删除自己的评论");
  ctx.service.store().transaction([&] {
    auto& st = ctx.service.store();
    st.exec("DELETE FROM discussion_likes WHERE kind = 'reply' AND item_id IN "
            "(SELECT id FROM comment_replies WHERE comment_id = ?)", {id});
    st.exec("DELETE FROM comment_replies WHERE comment_id = ?", {id});
    st.exec("DELETE FROM discussion_likes WHERE kind = 'comment' AND item_id = ?", {id});
    st.exec("UPDATE user_notes SET comment_id = 0 WHERE comment_id = ?", {id});
    st.exec("DELETE FROM user_comments WHERE id = ?", {id});
  });
  return ok({{"error_reason", "删除成功"}});
}

json report(Context& ctx) {
  std::string remark = clip_text(trimmed(ctx.text("remark")));
  std::string data = ctx.text("data");
  if (remark.empty()) return fail(1, "请输入举报内容");
  auto colon = data.find(':');
  std::string kind = colon == std::string::npos ? "" : data.substr(0, colon);
  std::int64_t id = colon == std::string::npos ? 0 : std::atoll(data.c_str() + colon + 1);
  std::string table = kind == "users_comment_id" ? "user_comments" : kind == "users_comment_reply_id" ? "comment_replies" : "";
  if (table.empty() || id <= 0 || ctx.service.store().row("SELECT id FROM " + table + " WHERE id = ?", {id}).is_null())
    return fail(1, "举报的内容不存在");
  ctx.service.store().exec("INSERT INTO comment_reports (user_id, data, type, remark, created_at) VALUES (?, ?, ?, ?, ?)",
                           {ctx.caller.user_id, data, ctx.text("type", "0"), remark, ctx.now()});
  return ok({{"error_reason", "提交成功"}});
}

// The pictures of a report name the reported item (`data`); they go to the
// caller's latest report of it.
json update_report(Context& ctx) {
  json row = ctx.service.store().row(
      "SELECT id FROM comment_reports WHERE user_id = ? AND data = ? ORDER BY id DESC LIMIT 1",
      {ctx.caller.user_id, ctx.text("data")});
  if (row.is_null()) return fail(1, "举报不存在");
  const UploadedFile* file = nullptr;
  for (const auto& f : ctx.request.files)
    if (f.field.rfind("report_image", 0) == 0) file = &f;
  if (!file) return fail(1, "请选择要上传的图片");
  auto outcome = store_uploaded_image(ctx.service, *file);
  if (!outcome.ok) return fail(1, outcome.error);
  ctx.service.store().exec("INSERT INTO feedback_images (owner, owner_id, image) VALUES ('report', ?, ?)",
                           {int_of(row, "id"), outcome.path});
  return ok();
}

// ---- replies ----------------------------------------------------------------

json replies_list(Context& ctx) {
  std::int64_t cid = id_param(ctx, "user_comment_id");
  std::int64_t page = ctx.page();
  auto& store = ctx.service.store();
  std::int64_t total = int_of(store.row("SELECT COUNT(*) AS n FROM comment_replies WHERE comment_id = ?", {cid}), "n");
  json rows = store.rows(reply_select("r.comment_id = ? ORDER BY r.id LIMIT ? OFFSET ?"),
                         {ctx.caller.user_id, cid, kRepliesPerPage, (page - 1) * kRepliesPerPage});
  json list = json::array();
  for (const auto& r : rows) list.push_back(reply_record(ctx, r));
  return ok({{"list", list},
             {"page", page},
             {"current_page", page},
             {"total_page", std::max<std::int64_t>(1, (total + kRepliesPerPage - 1) / kRepliesPerPage)},
             {"total_entries", total}});
}

json create_reply(Context& ctx) {
  std::int64_t cid = id_param(ctx, "user_comment_id");
  std::string text = clip_text(trimmed(ctx.text("content")));
  if (text.empty()) return fail(1, "请输入回复内容");
  auto& store = ctx.service.store();
  if (store.row("SELECT id FROM user_comments WHERE id = ?", {cid}).is_null()) return fail(1, "评论不存在");
  std::int64_t parent = ctx.integer("parent_user_comment_reply_id", 0);
  std::int64_t reply_user = ctx.integer("reply_user_id", 0);
  if (parent > 0) {
    json p = store.row("SELECT user_id FROM comment_replies WHERE id = ? AND comment_id = ?", {parent, cid});
    if (p.is_null()) return fail(1, "回复的内容不存在");
    if (reply_user <= 0) reply_user = int_of(p, "user_id");
  }
  store.exec("INSERT INTO comment_replies (comment_id, user_id, content, parent_reply_id, reply_user_id, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {cid, ctx.caller.user_id, text, std::max<std::int64_t>(parent, 0), std::max<std::int64_t>(reply_user, 0),
              ctx.now()});
  return ok({{"user_comment_reply", one_reply(ctx, store.last_insert_id())}, {"error_reason", "回复成功"}});
}

json delete_reply(Context& ctx) {
  std::int64_t id = id_param(ctx, "user_comment_reply_id");
  if (own_row(ctx, "comment_replies", id).is_null()) return fail(1, "只能删除自己的回复");
  ctx.service.store().transaction([&] {
    ctx.service.store().exec("DELETE FROM discussion_likes WHERE kind = 'reply' AND item_id = ?", {id});
    ctx.service.store().exec("DELETE FROM comment_replies WHERE id = ?", {id});
  });
  return ok({{"error_reason", "删除成功"}});
}

// ---- notes ------------------------------------------------------------------

json note_record(Context& ctx, const json& row) {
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

const char* kNoteSelect = "SELECT n.*, q.pure_explain FROM user_notes n JOIN questions q ON q.id = n.question_id WHERE ";

json one_note(Context& ctx, std::int64_t id) {
  json row = ctx.service.store().row(std::string(kNoteSelect) + "n.id = ?", {id});
  return row.is_null() ? json() : note_record(ctx, row);
}

// The caller's notes: of one question, or of all; `keyword` searches the
// text (bound as a LIKE pattern with its wildcards escaped).
json notes_list(Context& ctx) {
  std::int64_t qid = ctx.integer("chapter_question_id", 0);
  std::string keyword = trimmed(ctx.text("keyword"));
  std::string where = "n.user_id = ?";
  std::vector<SqlValue> args{ctx.caller.user_id};
  if (qid > 0) {
    where += " AND n.question_id = ?";
    args.emplace_back(qid);
  }
  if (!keyword.empty()) {
    where += " AND n.describe LIKE ? ESCAPE '\\'";
    args.emplace_back(contains_pattern(keyword));
  }
  json rows = ctx.service.store().rows(std::string(kNoteSelect) + where + " ORDER BY n.created_at DESC, n.id DESC", args);
  json list = json::array();
  for (const auto& r : rows) list.push_back(note_record(ctx, r));
  return paged(list, ctx.page(), kNotesPerPage, "user_notes");
}

json create_note(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入笔记内容");
  std::int64_t refer = ctx.integer("refer_type", 0);
  if (refer != 0 && refer != 1 && refer != 3) throw ParamError("参数 refer_type 格式错误");
  std::int64_t recite = refer == 3 ? ctx.integer("recite_book_point_id", 0) : 0;
  bool publish = ctx.integer("synchronous_comment", 0) == 1;
  std::int64_t note = 0, comment = 0;
  ctx.service.store().transaction([&] {
    if (publish) comment = insert_comment(ctx, qid, text, refer);
    ctx.service.store().exec(
        "INSERT INTO user_notes (user_id, question_id, describe, refer_type, recite_book_point_id, comment_id, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {ctx.caller.user_id, qid, text, refer, recite, comment, ctx.now(), ctx.now()});
    note = ctx.service.store().last_insert_id();
  });
  json out = ok({{"user_note", one_note(ctx, note)}, {"error_reason", "笔记已保存"}});
  if (comment > 0) out["user_comment"] = one_comment(ctx, comment);
  return out;
}

json update_note(Context& ctx) {
  std::int64_t id = id_param(ctx, "note_id");
  if (own_row(ctx, "user_notes", id).is_null()) return fail(1, "只能修改自己的笔记");
  std::string text = clip_text(trimmed(ctx.text("describe")));
  if (text.empty()) return fail(1, "请输入笔记内容");
  if (ctx.integer("del_image", 0) == 1)
    ctx.service.store().exec("UPDATE user_notes SET describe = ?, image = '', updated_at = ? WHERE id = ?",
                             {text, ctx.now(), id});
  else
    ctx.service.store().exec("UPDATE user_notes SET describe = ?, updated_at = ? WHERE id = ?", {text, ctx.now(), id});
  return ok({{"error_reason", "笔记已更新"}});
}

json note_image(Context& ctx) {
  json answer = attach_picture(ctx, "user_notes", "user_note_id", "user_note_image");
  if (answer.value("error_code", 1) != 0) return answer;
  // The comment published with the note shows the same picture.
  std::int64_t comment = ctx.integer("user_comment_id", 0);
  if (comment > 0)
    ctx.service.store().exec(
        "UPDATE user_comments SET image = (SELECT image FROM user_notes WHERE id = ?) WHERE id = ? AND user_id = ?",
        {ctx.integer("user_note_id", 0), comment, ctx.caller.user_id});
  return answer;
}

json delete_note(Context& ctx) {
  std::int64_t id = id_param(ctx, "note_id");
  if (own_row(ctx, "user_notes", id).is_null()) return fail(1, "只能删除自己的笔记");
  ctx.service.store().exec("DELETE FROM user_notes WHERE id = ?", {id});
  return ok({{"error_reason", "删除成功"}});
}

// ---- feedback ---------------------------------------------------------------

json correction_list(Context& ctx) {
  std::int64_t type = ctx.integer("error_type", 1);
  json kinds = json::array();
  // Kinds are offered for the question and the analysis; key points and
  // mnemonics take the client's default kind.
  if (type == 1) {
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
  std::int64_t error_type = point > 0 ? 3 : recite > 0 ? 4 : (type == 0 || (type >= 11 && type < 20)) ? 2 : 1;
  ctx.service.store().exec(
      "INSERT INTO corrections (user_id, question_id, error_type, type, remark, chapter_point_id, recite_book_point_id, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {ctx.caller.user_id, qid, error_type, type, remark, point, recite, ctx.now()});
  json messages = json::array({"感谢您的反馈，我们会尽快核实。", "核实后的结果会通过消息通知您。"});
  return ok({{"correction_question_id", ctx.service.store().last_insert_id()}, {"message", messages}});
}

json score(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t stars = ctx.integer("raring", 0);
  if (stars < 1 || stars > 5) return fail(1, "请选择评分");
  std::string remark = clip_text(trimmed(ctx.text("remark")));
  if (stars < 5 && remark.empty()) return fail(1, "请输入内容");
  ctx.service.store().exec(
      "INSERT INTO scoring_records (user_id, question_id, raring, remark, recite_book_point_id, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {ctx.caller.user_id, qid, stars, remark, ctx.integer("recite_book_point_id", 0), ctx.now()});
  return ok({{"question_scoring_record_id", ctx.service.store().last_insert_id()}, {"error_reason", "感谢您的评分"}});
}

json useful_reporting(Context& ctx) {
  std::int64_t qid = question_param(ctx);
  std::int64_t point = ctx.integer("chapter_point_id", 0), recite = ctx.integer("recite_book_point_id", 0);
  std::string subject = point > 0 ? "point" : recite > 0 ? "mnemonic" : "explain";
  ctx.service.store().exec(
      "INSERT INTO useful_reports (user_id, question_id, subject, subject_id, created_at) VALUES (?, ?, ?, ?, ?)",
      {ctx.caller.user_id, qid, subject, point > 0 ? point : recite, ctx.now()});
  return ok({{"error_reason", "感谢您的认可"}});
}

// Key points of a question: the first from its own key-point text (can be
// kept), the second a general one (cannot: e_book_point_id 0).
json key_points(Context& ctx) {
  std::int64_t qid = ctx.integer("chapter_question_ids", 0);
  json row = ctx.service.store().row(
      "SELECT q.id, q.chapter_point_content, q.chapter_point_demand, COALESCE(ch.name, '') AS chapter "
      "FROM questions q LEFT JOIN chapters ch ON ch.id = q.chapter_id WHERE q.id = ?",
      {qid});
  if (row.is_null()) return ok({{"url", ""}, {"e_book_points", json::array()}});
  auto kept = [&](std::int64_t point) {
    return ctx.service.store()
               .row("SELECT 1 AS k FROM collect_chapter_points WHERE user_id = ? AND chapter_point_id = ?",
                    {ctx.caller.user_id, point})
               .is_null()
               ? 0
               : 1;
  };
  std::string chapter = text_of(row, "chapter");
  std::int64_t first = qid * 10 + 1, second = qid * 10 + 2;
  json points = json::array(
      {{{"id", first},
        {"name", chapter.empty() ? "本题考点" : chapter + "考点"},
        {"demand", int_of(row, "chapter_point_demand")},
        {"demand_content", "掌握"},
        {"years_content", "近5年考过3次"},
        {"content", text_of(row, "chapter_point_content")},
        {"source", "考试大纲"},
        {"e_book_point_id", first},
        {"is_collect", kept(first)}},
       {{"id", second},
        {"name", "相关知识"},
        {"demand", 2},
        {"demand_content", "熟悉"},
        {"years_content", ""},
        {"content", "<p>与本题相关的基础知识，理解即可。</p>"},
        {"source", ""},
        {"e_book_point_id", 0},
        {"is_collect", 0}}});
  // No after-reading page in the stand-in: an empty address hides its button.
  return ok({{"url", ""}, {"e_book_points", points}});
}

// Keeps a key point, or lets it go when it is kept already.
json collect_point(Context& ctx) {
  std::int64_t point = ctx.integer("chapter_point_id", 0), book = ctx.integer("e_book_point_id", 0);
  if (point <= 0 && book <= 0) return fail(1, "无法收藏该考点");
  if (point <= 0) point = book;
  auto& st = ctx.service.store();
  bool was = !st.row("SELECT 1 AS k FROM collect_chapter_points WHERE user_id = ? AND chapter_point_id = ?",
                     {ctx.caller.user_id, point})
                  .is_null();
  if (was)
    st.exec("DELETE FROM collect_chapter_points WHERE user_id = ? AND chapter_point_id = ?", {ctx.caller.user_id, point});
  else
    st.exec("INSERT INTO collect_chapter_points (user_id, chapter_point_id, e_book_point_id) VALUES (?, ?, ?)",
            {ctx.caller.user_id, point, book});
  return ok({{"is_collect", was ? 0 : 1}, {"error_reason", was ? "取消收藏成功" : "收藏成功"}});
}

}  // namespace

json quoted_passage(std::int64_t refer_type, const std::string& explain) {
  if (refer_type == 1) return {{"content", explain}, {"image_url", ""}};
  if (refer_type == 3) return {{"content", "口诀速记 先看题干关键词，再排除绝对化表述。"}, {"image_url", ""}};
  return nullptr;
}

void register_discussion_endpoints(Service& service) {
  prepare_discussion_store(service.store());
  auto add = [&](const std::string& endpoint, Handler handler) {
    service.add({Family::Api}, endpoint, {std::move(handler), Access::SignedIn});
  };
  add("user_comments/more_list", comments_more_list);
  add("user_comments/create_comment", create_comment);
  add("user_comments/update_image",
      [](Context& ctx) { return attach_picture(ctx, "user_comments", "user_comment_id", "user_comment_image"); });
  add("user_comments/like_comment", [](Context& ctx) { return like(ctx, "comment", "user_comments", "comment_id"); });
  add("user_comments/delete_comment", delete_comment);
  add("user_comments/report", report);
  add("user_comments/update_report", update_report);
  add("user_comment_replies/list", replies_list);
  add("user_comment_replies/create", create_reply);
  add("user_comment_replies/update_image", [](Context& ctx) {
    return attach_picture(ctx, "comment_replies", "user_comment_reply_id", "user_comment_reply_image");
  });
  add("user_comment_replies/like_user_comment_reply",
      [](Context& ctx) { return like(ctx, "reply", "comment_replies", "user_comment_reply_id"); });
  add("user_comment_replies/delete", delete_reply);
  add("user_notes/list", notes_list);
  add("user_notes/create_note_v2", create_note);
  add("user_notes/update_note", update_note);
  add("user_notes/update_image", note_image);
  add("user_notes/delete_note", delete_note);
  add("chapter_questions/correction_list", correction_list);
  add("chapter_questions/correction", correction);
  add("chapter_questions/update_correction", [](Context& ctx) {
    return attach_feedback_picture(ctx, "correction", "corrections", "correction_question_id", "correction_image");
  });
  add("question_scoring_records/score", score);
  add("question_scoring_records/update_score", [](Context& ctx) {
    return attach_feedback_picture(ctx, "score", "scoring_records", "question_scoring_record_id", "correction_image");
  });
  add("chapter_questions/useful_reporting", useful_reporting);
  add("chapter_points/detail_list", key_points);
  add("collect_chapter_points/collect", collect_point);
}

}  // namespace kavio::service
