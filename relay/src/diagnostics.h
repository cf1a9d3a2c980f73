#pragma once

#include <string_view>

#include "relay_detail.h"

namespace kavio::relay {

// Writes one diagnostic line (to the configured sink, else standard error,
// in a single write so that lines from different threads never interleave).
void diagnostic(const RelayConfig& config, std::string_view line);

}  // namespace kavio::relay
