#pragma once

#include <string_view>

#include "kavio/relay.h"

namespace kavio::relay {

// Writes one diagnostic line (to the configured sink, else standard error,
// in a single write so that lines from different threads never interleave).
void diagnostic(const RelayConfig& config, std::string_view line);

bool header_name_equals(std::string_view a, std::string_view b);
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

}  // namespace kavio::relay
