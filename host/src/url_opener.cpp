#include <gio/gio.h>

#include "commands.h"

namespace kavio {

std::optional<std::string> SystemUrlOpener::open(const std::string& url) {
  GError* error = nullptr;
  // GIO resolves the default handler for the scheme and starts it with the
  // address as a single argv entry; it does not wait for the handler.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
  }
  return std::nullopt;
}

}  // namespace kavio
