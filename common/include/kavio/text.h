// Small ASCII text helpers shared by the host, the relay and their tools.
// HTTP names and schemes compare without regard to ASCII letter case only;
// nothing here knows about locales.
#pragma once

#include <string>
#include <string_view>

namespace kavio {

// 0-15 for a hexadecimal digit, -1 for anything else.
int hex_value(char c);

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal, or beginning with, ignoring ASCII letter case.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);

// Without leading and trailing spaces and tabs (HTTP's optional white space).
std::string_view trim_ows(std::string_view text);

}  // namespace kavio
