// Header fields by name: names compare without regard to ASCII letter case.
#pragma once

#include <string_view>
#include <vector>

#include "relay_detail.h"

namespace kavio::relay {

bool header_name_equals(std::string_view a, std::string_view b);
// The first field of that name, or null.
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

}  // namespace kavio::relay
