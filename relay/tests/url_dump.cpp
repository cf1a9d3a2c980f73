// Reads picture addresses (one JSON string per line) and writes how the
// relay's URL parser reads each (one JSON object per line), for the
// differential test against Node's URL.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "url_parse.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const std::string input = nlohmann::json::parse(line).get<std::string>();
    auto result = kavio::relay::parse_url(input);
    nlohmann::json out;
    if (result.url) {
      out = {{"ok", true}, {"host", result.url->host}, {"href", result.url->href()}};
    } else {
      out = {{"ok", false}, {"error", result.error}};
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 0;
}
