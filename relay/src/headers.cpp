/*
 * Header name comparison and lookup: find_header scans in order and returns a pointer into the
 * caller's own vector.
 */
#include "headers.h"

#include "kavio/text.h"

namespace kavio::relay {

bool header_name_equals(std::string_view a, std::string_view b) { return iequals(a, b); }

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (iequals(h.name, name)) return &h;
  return nullptr;
}

}  // namespace kavio::relay
