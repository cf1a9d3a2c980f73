/*
 * Runs SQL over one SQLite connection and turns result rows into JSON. A query goes through a
 * short-lived Statement: prepare, bind, step, and read each row before the statement is finalized.
 * The query calls take the same recursive mutex, so transaction() and drop_all() can hold it while
 * they call back into the store. SQLite failures surface as std::runtime_error. The free helpers
 * at the end read JSON fields with a fallback instead of throwing on a missing column.
 */
#include "store.h"

#include "schema.h"
#include "service_day.h"

#include <stdexcept>

namespace kavio::service {
namespace {

// Owns one prepared statement for its scope. When preparing fails the constructor throws and the
// destructor does not run, but SQLite leaves no statement to finalize then.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  void bind(const std::vector<SqlValue>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // SQLite numbers its parameters from 1, while the vector counts from 0.
      int idx = static_cast<int>(i + 1);
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              return sqlite3_bind_null(stmt_, idx);
            else if constexpr (std::is_same_v<T, std::int64_t>)
              return sqlite3_bind_int64(stmt_, idx, v);
            else if constexpr (std::is_same_v<T, double>)
              return sqlite3_bind_double(stmt_, idx, v);
            else
              return sqlite3_bind_text(stmt_, idx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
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
  // Valid just after step() gave true. Keys are column names, so two result columns of the same
  // name collapse into the later one; joins need aliases.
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
          // The text is fetched before its byte count, since fetching may convert the value and
          // change its length. Passing the length keeps embedded zero bytes.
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
    // SQLite usually hands out a handle even when opening fails, and it must be closed; closing
    // null does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  // The destructor does not run for an object whose constructor throws, so the connection is
  // closed here. The SQL function and foreign keys are set up before the migrations run on this
  // connection.
  try {
    register_service_day(db_);
    exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    create_schema();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Store::~Store() { sqlite3_close(db_); }

void Store::create_schema() { migrate(*this); }

void Store::drop_all() {
  std::lock_guard lock(mutex_);
  auto tables = rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  for (const auto& t : tables) {
    // Table names come from sqlite_master, not from a client; quoted anyway.
    std::string name = t["name"].get<std::string>();
    // An embedded quote is doubled, as SQL identifiers require: a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += '"';
    exec_script("DROP TABLE IF EXISTS " + quoted);
  }
  // Dropping tables leaves user_version as it was, so it is set back to 0 before the migrations
  // run again.
  exec_script("PRAGMA user_version = 0");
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

// Fetches the whole result and keeps its first element, so a query that may match many rows should
// carry its own LIMIT.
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
  // SQLite reports the count of the latest INSERT, UPDATE or DELETE on the connection, so the
  // result has meaning for those statements only. The lock keeps another thread's call through the
  // store from slipping in before the count is read.
  return sqlite3_changes(db_);
}

// The id belongs to the connection, not to a caller. To pair it with an insert, hold the lock
// across both calls, as inside transaction().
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
  // BEGIN stands outside the try, so a failed begin is not followed by a ROLLBACK. Calls do not
  // nest: SQLite refuses a BEGIN inside an open transaction.
  exec_script("BEGIN IMMEDIATE");
  try {
    fn();
    exec_script("COMMIT");
  } catch (...) {
    exec_script("ROLLBACK");
    throw;
  }
}

// A missing row, a missing column, NULL and text all give the fallback. A fractional number is cut
// toward zero, so 2.9 reads as 2.
std::int64_t int_of(const nlohmann::json& row, const char* column, std::int64_t fallback) {
  if (!row.is_object()) return fallback;
  auto it = row.find(column);
  if (it == row.end() || !it->is_number()) return fallback;
  return it->get<std::int64_t>();
}

// Keeps one entry per row; a row without a usable number contributes 0 rather than being skipped.
std::vector<std::int64_t> ids_of(const nlohmann::json& rows, const char* column) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(int_of(r, column));
  return out;
}

std::string text_of(const nlohmann::json& row, const char* column) {
  if (!row.is_object()) return "";
  auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace kavio::service
