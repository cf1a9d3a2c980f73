/*
 * Brings a SQLite database up to the table layout this service works with, through a numbered list
 * of steps. The SQL for the steps is held in string constants, and the list pairs each with a
 * version and a name. The database's own user_version records how far it has come: migrate reads
 * it, refuses a number above the last known step, then runs the later steps in list order, storing
 * each number in the same transaction as its changes. Steps build on earlier ones, so both their
 * order and their numbers matter.
 */
#include "schema.h"

#include <stdexcept>

namespace kavio::service {
namespace {

// The first schema: sessions, catalogue, questions and the learner's answers.
const char* kCoreTables = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
  device_no TEXT PRIMARY KEY, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,
  pf TEXT NOT NULL DEFAULT '', ver TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, phone TEXT NOT NULL, nickname TEXT NOT NULL DEFAULT '',
  sex INTEGER NOT NULL DEFAULT 0, unit TEXT NOT NULL DEFAULT '', school TEXT NOT NULL DEFAULT '',
  department TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '', student_id TEXT NOT NULL DEFAULT '',
  current_examination_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions (
  sid TEXT PRIMARY KEY, device_no TEXT NOT NULL DEFAULT '', user_id INTEGER NOT NULL DEFAULT 0,
  current_examination_id INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, ended INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS qr_logins (
  token TEXT PRIMARY KEY, creator_sid TEXT NOT NULL, state TEXT NOT NULL,
  user_id INTEGER NOT NULL DEFAULT 0, phone TEXT NOT NULL DEFAULT '', choice_key TEXT NOT NULL DEFAULT '',
  issued_sid TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS account_choices (
  choice_key TEXT PRIMARY KEY, phone TEXT NOT NULL, device_no TEXT NOT NULL DEFAULT '',
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS examinations (
  id INTEGER PRIMARY KEY, category_id INTEGER NOT NULL, group_id INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL, sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_examinations (
  user_id INTEGER NOT NULL, examination_id INTEGER NOT NULL, PRIMARY KEY (user_id, examination_id));
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY, examination_id INTEGER NOT NULL, name TEXT NOT NULL, cover TEXT NOT NULL,
  amount TEXT NOT NULL, market_amount TEXT NOT NULL, buy_num TEXT NOT NULL, description TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_products (
  user_id INTEGER NOT NULL, product_id INTEGER NOT NULL, PRIMARY KEY (user_id, product_id));
CREATE TABLE IF NOT EXISTS courses (
  id INTEGER PRIMARY KEY, examination_id INTEGER NOT NULL, name TEXT NOT NULL,
  kind TEXT NOT NULL, sort INTEGER NOT NULL, product_id INTEGER NOT NULL DEFAULT 0,
  daily INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS chapters (
  id INTEGER PRIMARY KEY, course_id INTEGER NOT NULL, parent_id INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL, sort INTEGER NOT NULL, is_trial INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS papers (
  id INTEGER PRIMARY KEY, course_id INTEGER NOT NULL, year INTEGER NOT NULL, name TEXT NOT NULL,
  sort INTEGER NOT NULL, total_duration INTEGER NOT NULL, total_scores INTEGER NOT NULL,
  pass_scores INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS exam_attempts (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, paper_id INTEGER NOT NULL, score INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS paper_courses_without_exam (course_id INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS questions (
  id INTEGER PRIMARY KEY, chapter_id INTEGER NOT NULL DEFAULT 0, paper_id INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL, style_type TEXT NOT NULL, style_name TEXT NOT NULL,
  front_title TEXT NOT NULL DEFAULT '', title TEXT NOT NULL, selected_items TEXT NOT NULL DEFAULT '[]',
  test_items TEXT NOT NULL DEFAULT '[]', answer TEXT NOT NULL, pure_explain TEXT NOT NULL DEFAULT '',
  chapter_point_content TEXT NOT NULL DEFAULT '', chapter_point_demand INTEGER NOT NULL DEFAULT 3,
  score INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS questions_chapter ON questions (chapter_id, position);
CREATE INDEX IF NOT EXISTS questions_paper ON questions (paper_id, position);
CREATE TABLE IF NOT EXISTS user_answers (
  user_id INTEGER NOT NULL, scope TEXT NOT NULL DEFAULT 'home', question_id INTEGER NOT NULL,
  answer TEXT NOT NULL, is_right INTEGER NOT NULL, position INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL, PRIMARY KEY (user_id, scope, question_id));
CREATE TABLE IF NOT EXISTS user_wrongs (
  user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, question_id));
-- A wrong answer, in whatever sequence it was given, puts the question among the learner's
-- wrong questions, where it stays when later answered right.
CREATE TRIGGER IF NOT EXISTS wrong_answer_kept AFTER INSERT ON user_answers WHEN NEW.is_right = 0 BEGIN
  INSERT OR IGNORE INTO user_wrongs (user_id, question_id, created_at) VALUES (NEW.user_id, NEW.question_id, NEW.updated_at);
END;
CREATE TRIGGER IF NOT EXISTS wrong_answer_kept_on_change AFTER UPDATE ON user_answers WHEN NEW.is_right = 0 BEGIN
  INSERT OR IGNORE INTO user_wrongs (user_id, question_id, created_at) VALUES (NEW.user_id, NEW.question_id, NEW.updated_at);
END;
CREATE TABLE IF NOT EXISTS daily_sets (
  user_id INTEGER NOT NULL, day INTEGER NOT NULL, examination_id INTEGER NOT NULL, question_ids TEXT NOT NULL,
  PRIMARY KEY (user_id, day));
CREATE TABLE IF NOT EXISTS practice_alerts (
  sequence TEXT PRIMARY KEY, alert_type INTEGER NOT NULL, title TEXT NOT NULL, qr_code_url TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_collects (
  user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, question_id));
CREATE TABLE IF NOT EXISTS user_positions (
  user_id INTEGER NOT NULL, scope TEXT NOT NULL, position INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, scope));
CREATE TABLE IF NOT EXISTS daily_courses (
  owner TEXT NOT NULL, course_id INTEGER NOT NULL, PRIMARY KEY (owner, course_id));
CREATE TABLE IF NOT EXISTS home_entries (
  id INTEGER PRIMARY KEY, examination_id INTEGER NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', icon_url TEXT NOT NULL, url TEXT NOT NULL,
  tag_icon_url TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS menus (
  id INTEGER PRIMARY KEY, menu TEXT NOT NULL, name TEXT NOT NULL, url TEXT NOT NULL,
  icon TEXT NOT NULL, is_message INTEGER NOT NULL DEFAULT 0, sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, order_no TEXT NOT NULL, product_id INTEGER NOT NULL,
  title TEXT NOT NULL, status_text TEXT NOT NULL, price TEXT NOT NULL, num INTEGER NOT NULL,
  amount TEXT NOT NULL, subject_text TEXT NOT NULL, paid_at TEXT NOT NULL, valid_text TEXT NOT NULL,
  cover TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS app_versions (
  pf TEXT PRIMARY KEY, version_name TEXT NOT NULL, version_code INTEGER NOT NULL,
  min_support_version_code INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL,
  download_path TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY, sid TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS uploads (
  id INTEGER PRIMARY KEY, file_name TEXT NOT NULL, content_type TEXT NOT NULL, size INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_settings (
  user_id INTEGER NOT NULL, event TEXT NOT NULL, value INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, event));
)SQL";

// The discussion, notes and feedback on questions, likes not yet dated.
const char* kDiscussionTables = R"SQL(
CREATE TABLE IF NOT EXISTS learners (
  id INTEGER PRIMARY KEY, nickname TEXT NOT NULL, avatar TEXT NOT NULL DEFAULT '',
  is_vip INTEGER NOT NULL DEFAULT 0, city TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS user_comments (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, describe TEXT NOT NULL,
  image TEXT NOT NULL DEFAULT '', refer_type INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS user_comments_question ON user_comments (question_id, created_at);
CREATE TABLE IF NOT EXISTS comment_replies (
  id INTEGER PRIMARY KEY, comment_id INTEGER NOT NULL, user_id INTEGER NOT NULL, content TEXT NOT NULL,
  image TEXT NOT NULL DEFAULT '', parent_reply_id INTEGER NOT NULL DEFAULT 0,
  reply_user_id INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comment_replies_comment ON comment_replies (comment_id, id);
CREATE TABLE IF NOT EXISTS discussion_likes (
  kind TEXT NOT NULL, item_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  PRIMARY KEY (kind, item_id, user_id));
CREATE TABLE IF NOT EXISTS comment_reports (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, data TEXT NOT NULL, type TEXT NOT NULL, remark TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_notes (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, describe TEXT NOT NULL,
  image TEXT NOT NULL DEFAULT '', refer_type INTEGER NOT NULL DEFAULT 0,
  recite_book_point_id INTEGER NOT NULL DEFAULT 0, comment_id INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS user_notes_user ON user_notes (user_id, question_id, created_at);
CREATE TABLE IF NOT EXISTS corrections (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, error_type INTEGER NOT NULL,
  type INTEGER NOT NULL, remark TEXT NOT NULL, chapter_point_id INTEGER NOT NULL DEFAULT 0,
  recite_book_point_id INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS scoring_records (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, question_id INTEGER NOT NULL, raring INTEGER NOT NULL,
  remark TEXT NOT NULL, recite_book_point_id INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS feedback_images (
  id INTEGER PRIMARY KEY, owner TEXT NOT NULL, owner_id INTEGER NOT NULL, image TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS useful_reports (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, question_id INTEGER NOT NULL,
  subject TEXT NOT NULL, subject_id INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS collect_chapter_points (
  user_id INTEGER NOT NULL, chapter_point_id INTEGER NOT NULL, e_book_point_id INTEGER NOT NULL,
  PRIMARY KEY (user_id, chapter_point_id));
)SQL";

// Exam sittings keep their own answers, at most one per question and sitting through the primary
// key. They are not rows of user_answers, so the triggers there, which collect wrong questions, do
// not fire for inserts into exam_sitting_answers. A sitting holds its question ids, duration and
// scores itself instead of referring to a row in papers. Its handed_in_at starts at 0 until a time
// is written. The index serves lookups by user, or by user and config together.
const char* kExamTables = R"SQL(
CREATE TABLE IF NOT EXISTS exam_sittings (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, config TEXT NOT NULL, course_id INTEGER NOT NULL,
  year INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL, subject_name TEXT NOT NULL,
  question_ids TEXT NOT NULL, total_duration INTEGER NOT NULL, total_scores INTEGER NOT NULL,
  pass_scores INTEGER NOT NULL, started_at INTEGER NOT NULL, deadline INTEGER NOT NULL,
  handed_in_at INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0,
  last_position INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS exam_sittings_user ON exam_sittings (user_id, config);
CREATE TABLE IF NOT EXISTS exam_sitting_answers (
  sitting_id INTEGER NOT NULL, question_id INTEGER NOT NULL, answer TEXT NOT NULL,
  is_right INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (sitting_id, question_id));
)SQL";

// The learner's own lists (comments, replies, likes) read by user and time.
const char* kLearnerIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS user_comments_user ON user_comments (user_id, created_at);
CREATE INDEX IF NOT EXISTS comment_replies_user ON comment_replies (user_id, created_at);
CREATE INDEX IF NOT EXISTS discussion_likes_user ON discussion_likes (user_id, kind, created_at);
)SQL";

bool has_column(Store& store, const std::string& table, const std::string& column) {
  return !store.row("SELECT name FROM pragma_table_info(?) WHERE name = ?", {table, column}).is_null();
}

// Versions must rise along the list: migrate runs it from front to back, and latest_schema_version
// takes the last entry as the highest. A new step goes at the end with the next number. Changing
// the SQL of an existing step has no effect on a database whose number has already reached it, so
// a later change to a table needs its own step, as the likes show: step 2 creates the table, step
// 3 adds created_at, and step 5 builds an index on that column, which would fail if step 3 had not
// run.
const std::vector<Migration> kMigrations = {
    {1, "core tables", [](Store& s) { s.exec_script(kCoreTables); }},
    {2, "discussion tables", [](Store& s) { s.exec_script(kDiscussionTables); }},
    // The learner's liked list counts likes by day; likes from before stay
    // undated (0).
    {3, "dated likes",
     [](Store& s) {
       // SQLite has no IF NOT EXISTS for ADD COLUMN and reports an error for a duplicate, so the
       // check keeps the step repeatable on a table that already has the column. The default is
       // required as well: a NOT NULL column can be added only with a non-null default, which
       // existing rows then show.
       if (!has_column(s, "discussion_likes", "created_at"))
         s.exec_script("ALTER TABLE discussion_likes ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0");
     }},
    {4, "exam sittings", [](Store& s) { s.exec_script(kExamTables); }},
    {5, "learner indexes", [](Store& s) { s.exec_script(kLearnerIndexes); }},
};

}  // namespace

// Hands out the list itself, not a copy; the reference stays valid while the program runs. The
// list is filled during static initialization, so initializers of globals in other source files
// should not rely on it.
const std::vector<Migration>& migrations() { return kMigrations; }

// Right only while the list is not empty and its last entry has the highest number; with the
// present steps the result is 5.
int latest_schema_version() { return kMigrations.back().version; }

// SQLite keeps this number in the database header and starts it at 0, so a new database counts as
// having no step applied and gets all of them.
int schema_version(Store& store) { return static_cast<int>(int_of(store.row("PRAGMA user_version"), "user_version")); }

// A database at version 2 runs steps 3, 4 and 5 and ends at 5; one already at 5 is left unchanged.
// If step 4 throws, step 3 has already been completed with its number, so the next call starts
// again at step 4. Callers must be ready for a std::runtime_error, both for a database that is too
// new and for a failed step.
void migrate(Store& store) {
  // Held from reading the version to the end of the last step, so no other holder of this mutex
  // can use the store between two steps or change the version after it was read.
  std::lock_guard lock(store.mutex());
  int current = schema_version(store);
  // Checked before any step runs, so a refused database is not altered. With 5 as the latest
  // version, a database at 6 is refused, while one at exactly 5 passes and the loop then skips
  // every step.
  if (current > latest_schema_version())
    throw std::runtime_error("the database was written by a newer service (schema version " + std::to_string(current) +
                             ", this service knows " + std::to_string(latest_schema_version()) + ")");
  for (const auto& m : kMigrations) {
    // `current` keeps the number read at the start and is not raised in the loop. That is enough
    // because the versions are distinct: with 3 stored, steps 1 to 3 are skipped and 4 and 5 run.
    if (m.version <= current) continue;
    try {
      // One transaction for each step, not one for the whole run, so finished steps survive a
      // later failure. In SQLite both table changes and user_version take part in transactions, so
      // the tables and the number that vouches for them are committed together.
      store.transaction([&] {
        m.apply(store);
        // The number is ours, never a client's.
        store.exec_script("PRAGMA user_version = " + std::to_string(m.version));
      });
    } catch (const std::exception& e) {
      // Adds the step's number and name to the message, since an SQLite error alone would not tell
      // which step it came from. Only the text of the first exception is kept, not its type.
      // Throwing also ends the loop, so no later step runs on a database that lacks this one.
      throw std::runtime_error("schema step " + std::to_string(m.version) + " (" + m.name + ") failed: " + e.what());
    }
  }
}

}  // namespace kavio::service
