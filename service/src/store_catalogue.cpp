/*
 * Reads and updates the catalogue tables through Store, mostly with one bound query per function.
 * Lists go back as the JSON rows the query produced, while yes-or-no checks test whether row()
 * came back null. Progress figures share one SELECT that the callers complete with their own WHERE
 * clause. Chapter trees are walked by recursive queries over parent_id, which must hold no cycle,
 * because UNION ALL would keep producing rows. No state is held here; only the replacement of
 * daily courses needs a transaction.
 */
#include "store_catalogue.h"

namespace kavio::service::catalogue_store {

using nlohmann::json;

namespace {

// An aggregate without GROUP BY yields one row even when nothing matches, so an empty chapter or
// paper reads as 0, 0, 0.
Progress progress_of(const json& row) { return {int_of(row, "total"), int_of(row, "done"), int_of(row, "right_num")}; }

// The scope and user tests sit in the ON clause, not in WHERE, so unanswered questions stay in the
// join with a NULL answer: they count in total but not in done. With 5 questions, 3 answered and 2
// of those right, the figures are 5, 3, 2. The counts rely on at most one such answer per question
// and learner. The first placeholder is the user id, and callers append their WHERE clause.
const char* kProgressColumns =
    "SELECT COUNT(q.id) AS total, COUNT(a.question_id) AS done, COALESCE(SUM(a.is_right), 0) AS right_num "
    "FROM questions q LEFT JOIN user_answers a ON a.question_id = q.id AND a.scope = 'home' AND a.user_id = ? ";

}  // namespace

// The chapter id is bound before the user id because the recursive part stands in front of the
// shared SELECT. Collecting ids first and testing with IN counts the questions of the chapter and
// of its descendants at any depth.
Progress chapter_progress(Store& store, std::int64_t uid, std::int64_t chapter_id) {
  return progress_of(store.row(std::string("WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT c.id FROM chapters c "
                                           "JOIN sub ON c.parent_id = sub.id) ") +
                                   kProgressColumns + "WHERE q.chapter_id IN (SELECT id FROM sub)",
                               {chapter_id, uid}));
}

// A question can belong to the course through its chapter or through its paper. The two ways are
// joined by OR in one scan, so a question reached by both is still counted once. The course id is
// therefore bound twice.
Progress course_progress(Store& store, std::int64_t uid, std::int64_t course_id) {
  return progress_of(store.row(std::string(kProgressColumns) +
                                   "WHERE q.chapter_id IN (SELECT id FROM chapters WHERE course_id = ?) "
                                   "OR q.paper_id IN (SELECT id FROM papers WHERE course_id = ?)",
                               {uid, course_id, course_id}));
}

Progress paper_progress(Store& store, std::int64_t uid, std::int64_t paper_id) {
  return progress_of(store.row(std::string(kProgressColumns) + "WHERE q.paper_id = ?", {uid, paper_id}));
}

// Ownership means holding at least one product tied to the examination. User ids of 0 or below
// answer false without a query.
bool owns_examination(Store& store, std::int64_t uid, std::int64_t exam) {
  if (uid <= 0) return false;
  return !store
              .row(
                  "SELECT 1 AS x FROM user_products up JOIN products p ON p.id = up.product_id "
                  "WHERE up.user_id = ? AND p.examination_id = ?",
                  {uid, exam})
              .is_null();
}

json examination(Store& store, std::int64_t id) {
  return store.row("SELECT id, name FROM examinations WHERE id = ?", {id});
}

bool examination_exists(Store& store, std::int64_t id) { return !examination(store, id).is_null(); }

// The lowest sort wins and the lower id breaks ties; with an empty table the null row turns into 0
// through int_of.
std::int64_t first_examination(Store& store) {
  return int_of(store.row("SELECT id FROM examinations ORDER BY sort, id LIMIT 1"), "id");
}

json user_examinations(Store& store, std::int64_t user_id) {
  return store.rows(
      "SELECT e.id, e.name FROM user_examinations ue JOIN examinations e "
      "ON e.id = ue.examination_id WHERE ue.user_id = ? ORDER BY e.sort, e.id",
      {user_id});
}

// A parent_id of 0 marks the top level; category_groups reads the level below from the same table.
json top_categories(Store& store) {
  return store.rows("SELECT id, name FROM categories WHERE parent_id = 0 ORDER BY sort, id");
}

json category_groups(Store& store, std::int64_t category_id) {
  return store.rows("SELECT id, name, sort FROM categories WHERE parent_id = ? ORDER BY sort, id", {category_id});
}

// A group_id of 0 marks an examination that hangs directly under its category. Those with a group
// come from group_examinations instead.
json ungrouped_examinations(Store& store, std::int64_t category_id) {
  return store.rows("SELECT id, name, sort FROM examinations WHERE category_id = ? AND group_id = 0 ORDER BY sort, id",
                    {category_id});
}

json group_examinations(Store& store, std::int64_t group_id) {
  return store.rows("SELECT id, name FROM examinations WHERE group_id = ? ORDER BY sort, id", {group_id});
}

// The surrounding percent signs make this a substring search. Binding does not neutralise LIKE
// wildcards, so a caller that wants a literal % or _ must put a backslash before it: 100\% finds
// names holding 100%.
json examinations_like(Store& store, const std::string& pattern) {
  return store.rows("SELECT id, name FROM examinations WHERE name LIKE '%' || ? || '%' ESCAPE '\\' ORDER BY sort, id",
                    {pattern});
}

json courses(Store& store, std::int64_t examination_id) {
  return store.rows("SELECT * FROM courses WHERE examination_id = ? ORDER BY sort, id", {examination_id});
}

json courses_of_kind(Store& store, std::int64_t examination_id, const std::string& kind) {
  return store.rows("SELECT id, name FROM courses WHERE examination_id = ? AND kind = ? ORDER BY sort, id",
                    {examination_id, kind});
}

// Both id and kind must match, so an existing course of another kind gives null, just like an
// unknown id.
json course(Store& store, std::int64_t id, const std::string& kind) {
  return store.row("SELECT * FROM courses WHERE id = ? AND kind = ?", {id, kind});
}

json chapters(Store& store, std::int64_t course_id, std::int64_t parent_id) {
  return store.rows("SELECT * FROM chapters WHERE course_id = ? AND parent_id = ? ORDER BY sort, id",
                    {course_id, parent_id});
}

bool chapter_in_course(Store& store, std::int64_t chapter_id, std::int64_t course_id) {
  return !store.row("SELECT id FROM chapters WHERE id = ? AND course_id = ?", {chapter_id, course_id}).is_null();
}

bool has_sub_chapters(Store& store, std::int64_t chapter_id) {
  return !store.row("SELECT id FROM chapters WHERE parent_id = ? LIMIT 1", {chapter_id}).is_null();
}

json papers(Store& store, std::int64_t course_id) {
  return store.rows("SELECT * FROM papers WHERE course_id = ? ORDER BY sort, id", {course_id});
}

json chapter(Store& store, std::int64_t id) {
  return store.row("SELECT id, name, course_id FROM chapters WHERE id = ?", {id});
}

json paper(Store& store, std::int64_t id) {
  return store.row("SELECT id, name, course_id FROM papers WHERE id = ?", {id});
}

// Builds a sort key for each chapter by appending its zero-padded sort and id to its parent's key.
// A root with sort 2 and id 15 gets 0000000200000015, and a child with sort 1 and id 20 appends
// 0000000100000020. A parent's key is a prefix of its children's, so its own questions come first,
// then each sub-chapter's whole subtree. The padding makes text order agree with number order,
// which holds for non-negative values of up to eight digits.
std::vector<std::int64_t> chapter_question_ids(Store& store, std::int64_t chapter_id) {
  return ids_of(
      store.rows("WITH RECURSIVE sub(id, path) AS (SELECT id, printf('%08d%08d', sort, id) FROM chapters WHERE id = ? "
                 "UNION ALL SELECT c.id, sub.path || printf('%08d%08d', c.sort, c.id) FROM chapters c JOIN sub ON "
                 "c.parent_id = sub.id) "
                 "SELECT q.id FROM questions q JOIN sub ON q.chapter_id = sub.id ORDER BY sub.path, q.position, q.id",
                 {chapter_id}));
}

std::vector<std::int64_t> paper_question_ids(Store& store, std::int64_t paper_id) {
  return ids_of(store.rows("SELECT id FROM questions WHERE paper_id = ? ORDER BY position, id", {paper_id}));
}

// The walk starts from the given root id without looking it up, so equal ids give true even if no
// such chapter exists.
bool chapter_within(Store& store, std::int64_t root_id, std::int64_t chapter_id) {
  return !store
              .row(
                  "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT c.id FROM chapters c JOIN sub "
                  "ON c.parent_id = sub.id) SELECT id FROM sub WHERE id = ?",
                  {root_id, chapter_id})
              .is_null();
}

// The presence of a row is the flag itself; its contents are not read.
bool paper_course_without_exam(Store& store, std::int64_t course_id) {
  return !store.row("SELECT course_id FROM paper_courses_without_exam WHERE course_id = ?", {course_id}).is_null();
}

// MAX over no attempts is NULL, which COALESCE turns into 0, so count tells an untried paper from
// a best score of 0.
Attempts paper_attempts(Store& store, std::int64_t user_id, std::int64_t paper_id) {
  json r = store.row(
      "SELECT COUNT(*) AS count, COALESCE(MAX(score), 0) AS best FROM exam_attempts "
      "WHERE user_id = ? AND paper_id = ?",
      {user_id, paper_id});
  return {int_of(r, "count"), int_of(r, "best")};
}

json collected_chapters(Store& store, std::int64_t user_id, std::int64_t type, std::int64_t course_id) {
  // A fixed source per type; nothing of the request becomes SQL.
  std::string source;
  // Each source has exactly one placeholder for the user id, which keeps the three bound values in
  // step with the query. The last one keeps it too, though WHERE 0 makes it yield no rows.
  if (type == 1)
    source = "SELECT question_id FROM user_collects WHERE user_id = ?";
  else if (type == 2)
    source = "SELECT question_id FROM user_wrongs WHERE user_id = ?";
  else
    source = "SELECT question_id FROM user_answers WHERE 0 AND user_id = ?";  // notes arrive with the notes feature
  // Joining on chapters leaves out questions that have no chapter. A course_id of 0 makes the
  // first half of the OR true and so lifts the course filter; it is bound twice for that reason.
  return store.rows(
      "SELECT ch.id, ch.name, ch.course_id, COUNT(q.id) AS num FROM questions q JOIN chapters ch ON ch.id = "
      "q.chapter_id "
      "WHERE q.id IN (" +
          source + ") AND (? = 0 OR ch.course_id = ?) GROUP BY ch.id ORDER BY ch.course_id, ch.sort, ch.id",
      {user_id, course_id, course_id});
}

// Entries stored under examination 0 are the common ones. Ordering by kind first keeps entries of
// one kind together, whichever examination they belong to.
json home_entries(Store& store, std::int64_t examination_id) {
  return store.rows("SELECT * FROM home_entries WHERE examination_id IN (0, ?) ORDER BY kind, sort, id",
                    {examination_id});
}

json first_product(Store& store, std::int64_t examination_id) {
  return store.row("SELECT * FROM products WHERE examination_id = ? ORDER BY id LIMIT 1", {examination_id});
}

json product(Store& store, std::int64_t id) { return store.row("SELECT * FROM products WHERE id = ?", {id}); }

json app_version(Store& store, const std::string& pf) {
  return store.row("SELECT * FROM app_versions WHERE pf = ?", {pf});
}

// The count is a subquery per course, so a daily course without questions still appears, with 0.
// Questions attached only to a paper are not counted, as the join goes through chapters.
json daily_course_list(Store& store, std::int64_t examination_id) {
  return store.rows(
      "SELECT c.id, c.name, (SELECT COUNT(*) FROM questions q JOIN chapters ch ON ch.id = q.chapter_id "
      "WHERE ch.course_id = c.id) AS question_num FROM courses c WHERE c.examination_id = ? AND c.daily = 1 "
      "ORDER BY c.sort, c.id",
      {examination_id});
}

std::set<std::int64_t> chosen_daily_courses(Store& store, const std::string& owner) {
  std::set<std::int64_t> chosen;
  for (const auto& r : store.rows("SELECT course_id FROM daily_courses WHERE owner = ?", {owner}))
    chosen.insert(int_of(r, "course_id"));
  return chosen;
}

// Clears only the offered courses, so choices outside that set survive. With 1, 2 and 9 stored, 1,
// 2 and 3 offered and 2 and 3 chosen, the owner ends with 2, 3 and 9. The chosen ids are not
// compared with the offered ones here. The transaction keeps a failure midway from losing the
// earlier choice.
void choose_daily_courses(Store& store, const std::string& owner, const std::set<std::int64_t>& offered,
                          const std::vector<std::int64_t>& chosen) {
  store.transaction([&] {
    for (std::int64_t id : offered)
      store.exec("DELETE FROM daily_courses WHERE owner = ? AND course_id = ?", {owner, id});
    for (std::int64_t id : chosen)
      store.exec("INSERT OR IGNORE INTO daily_courses (owner, course_id) VALUES (?, ?)", {owner, id});
  });
}

// Updates an existing row only; for a pf without one nothing changes and no error is raised.
void set_min_supported_version(Store& store, const std::string& pf, std::int64_t version_code) {
  store.exec("UPDATE app_versions SET min_support_version_code = ? WHERE pf = ?", {version_code, pf});
}

}  // namespace kavio::service::catalogue_store
