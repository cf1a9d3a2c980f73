#include "store_library.h"

namespace kavio::service::library_store {

using nlohmann::json;

namespace {

// Where a collection's questions live (fixed names) and where its practice
// keeps its answers (user_answers.scope).
struct Source {
  const char* table;
  const char* scope;
};

Source source_of(Collection c) {
  switch (c) {
    case Collection::Favourites: return {"user_collects", "collect"};
    case Collection::Wrong: return {"user_wrongs", "wrong"};
    case Collection::Noted: break;
  }
  // Noted questions: one entry per question, dated by its first note.
  return {"(SELECT user_id, question_id, MIN(created_at) AS created_at FROM user_notes GROUP BY user_id, question_id)",
          "notes"};
}

// The collection's questions of the examination joined with their course;
// the WHERE clause narrows them to one filter.
const char* kItems =
    "FROM %TABLE% s JOIN questions q ON q.id = s.question_id "
    "LEFT JOIN chapters ch ON ch.id = q.chapter_id LEFT JOIN papers p ON p.id = q.paper_id "
    "JOIN courses c ON c.id = COALESCE(ch.course_id, p.course_id) "
    "WHERE s.user_id = ?1 AND c.examination_id = ?2 AND (?3 = '' OR c.kind = ?3) "
    "AND (?4 = 0 OR c.id = ?4) AND (?5 = 0 OR q.chapter_id = ?5) AND (?6 = 0 OR q.paper_id = ?6) "
    "AND (?7 = 0 OR service_day(s.created_at) = ?7)";

std::string items_sql(Collection c, const std::string& select, const std::string& tail = "") {
  std::string sql = std::string("SELECT ") + select + " " + kItems + tail;
  sql.replace(sql.find("%TABLE%"), 7, source_of(c).table);
  return sql;
}

std::vector<SqlValue> items_args(const Filter& f) {
  return {f.user_id, f.examination_id, f.course_kind, f.course, f.chapter, f.paper, f.day};
}

const char* kDone =
    "COALESCE(SUM(EXISTS (SELECT 1 FROM user_answers a WHERE a.user_id = ?1 AND a.scope = ?8 "
    "AND a.question_id = q.id)), 0) AS done, COUNT(*) AS total";

// ---- own lists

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

struct OwnSql {
  std::string select, from;
  const char* learner;  // the column naming the learner
  const char* when;     // the moment that dates an item
  const char* text;     // the searched text
  const char* order;
};

const OwnSql& own_sql(OwnList list) {
  static const OwnSql comments{
      std::string("c.*, ") + kQuestionColumns + ", " + nickname_of("c.user_id") + " AS nickname",
      std::string("FROM user_comments c") + kQuestionJoins,
      "c.user_id",
      "c.created_at",
      "c.describe",
      "c.created_at DESC, c.id DESC"};
  static const OwnSql likes{comments.select,
                            "FROM discussion_likes k JOIN user_comments c ON k.kind = 'comment' AND c.id = k.item_id" +
                                std::string(kQuestionJoins),
                            "k.user_id",
                            "k.created_at",
                            "c.describe",
                            "k.created_at DESC, c.id DESC"};
  // The text replied to: the parent reply's, else the comment's; its author likewise.
  static const OwnSql replies{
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
      "r.created_at DESC, r.id DESC"};
  return list == OwnList::Comments ? comments : list == OwnList::Likes ? likes : replies;
}

// ?1 the learner, ?2 the service day (0: every day), ?3 the LIKE pattern.
std::string own_where(const OwnSql& sql) {
  return std::string(" WHERE ") + sql.learner + " = ?1 AND (?2 = 0 OR service_day(" + sql.when + ") = ?2) AND " +
         sql.text + " LIKE ?3 ESCAPE '\\'";
}

}  // namespace

Counts counts(Store& store, Collection collection, const Filter& filter) {
  auto args = items_args(filter);
  args.emplace_back(std::string(source_of(collection).scope));
  json r = store.row(items_sql(collection, kDone), args);
  return {int_of(r, "done"), int_of(r, "total")};
}

json courses(Store& store, Collection collection, const Filter& filter) {
  return store.rows(
      items_sql(collection, "c.id, c.name, c.kind", " GROUP BY c.id ORDER BY c.kind = 'old_exam', c.sort, c.id"),
      items_args(filter));
}

std::optional<std::string> chapter_name(Store& store, std::int64_t chapter_id) {
  json r = store.row("SELECT name FROM chapters WHERE id = ?", {chapter_id});
  if (r.is_null()) return std::nullopt;
  return text_of(r, "name");
}

std::optional<std::string> paper_name(Store& store, std::int64_t paper_id) {
  json r = store.row("SELECT name FROM papers WHERE id = ?", {paper_id});
  if (r.is_null()) return std::nullopt;
  return text_of(r, "name");
}

json examination_notes(Store& store, std::int64_t user_id, std::int64_t examination_id, std::int64_t course,
                       std::int64_t day, const std::string& pattern) {
  return store.rows(
      "SELECT n.id, n.describe, n.image, n.created_at, q.id AS qid, q.title, q.chapter_id, q.paper_id, q.position, "
      "c.id AS course_id FROM user_notes n JOIN questions q ON q.id = n.question_id "
      "LEFT JOIN chapters ch ON ch.id = q.chapter_id LEFT JOIN papers p ON p.id = q.paper_id "
      "JOIN courses c ON c.id = COALESCE(ch.course_id, p.course_id) "
      "WHERE n.user_id = ? AND c.examination_id = ? AND (? = 0 OR c.id = ?) "
      "AND (? = 0 OR service_day(n.created_at) = ?) AND n.describe LIKE ? ESCAPE '\\' "
      "ORDER BY n.created_at DESC, n.id DESC",
      {user_id, examination_id, course, course, day, day, pattern});
}

std::int64_t place_of_question(Store& store, bool in_paper, std::int64_t owner_id, std::int64_t position,
                               std::int64_t question_id) {
  const char* sql = in_paper ? "SELECT COUNT(*) AS n FROM questions WHERE paper_id = ? "
                               "AND (position < ? OR (position = ? AND id <= ?))"
                             : "SELECT COUNT(*) AS n FROM questions WHERE chapter_id = ? "
                               "AND (position < ? OR (position = ? AND id <= ?))";
  return int_of(store.row(sql, {owner_id, position, position, question_id}), "n");
}

std::int64_t own_count(Store& store, OwnList list, std::int64_t user_id, std::int64_t day) {
  const OwnSql& sql = own_sql(list);
  return int_of(store.row("SELECT COUNT(*) AS n " + sql.from + own_where(sql), {user_id, day, std::string("%")}), "n");
}

json own_items(Store& store, OwnList list, std::int64_t user_id, std::int64_t day, const std::string& pattern) {
  const OwnSql& sql = own_sql(list);
  return store.rows("SELECT " + sql.select + " " + sql.from + own_where(sql) + " ORDER BY " + sql.order,
                    {user_id, day, pattern});
}

}  // namespace kavio::service::library_store
