/*
 * Lists and counts the questions a learner has collected as favourites, got wrong or written notes
 * on. The three collections share one query text: source_of names the table to put into it,
 * items_args binds the filter, and each caller supplies its own select list and ending. Separate
 * queries give the learner's notes themselves, the names of chapters and papers, and a question's
 * place within its owner.
 */
#include "store_library.h"

namespace kavio::service::library_store {

using nlohmann::json;

namespace {

// Where a collection's questions live (fixed names) and where its practice
// keeps its answers (user_answers.scope).
struct Source {
  // Stands after FROM and gets the alias s, so it may be a subquery in brackets as long as it
  // yields user_id, question_id and created_at.
  const char* table;
  const char* scope;
};

Source source_of(Collection c) {
  // Noted leaves the switch for the return below. Grouping there keeps a question with three notes
  // from being counted three times.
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
  // The first %TABLE% in the whole text is replaced, so `select` must not contain that marker.
  // `tail` lands after the WHERE clause and can hold GROUP BY or ORDER BY.
  std::string sql = std::string("SELECT ") + select + " " + kItems + tail;
  sql.replace(sql.find("%TABLE%"), 7, source_of(c).table);
  return sql;
}

std::vector<SqlValue> items_args(const Filter& f) {
  // The order is fixed by ?1 to ?7 in kItems. A 0, or an empty course_kind, switches its condition
  // off.
  return {f.user_id, f.examination_id, f.course_kind, f.course, f.chapter, f.paper, f.day};
}

// EXISTS yields 1 or 0, so the SUM counts answered questions: five collected with two answered
// give done 2, total 5. SUM over no rows is NULL, which COALESCE turns into 0.
const char* kDone =
    "COALESCE(SUM(EXISTS (SELECT 1 FROM user_answers a WHERE a.user_id = ?1 AND a.scope = ?8 "
    "AND a.question_id = q.id)), 0) AS done, COUNT(*) AS total";

}  // namespace

Counts counts(Store& store, Collection collection, const Filter& filter) {
  auto args = items_args(filter);
  // Becomes ?8, which only kDone uses, so it has to follow the seven filter values.
  args.emplace_back(std::string(source_of(collection).scope));
  json r = store.row(items_sql(collection, kDone), args);
  return {int_of(r, "done"), int_of(r, "total")};
}

json courses(Store& store, Collection collection, const Filter& filter) {
  // GROUP BY folds the collected questions into one row per course. The comparison in ORDER BY is
  // 0 or 1, which puts old_exam courses last.
  return store.rows(
      items_sql(collection, "c.id, c.name, c.kind", " GROUP BY c.id ORDER BY c.kind = 'old_exam', c.sort, c.id"),
      items_args(filter));
}

std::optional<std::string> chapter_name(Store& store, std::int64_t chapter_id) {
  json r = store.row("SELECT name FROM chapters WHERE id = ?", {chapter_id});
  // Tells an unknown chapter apart from one whose name is empty.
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
  // Lists each note, not each question, so a question with two notes appears twice. Plain ? marks
  // cannot share a value, hence course and day are passed twice.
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
  // Counts the questions up to and including this one, so places start at 1. With ids 5 and 9 at
  // position 1 and id 7 at position 2, question 9 is at place 2 and question 7 at place 3.
  // `position` must be the question's own stored position, and the order must match position, then
  // id, in the listings.
  const char* sql = in_paper ? "SELECT COUNT(*) AS n FROM questions WHERE paper_id = ? "
                               "AND (position < ? OR (position = ? AND id <= ?))"
                             : "SELECT COUNT(*) AS n FROM questions WHERE chapter_id = ? "
                               "AND (position < ? OR (position = ? AND id <= ?))";
  return int_of(store.row(sql, {owner_id, position, position, question_id}), "n");
}

}  // namespace kavio::service::library_store
