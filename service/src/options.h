// Command-line options of kavio-service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavio::service {

struct Options {
  int port = 8720;
  std::string data_dir;  // empty: the per-user default
  bool reset = false;
  bool auto_confirm = false;
  bool plain = false;
  std::string log_requests;                 // empty: no request log
  std::optional<std::uint64_t> chaos_seed;  // --chaos: spoil answers on purpose
  bool help = false;
};

// Gives the options, or nullopt with `error` set to a one-line message.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();
// $XDG_DATA_HOME/kavio-service, else ~/.local/share/kavio-service.
std::string default_data_dir();
// The response key: KAVIO_RESPONSE_KEY, else the first line of the key file.
// Gives "" and sets `error` when neither yields 1..8 printable characters.
std::string load_response_key(const std::string& key_file, std::string& error);

}  // namespace kavio::service
