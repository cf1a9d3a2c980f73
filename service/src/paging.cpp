/*
 * Cuts a complete list into numbered pages and adds the paging fields to the service envelope.
 */
#include "paging.h"

#include "api.h"

#include <algorithm>

namespace kavio::service {

using nlohmann::json;

// Rounds up: 21 items at 10 a page make 3 pages.
std::int64_t page_count(std::int64_t total, std::int64_t per_page) {
  if (per_page < 1) return 1;
  return std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
}

json page_fields(std::int64_t page, std::int64_t total, std::int64_t per_page) {
  return {
      {"page", page}, {"current_page", page}, {"total_page", page_count(total, per_page)}, {"total_entries", total}};
}

json paged(const json& items, std::int64_t page, std::int64_t per_page, const std::string& field) {
  std::int64_t total = static_cast<std::int64_t>(items.size());
  json slice = json::array();
  // Pages count from 1: page 3 of 21 items at 10 a page holds only index 20. A page past the end
  // gives an empty slice, not an error.
  for (std::int64_t i = (page - 1) * per_page; i < total && i < page * per_page; ++i) slice.push_back(items[i]);
  json out = ok(page_fields(page, total, per_page));
  out[field] = std::move(slice);
  return out;
}

}  // namespace kavio::service
