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

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not Unicode.
    static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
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
