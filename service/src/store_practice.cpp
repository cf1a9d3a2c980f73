/*
 * Practice data goes straight from SQL to JSON rows or plain ids here, with no state kept outside
 * the database. Answers and positions are keyed by user and scope, so one learner can hold
 * separate progress in several sequences, and saving again overwrites the earlier row. Favourites,
 * the signing secret and daily sets work the other way: the first row written stays, and later
 * inserts are ignored. Values travel as bound parameters; the SQL text itself varies only in a
 * table name picked from two constants and in a run of question marks.
 */
#include "store_practice.h"

namespace kavio::service::practice_store {

using nlohmann::json;

json question(Store& store, std::int64_t id) { return store.row("SELECT * FROM questions WHERE id = ?", {id}); }

bool question_exists(Store& store, std::int64_t id) {
  // Reads just the id, so a missing question shows up as a null row without loading its other
  // columns.
  return !store.row("SELECT id FROM questions WHERE id = ?", {id}).is_null();
}

// Builds one placeholder per id and binds the ids after the user. For ids 5 and 9, marks is "?,?"
// and args is user, 5, 9. An empty list gives IN (), which SQLite accepts and which matches
// nothing. An id given twice still yields one row, so callers must match rows by id and not by
// place in the list.
json window_questions(Store& store, std::int64_t user_id, const std::vector<std::int64_t>& ids) {
  std::string marks;
  std::vector<SqlValue> args{user_id};
  for (std::int64_t id : ids) {
    marks += marks.empty() ? "?" : ",?";
    args.emplace_back(id);
  }
  // The user id is bound once but read twice: the first plain ? takes number 1, ?1 reuses it, and
  // the ids then start at number 2. Adding another plain ? before the IN list would shift the ids,
  // so args would have to change with it. Both joins are LEFT joins because a question may have a
  // chapter, a paper or neither; menu_name takes the chapter's name first and falls back to ''.
  return store.rows(
      "SELECT q.*, COALESCE(ch.name, p.name, '') AS menu_name, "
      "(SELECT COUNT(*) FROM user_collects c WHERE c.question_id = q.id) AS collects, "
      "EXISTS (SELECT 1 FROM user_collects c WHERE c.question_id = q.id AND c.user_id = ?) AS mine, "
      "(SELECT COUNT(*) FROM user_comments uc WHERE uc.question_id = q.id) AS comments, "
      "EXISTS (SELECT 1 FROM user_notes n WHERE n.question_id = q.id AND n.user_id = ?1) AS has_note "
      "FROM questions q LEFT JOIN chapters ch ON ch.id = q.chapter_id LEFT JOIN papers p ON p.id = q.paper_id "
      "WHERE q.id IN (" +
          marks + ")",
      args);
}

json paper_question_scores(Store& store, std::int64_t paper_id) {
  return store.rows("SELECT id, score FROM questions WHERE paper_id = ?", {paper_id});
}

// Keeps one answer per user, scope and question. The ON CONFLICT clause needs a unique key on
// exactly those three columns; SQLite rejects the statement without it. Answering again replaces
// answer, verdict, position and time together, so no earlier attempt remains.
void save_answer(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t question_id,
                 const std::string& answer, bool right, std::int64_t position, std::int64_t now) {
  store.exec(
      "INSERT INTO user_answers (user_id, scope, question_id, answer, is_right, position, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, scope, question_id) DO UPDATE SET "
      "answer = excluded.answer, is_right = excluded.is_right, position = excluded.position, "
      "updated_at = excluded.updated_at",
      {user_id, scope, question_id, answer, std::int64_t{right ? 1 : 0}, position, now});
}

void delete_answers(Store& store, std::int64_t user_id, const std::string& scope,
                    const std::vector<std::int64_t>& ids) {
  // One statement per id, so an empty list does nothing and ids without an answer are passed over.
  // A failure midway would leave the earlier deletes in place if no transaction were open.
  for (std::int64_t id : ids)
    store.exec("DELETE FROM user_answers WHERE user_id = ? AND scope = ? AND question_id = ?", {user_id, scope, id});
}

// The fallback none lets a caller tell "no place stored" from a stored 0, by passing a value that
// is not used as a position.
std::int64_t position(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t none) {
  return int_of(store.row("SELECT position FROM user_positions WHERE user_id = ? AND scope = ?", {user_id, scope}),
                "position", none);
}

// Overwrites without comparing, so a smaller position replaces a larger one: the row holds the
// last place, not the furthest.
void set_position(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t position,
                  std::int64_t now) {
  store.exec(
      "INSERT INTO user_positions (user_id, scope, position, updated_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (user_id, scope) DO UPDATE SET position = excluded.position, updated_at = excluded.updated_at",
      {user_id, scope, position, now});
}

void delete_position(Store& store, std::int64_t user_id, const std::string& scope) {
  store.exec("DELETE FROM user_positions WHERE user_id = ? AND scope = ?", {user_id, scope});
}

// Collecting twice keeps the first created_at, and with it the day under which
// collection_question_ids files the question. Removing and collecting again writes a new row with
// a new time.
void collect(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t now) {
  store.exec("INSERT OR IGNORE INTO user_collects (user_id, question_id, created_at) VALUES (?, ?, ?)",
             {user_id, question_id, now});
}

void uncollect(Store& store, std::int64_t user_id, std::int64_t question_id) {
  store.exec("DELETE FROM user_collects WHERE user_id = ? AND question_id = ?", {user_id, question_id});
}

// Counts over all learners. COUNT gives a row even when nothing matches, so a question nobody
// collected yields 0.
std::int64_t collect_count(Store& store, std::int64_t question_id) {
  return int_of(store.row("SELECT COUNT(*) AS n FROM user_collects WHERE question_id = ?", {question_id}), "n");
}

// Type 2 reads the wrong questions; every other value, not just 1, reads the favourites.
std::vector<std::int64_t> collection_question_ids(Store& store, std::int64_t user_id, std::int64_t type,
                                                  std::int64_t course, std::int64_t chapter, std::int64_t paper,
                                                  std::int64_t day) {
  // A fixed choice of table, never text from the request.
  std::string source = type == 2 ? "user_wrongs" : "user_collects";
  // Each filter is bound once for the "= 0" test and again for the comparison, so the argument
  // order must follow the question marks exactly. With chapter 7 and paper 0, the chapter test
  // keeps only chapter 7 and the paper test is true for every row. The course is bound three times
  // because it may match through the chapter or the paper. In the ordering, q.chapter_id = 0 is 0
  // for chapter questions and 1 for the rest, which puts chapters first. service_day is not built
  // into SQLite and must be registered on the connection.
  return ids_of(
      store.rows("SELECT q.id FROM questions q JOIN " + source +
                     " s ON s.question_id = q.id AND s.user_id = ? "
                     "LEFT JOIN chapters ch ON ch.id = q.chapter_id LEFT JOIN papers p ON p.id = q.paper_id "
                     "WHERE (? = 0 OR q.chapter_id = ?) AND (? = 0 OR q.paper_id = ?) "
                     "AND (? = 0 OR ch.course_id = ? OR p.course_id = ?) AND (? = 0 OR service_day(s.created_at) = ?) "
                     "ORDER BY q.chapter_id = 0, q.chapter_id, q.paper_id, q.position, q.id",
                 {user_id, chapter, chapter, paper, paper, course, course, course, day, day}));
}

json answers(Store& store, std::int64_t user_id, const std::string& scope) {
  return store.rows("SELECT question_id, answer, is_right FROM user_answers WHERE user_id = ? AND scope = ?",
                    {user_id, scope});
}

// Offers fresh, then reads back whatever is stored. If calls pass "a" and then "b", both return
// "a", so values signed earlier can still be checked. Returning fresh directly would break that
// for every call but the first.
std::string signing_secret(Store& store, const std::string& fresh) {
  store.exec("INSERT OR IGNORE INTO meta (key, value) VALUES ('param_secret', ?)", {fresh});
  return text_of(store.row("SELECT value FROM meta WHERE key = 'param_secret'"), "value");
}

std::string daily_set(Store& store, std::int64_t user_id, std::int64_t day) {
  return text_of(store.row("SELECT question_ids FROM daily_sets WHERE user_id = ? AND day = ?", {user_id, day}),
                 "question_ids");
}

std::string keep_daily_set(Store& store, std::int64_t user_id, std::int64_t day, std::int64_t examination_id,
                           const std::string& question_ids) {
  // Insert and re-read, as in signing_secret: when two requests build different sets for one day,
  // both get the set that was stored first.
  store.exec("INSERT OR IGNORE INTO daily_sets (user_id, day, examination_id, question_ids) VALUES (?, ?, ?, ?)",
             {user_id, day, examination_id, question_ids});
  return daily_set(store, user_id, day);
}

// The join drops choices whose course belongs to another examination or is no longer marked daily;
// the choice rows themselves stay. The owner is text, not a numeric user id.
std::vector<std::int64_t> chosen_daily_courses(Store& store, const std::string& owner, std::int64_t examination_id) {
  return ids_of(store.rows("SELECT dc.course_id FROM daily_courses dc JOIN courses c ON c.id = dc.course_id "
                           "WHERE dc.owner = ? AND c.examination_id = ? AND c.daily = 1",
                           {owner, examination_id}),
                "course_id");
}

// The inner join on chapters leaves out questions that belong only to a paper, since the course is
// reached through the chapter.
json daily_candidates(Store& store, std::int64_t examination_id) {
  return store.rows(
      "SELECT q.id, ch.course_id FROM questions q JOIN chapters ch ON ch.id = q.chapter_id "
      "JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = ? AND c.daily = 1",
      {examination_id});
}

// The comparison is strict, so the given day's own set is excluded. With day 100, limit 2 and sets
// on 100, 99, 97 and 90, the result is 99 and 97; days without a set do not use up the limit.
json daily_sets_before(Store& store, std::int64_t user_id, std::int64_t day, std::int64_t limit) {
  return store.rows("SELECT day, question_ids FROM daily_sets WHERE user_id = ? AND day < ? ORDER BY day DESC LIMIT ?",
                    {user_id, day, limit});
}

json practice_alert(Store& store, const std::string& sequence) {
  return store.row("SELECT * FROM practice_alerts WHERE sequence = ?", {sequence});
}

}  // namespace kavio::service::practice_store
