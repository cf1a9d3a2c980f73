// What the window remembers between runs (its place, size, maximised state
// and the page zoom), read and checked by pure functions so that a broken,
// stale or hand-edited file can never keep the window from opening.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_config.h"

namespace kavio {

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The state file's content. Each part is optional on its own: a file with a
// broken zoom still gives back the window's place, and the other way round.
struct WindowState {
  std::optional<WindowRect> geometry;  // the unmaximised place and size
  bool maximized = false;
  std::optional<double> zoom;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Reads a state file's text. Anything that is not a sound number where one
// is expected is left out, as if the file had not said it.
WindowState parse_window_state(std::string_view text);

std::string serialise_window_state(const WindowState& state);

// Where the window opens: the saved rectangle with its size held within the
// window's bounds, or nothing (the system places a default-sized window) when
// too little of its top edge would land on any monitor to grab it by.
std::optional<WindowRect> restore_geometry(const std::optional<WindowRect>& saved, std::span<const WindowRect> monitors,
                                           const WindowSettings& bounds);

// The zoom steps a user moves through, smallest first; 1.0 is among them.
std::span<const double> zoom_steps();
// A saved or requested zoom as the nearest step (100 % for nonsense).
double clamp_zoom(double zoom);
// One step up (+1) or down (-1) from the current zoom, held at the ends.
double step_zoom(double current, int direction);

// The zoom the web view gets: the user's, unless that would leave the page
// fewer CSS pixels than it lays out for; then as much as the window's width
// allows (never below 100 %). The user's zoom is kept and comes back in full
// when the window is widened.
double effective_zoom(double chosen, int window_width, int min_page_width);

// $XDG_STATE_HOME/<identifier>/window-state.json, or
// ~/.local/state/<identifier>/window-state.json when XDG_STATE_HOME is unset,
// empty or not absolute. Empty when neither gives an absolute folder.
std::string window_state_path(const char* xdg_state_home, const char* home, std::string_view identifier);

// The file's text; nothing when it cannot be read (missing is the usual case).
std::optional<std::string> read_text_file(const std::string& path);

// Writes next to the target and renames over it, so a reader sees the old or
// the new file, never half of one. Creates the folder. The text tells why it
// could not write.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text);

}  // namespace kavio
