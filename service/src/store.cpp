#include "store.h"

#include <stdexcept>

namespace kavio::service {
namespace {

const char* kSchema = R"SQL(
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

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  void bind(const std::vector<SqlValue>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      int idx = static_cast<int>(i + 1);
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) return sqlite3_bind_null(stmt_, idx);
            else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(stmt_, idx, v);
            else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt_, idx, v);
            else return sqlite3_bind_text(stmt_, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          },
          args[i]);
      if (rc != SQLITE_OK) throw std::runtime_error(std::string("SQL bind failed: ") + sqlite3_errmsg(db_));
    }
  }
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
  }
  nlohmann::json current_row() {
    nlohmann::json out = nlohmann::json::object();
    int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt_, i);
      switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER: out[name] = sqlite3_column_int64(stmt_, i); break;
        case SQLITE_FLOAT: out[name] = sqlite3_column_double(stmt_, i); break;
        case SQLITE_NULL: out[name] = nullptr; break;
        default: {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
          out[name] = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
        }
      }
    }
    return out;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Store::Store(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  try {
    exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    create_schema();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Store::~Store() { sqlite3_close(db_); }

void Store::create_schema() { exec_script(kSchema); }

void Store::drop_all() {
  std::lock_guard lock(mutex_);
  auto tables = rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  for (const auto& t : tables) {
    // Table names come from sqlite_master, not from a client; quoted anyway.
    std::string name = t["name"].get<std::string>();
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += '"';
    exec_script("DROP TABLE IF EXISTS " + quoted);
  }
  create_schema();
}

nlohmann::json Store::rows(const std::string& sql, const std::vector<SqlValue>& args) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  st.bind(args);
  nlohmann::json out = nlohmann::json::array();
  while (st.step()) out.push_back(st.current_row());
  return out;
}

nlohmann::json Store::row(const std::string& sql, const std::vector<SqlValue>& args) {
  auto all = rows(sql, args);
  return all.empty() ? nlohmann::json() : all[0];
}

int Store::exec(const std::string& sql, const std::vector<SqlValue>& args) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  st.bind(args);
  while (st.step()) {
  }
  return sqlite3_changes(db_);
}

std::int64_t Store::last_insert_id() {
  std::lock_guard lock(mutex_);
  return sqlite3_last_insert_rowid(db_);
}

void Store::exec_script(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("SQL failed: " + msg);
  }
}

void Store::transaction(const std::function<void()>& fn) {
  std::lock_guard lock(mutex_);
  exec_script("BEGIN IMMEDIATE");
  try {
    fn();
    exec_script("COMMIT");
  } catch (...) {
    exec_script("ROLLBACK");
    throw;
  }
}

std::int64_t int_of(const nlohmann::json& row, const char* column, std::int64_t fallback) {
  if (!row.is_object()) return fallback;
  auto it = row.find(column);
  if (it == row.end() || !it->is_number()) return fallback;
  return it->get<std::int64_t>();
}

std::string text_of(const nlohmann::json& row, const char* column) {
  if (!row.is_object()) return "";
  auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace kavio::service
