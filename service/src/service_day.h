// The service's calendar: its days run from midnight to midnight at UTC+8,
// whatever the machine's time zone. Daily exercises, the exam starts left
// today and the library's day filters all count in these days.
#pragma once

#include <cstdint>

struct sqlite3;

namespace kavio::service {

inline constexpr std::int64_t kServiceUtcOffsetSeconds = 8 * 3600;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// Day number of the service's calendar.
std::int64_t service_day(std::int64_t unix_seconds);
// The first second of a service day.
std::int64_t service_day_start(std::int64_t day);

// Makes service_day(epoch_seconds) callable from SQL on that connection:
// the same day number as the C++ function, NULL for NULL.
void register_service_day(sqlite3* db);

}  // namespace kavio::service
