// The host's fixed configuration and the one setting it reads from its
// environment: the relay's upstream origin.
#pragma once

#include <string>
#include <string_view>

#include "kavio/utf8.h"

namespace kavio {

struct WindowSettings {
  std::string_view label = "main";
  std::string_view title = "Kavio";
  int width = 964;
  int height = 900;
  int min_width = 492;
  int min_height = 825;
  int max_width = 964;
  int max_height = 1124;
  // The narrowest the web client lays itself out for, in CSS pixels; a zoom
  // that would leave less is held back (see effective_zoom).
  int min_page_width = 320;
};

struct AppConfig {
  std::string_view product_name = "Kavio";
  std::string_view version = "1.2.0";
  std::string_view description = "Kavio桌面端";
  // Names the per-user web view folder and the desktop entry.
  std::string_view identifier = "com.kavio.desktop";
  std::string_view origin = "shell://localhost/";
  std::string_view start_page = "index.html";
  WindowSettings window;
};

const AppConfig& app_config();

// KAVIO_PROXY_TARGET verbatim when it is set and valid UTF-8, else the
// build's default upstream origin.
std::string read_proxy_target();

// The rule behind read_proxy_target, for a given environment value (null
// when the variable is unset).
std::string proxy_target_from(const char* env_value);

// The response key the build embeds (never logged, never shown).
std::string_view response_key();

}  // namespace kavio
