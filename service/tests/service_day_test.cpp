// The service's day, in C++ and in SQL: both turn over at 16:00:00 UTC
// (midnight at UTC+8) and agree on every instant.
#include "service_day.h"
#include "test_support.h"

namespace kavio::service::test {
namespace {

TEST(ServiceDay, TurnsOverAtMidnightUtcPlus8InCppAndSql) {
  struct Case {
    const char* utc;
    std::int64_t unix_seconds;
    std::int64_t day;  // days since 1970-01-01 on the UTC+8 calendar
  };
  const Case cases[] = {
      {"1970-01-01 00:00:00", 0, 0},
      {"1970-01-01 15:59:59", 57'599, 0},
      {"1970-01-01 16:00:00", 57'600, 1},
      {"2024-02-28 16:00:00", 1'709'136'000, 19'782},  // 29 February begins
      {"2024-02-29 15:59:59", 1'709'222'399, 19'782},  // and ends
      {"2026-12-17 15:59:59", 1'797'523'199, 20'804},
      {"2026-12-17 16:00:00", 1'797'523'200, 20'805},
  };
  const auto dir = make_temp_dir();
  Store store((dir / "day.sqlite").string());
  for (const Case& c : cases) {
    EXPECT_EQ(service_day(c.unix_seconds), c.day) << c.utc;
    EXPECT_EQ(int_of(store.row("SELECT service_day(?) AS d", {c.unix_seconds}), "d", -1), c.day) << c.utc;
    // A day's first second is the instant the calendar turns to it.
    EXPECT_EQ(service_day(service_day_start(c.day)), c.day) << c.utc;
    // (Before 1970-01-01 16:00 UTC the day number's division rounds toward
    // zero; no record is that old.)
    if (c.day > 0) EXPECT_EQ(service_day(service_day_start(c.day) - 1), c.day - 1) << c.utc;
  }
  EXPECT_TRUE(store.row("SELECT service_day(NULL) AS d")["d"].is_null());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kavio::service::test
