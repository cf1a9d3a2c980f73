/*
 * Converts between Unix seconds and the day numbers of a calendar shifted by a fixed offset, and
 * offers the same conversion to SQL on a registered connection.
 */
#include "service_day.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace kavio::service {

// With the 8-hour offset, 57600 gives (57600 + 28800) / 86400 = 1, and service_day_start(1) leads
// back to 86400 - 28800 = 57600.
std::int64_t service_day(std::int64_t unix_seconds) {
  return (unix_seconds + kServiceUtcOffsetSeconds) / kSecondsPerDay;
}

std::int64_t service_day_start(std::int64_t day) { return day * kSecondsPerDay - kServiceUtcOffsetSeconds; }

namespace {

void sql_service_day(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  sqlite3_result_int64(context, service_day(sqlite3_value_int64(args[0])));
}

}  // namespace

void register_service_day(sqlite3* db) {
  // The deterministic flag promises SQLite that equal arguments give equal results, so it may
  // reuse one.
  const int rc = sqlite3_create_function(db, "service_day", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         sql_service_day, nullptr, nullptr);
  if (rc != SQLITE_OK) throw std::runtime_error(std::string("cannot register service_day: ") + sqlite3_errstr(rc));
}

}  // namespace kavio::service
