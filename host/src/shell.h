// The window shell: one native window whose whole area is the web view,
// the private origin served from the asset table, and the command bridge.
// Kept behind this narrow interface so another platform's web view can take
// its place without touching start-up, assets or commands.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app_config.h"
#include "commands.h"
#include "window_state.h"

namespace kavio {

struct ShellContext {
  const AppConfig* config = nullptr;
  std::string data_dir;                      // web view profile (localStorage and friends)
  std::string cache_dir;                     // web view caches
  std::span<const unsigned char> icon_rgba;  // 32 x 32, RGBA
  HostCommandContext* commands = nullptr;
  // Where the window keeps its place, size and zoom between runs (empty:
  // nowhere), and what that file said at start.
  std::string state_path;
  WindowState saved_state;
  // Test builds only: let WebKitWebDriver take over the web view.
  bool automation = false;
  // A client page to open instead of the start page ("/pages/..."), when
  // the command line named one.
  std::optional<std::string> start_address;
  // Later starts of the program connect here (a listening unix socket; -1:
  // none) to raise the window and hand over a page to open.
  int handover_fd = -1;
  // Set when the client must not run: the window shows this instead, and
  // the client (with every call it would make) is never loaded.
  struct Notice {
    std::string title;
    std::string text;
  };
  std::optional<Notice> notice;
};

// Runs the window until it is closed. The text tells why it could not run.
std::optional<std::string> run_shell(const ShellContext& context);

}  // namespace kavio
