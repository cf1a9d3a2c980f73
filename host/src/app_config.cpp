#include "app_config.h"

#include <cstdint>
#include <cstdlib>

#ifndef KAVIO_DEFAULT_UPSTREAM
#error "KAVIO_DEFAULT_UPSTREAM must be set by the build"
#endif

extern "C" {
// Defined by response_key.S from the build folder's key file, so the key never
// appears on a compiler command line or in a generated source.
extern const char kavio_response_key[];
extern const char kavio_response_key_end[];
}

namespace kavio {

const AppConfig& app_config() {
  static const AppConfig config;
  return config;
}

std::string proxy_target_from(const char* env_value) {
  if (env_value != nullptr && is_valid_utf8(env_value)) return env_value;
  return KAVIO_DEFAULT_UPSTREAM;
}

std::string read_proxy_target() { return proxy_target_from(std::getenv("KAVIO_PROXY_TARGET")); }

std::string_view response_key() {
  std::string_view key(kavio_response_key, static_cast<size_t>(kavio_response_key_end - kavio_response_key));
  // The key file may end with a line break when written by hand.
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.remove_suffix(1);
  return key;
}

}  // namespace kavio
