// The service's SQLite store. One connection guarded by a mutex: the stand-in
// serves a single learner at a time, so serialising is simpler than a pool
// and keeps every multi-statement change atomic. WAL keeps committed
// progress across a killed process.
#pragma once

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace kavio::service {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class Store {
 public:
  // Opens (creating when needed) the database file and its schema. Throws
  // std::runtime_error with a readable text when the file is unusable.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every statement is prepared and bound; client text never becomes SQL.
  // Rows come back as JSON objects keyed by column name.
  nlohmann::json rows(const std::string& sql, const std::vector<SqlValue>& args = {});
  // The first row, or null when there is none.
  nlohmann::json row(const std::string& sql, const std::vector<SqlValue>& args = {});
  // Runs a statement; gives the number of changed rows.
  int exec(const std::string& sql, const std::vector<SqlValue>& args = {});
  std::int64_t last_insert_id();
  // Runs plain SQL text without parameters (schema, pragmas).
  void exec_script(const std::string& sql);

  // Runs fn inside one transaction under the store's lock; rolls back when
  // fn throws.
  void transaction(const std::function<void()>& fn);
  std::recursive_mutex& mutex() { return mutex_; }

  // Drops every table (for --reset) and builds the schema afresh.
  void drop_all();
  // Applies the schema's migrations the database has not taken (schema.h).
  void create_schema();

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

// Helpers for reading JSON rows.
std::int64_t int_of(const nlohmann::json& row, const char* column, std::int64_t fallback = 0);
std::string text_of(const nlohmann::json& row, const char* column);
// The whole-number column of every row, in order.
std::vector<std::int64_t> ids_of(const nlohmann::json& rows, const char* column = "id");

}  // namespace kavio::service
