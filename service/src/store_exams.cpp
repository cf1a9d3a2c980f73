/*
 * Stores exam sittings from start to hand-in and reads the papers and questions they are made of.
 * A sitting is inserted with its question ids and deadline, collects one answer row per question,
 * and counts as running while handed_in_at is 0. hand_in sets that field together with the score,
 * and the statistics of finished sittings look for a value above 0. Sittings of the same exam are
 * tied together by the learner and the config string.
 */
#include "store_exams.h"

namespace kavio::service::exams_store {

using nlohmann::json;

json paper_with_course(Store& store, std::int64_t paper_id) {
  // The inner join makes a paper without an existing course read as unknown.
  return store.row(
      "SELECT p.*, c.name AS course_name FROM papers p JOIN courses c ON c.id = p.course_id WHERE p.id = ?",
      {paper_id});
}

std::vector<std::int64_t> course_question_ids(Store& store, std::int64_t course_id, std::int64_t limit) {
  // Walks the chapter tree from its roots (parent_id 0), giving each chapter a path of sort and
  // id, eight digits each, appended to its parent's. Chapter 12 with sort 2 has the path
  // 0000000200000012, and its child 30 with sort 1 adds 0000000100000030, so sorting paths as text
  // puts a chapter before its children and these before the next sibling. The zero padding is what
  // makes text order equal number order, and it holds for values of up to eight digits.
  return ids_of(store.rows(
      "WITH RECURSIVE sub(id, path) AS (SELECT id, printf('%08d%08d', sort, id) FROM chapters WHERE course_id = ? "
      "AND parent_id = 0 UNION ALL SELECT c.id, sub.path || printf('%08d%08d', c.sort, c.id) FROM chapters c "
      "JOIN sub ON c.parent_id = sub.id) "
      "SELECT q.id FROM questions q JOIN sub ON q.chapter_id = sub.id ORDER BY sub.path, q.position, q.id LIMIT ?",
      {course_id, limit}));
}

std::int64_t question_score(Store& store, std::int64_t question_id) {
  return int_of(store.row("SELECT score FROM questions WHERE id = ?", {question_id}), "score");
}

std::string question_style_name(Store& store, std::int64_t question_id) {
  return text_of(store.row("SELECT style_name FROM questions WHERE id = ?", {question_id}), "style_name");
}

json exam_question(Store& store, std::int64_t user_id, std::int64_t question_id) {
  // menu_name is the chapter's name, else the paper's, else empty. The ? for the learner comes
  // before the one for the question, hence the order of the arguments.
  return store.row(
      "SELECT q.*, COALESCE(ch.name, p.name, '') AS menu_name, "
      "EXISTS (SELECT 1 FROM user_collects c WHERE c.question_id = q.id AND c.user_id = ?) AS mine "
      "FROM questions q LEFT JOIN chapters ch ON ch.id = q.chapter_id LEFT JOIN papers p ON p.id = q.paper_id "
      "WHERE q.id = ?",
      {user_id, question_id});
}

json result_question(Store& store, std::int64_t question_id) {
  return store.row(
      "SELECT q.style_name, q.score, q.chapter_point_content, COALESCE(ch.name, '') AS chapter "
      "FROM questions q LEFT JOIN chapters ch ON ch.id = q.chapter_id WHERE q.id = ?",
      {question_id});
}

std::int64_t insert_sitting(Store& store, const NewSitting& s) {
  // Held over both calls so that no other thread's INSERT can change the last id before it is
  // read.
  std::lock_guard lock(store.mutex());
  store.exec(
      "INSERT INTO exam_sittings (user_id, config, course_id, year, title, subject_name, question_ids, "
      "total_duration, total_scores, pass_scores, started_at, deadline) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {s.user_id, s.config, s.course_id, s.year, s.title, s.subject_name, s.question_ids, s.duration, s.total_scores,
       s.pass_scores, s.started_at, s.deadline});
  return store.last_insert_id();
}

json sitting(Store& store, std::int64_t id, std::int64_t user_id) {
  // Filtering by learner as well makes another's sitting look the same as an unknown one.
  return store.row("SELECT * FROM exam_sittings WHERE id = ? AND user_id = ?", {id, user_id});
}

