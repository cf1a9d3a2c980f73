// Reads picture addresses (one JSON string per line) and writes how the
// relay's URL parser reads each and whether the image relay would fetch it
// (one JSON object per line), for the differential test against Node's URL.
//
//   url_dump [ALLOW_LIST [LOOPBACK_PORTS [RELAY_PORT]]]
//
// ALLOW_LIST and LOOPBACK_PORTS are comma-separated; by default the
// build's allow-list, the default upstream's port and the product's port.
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "url_parse.h"

namespace {

std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  kavio::relay::RelayConfig config = kavio::relay::default_relay_config("http://127.0.0.1:8720");
  config.image_loopback_ports = {8720};
  config.log = [](std::string_view) {};
  if (argc > 1) config.image_hosts = split_commas(argv[1]);
  if (argc > 2) {
    config.image_loopback_ports.clear();
    for (const std::string& p : split_commas(argv[2]))
      config.image_loopback_ports.push_back(static_cast<uint16_t>(std::stoi(p)));
  }
  if (argc > 3) config.port = std::stoi(argv[3]);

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
    out["allowed"] = kavio::relay::check_picture_address(config, input).url.has_value();
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 0;
}
