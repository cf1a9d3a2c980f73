// Lists handed out page by page. One rule for every list: an empty list is
// one empty page, so total_page is at least 1 (the client's pagers read 0
// as "no page to show" and would hide the list's empty state).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace kavio::service {

// Pages of `total` items, `per_page` a page; at least 1. A per_page below 1
// means the whole list is one page.
std::int64_t page_count(std::int64_t total, std::int64_t per_page);

// page, current_page, total_page and total_entries of page `page`.
nlohmann::json page_fields(std::int64_t page, std::int64_t total, std::int64_t per_page);

// Pages a list: `field` holds the requested page's slice, with page_fields
// and the service envelope.
nlohmann::json paged(const nlohmann::json& items, std::int64_t page, std::int64_t per_page, const std::string& field);

}  // namespace kavio::service