json running_sitting(Store& store, std::int64_t user_id, const std::string& config) {
  return store.row(
      "SELECT * FROM exam_sittings WHERE user_id = ? AND config = ? AND handed_in_at = 0 ORDER BY id DESC LIMIT 1",
      {user_id, config});
}

json sittings_of_config(Store& store, std::int64_t user_id, const std::string& config) {
  return store.rows("SELECT * FROM exam_sittings WHERE user_id = ? AND config = ? ORDER BY id DESC", {user_id, config});
}

Best handed_in_best(Store& store, std::int64_t user_id, const std::string& config) {
  // An aggregate without GROUP BY gives one row even when nothing matches; then n is 0 and best is
  // NULL.
  json r = store.row(
      "SELECT COUNT(*) AS n, MAX(score) AS best FROM exam_sittings WHERE user_id = ? AND config = ? "
      "AND handed_in_at > 0",
      {user_id, config});
  return {int_of(r, "n"), int_of(r, "best")};
}

std::int64_t paper_sittings_since(Store& store, std::int64_t user_id, std::int64_t course_id, std::int64_t since) {
  // A year above 0 marks a past-paper sitting. Running sittings are counted along with those
  // handed in.
  return int_of(store.row("SELECT COUNT(*) AS n FROM exam_sittings WHERE user_id = ? AND course_id = ? AND year > 0 "
                          "AND started_at >= ?",
                          {user_id, course_id, since}),
                "n");
}

json sitting_answers(Store& store, std::int64_t sitting_id) {
  return store.rows("SELECT question_id, answer, is_right FROM exam_sitting_answers WHERE sitting_id = ?",
                    {sitting_id});
}

void save_sitting_answer(Store& store, std::int64_t sitting_id, std::int64_t question_id, const std::string& answer,
                         bool right, std::int64_t position, std::int64_t now) {
  store.transaction([&] {
    // Answering again replaces the earlier row instead of adding one: a wrong answer followed by a
    // right one leaves a single row with is_right 1. The upsert relies on (sitting_id,
    // question_id) being unique.
    store.exec(
        "INSERT INTO exam_sitting_answers (sitting_id, question_id, answer, is_right, updated_at) VALUES (?, ?, ?, ?, "
        "?) "
        "ON CONFLICT (sitting_id, question_id) DO UPDATE SET answer = excluded.answer, is_right = excluded.is_right, "
        "updated_at = excluded.updated_at",
        {sitting_id, question_id, answer, std::int64_t{right ? 1 : 0}, now});
    store.exec("UPDATE exam_sittings SET last_position = ? WHERE id = ?", {position, sitting_id});
  });
}

void delete_sitting_answer(Store& store, std::int64_t sitting_id, std::int64_t question_id) {
  // The sitting's last_position stays as it was.
  store.exec("DELETE FROM exam_sitting_answers WHERE sitting_id = ? AND question_id = ?", {sitting_id, question_id});
}

bool hand_in(Store& store, std::int64_t sitting_id, std::int64_t user_id, std::int64_t score, std::int64_t paper_id,
             std::int64_t now) {
  bool first = false;
  // exec's result is used as the number of changed rows: a second hand-in no longer finds
  // handed_in_at = 0, changes 0 rows and records no attempt. `now` must be above 0, or the sitting
  // would still count as running. The transaction ties the attempt to the hand-in, so neither is
  // kept without the other.
  store.transaction([&] {
    // Only the first hand-in counts, even if two arrive together.
    first = store.exec("UPDATE exam_sittings SET handed_in_at = ?, score = ? WHERE id = ? AND handed_in_at = 0",
                       {now, score, sitting_id}) > 0;
    // The paper list's figures (attempt count, best score) read exam_attempts.
    if (first && paper_id > 0)
      store.exec("INSERT INTO exam_attempts (user_id, paper_id, score, created_at) VALUES (?, ?, ?, ?)",
                 {user_id, paper_id, score, now});
  });
  return first;
}

}  // namespace kavio::service::exams_store
