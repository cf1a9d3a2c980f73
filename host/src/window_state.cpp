/*
 * Turns saved window state into JSON text and back, decides whether a saved rectangle can still be
 * used, and does the zoom arithmetic and file access around it. Parsing drops values it can't use
 * and keeps the rest, so a damaged file still yields a state. The parsed rectangle then needs
 * restore_geometry, which fits it to the size bounds and the current monitors. Zoom works on a
 * fixed ladder of steps: clamp_zoom snaps to it, step_zoom moves along it and effective_zoom caps
 * the result by window width.
 */
#include "window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kavio {

namespace {

using nlohmann::json;

// How much of the window's top edge must lie on one monitor for the saved
// place to count: enough of the title bar to grab and drag it back.
constexpr int kGrabWidth = 64;
constexpr int kGrabHeight = 32;

// Must stay in ascending order, because step_zoom takes the neighbouring entry as the next step,
// and must contain 1.0, which clamp_zoom returns for unusable input.
constexpr std::array<double, 8> kZoomSteps = {0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

// Gives nothing for a missing key, a fraction or a number outside int. The range is checked before
// the cast, so 4294967297 is refused rather than wrapping to 1.
std::optional<int> read_int(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(value);
  }
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

// A monitor starting at x 0 accepts a 1000 wide window at x -900, which leaves 100 pixels on it,
// but not one at x -950, which leaves 50. A window narrower than kGrabWidth must lie fully within
// the monitor's width.
bool reachable_on(const WindowRect& window, const WindowRect& monitor) {
  const long left = std::max<long>(window.x, monitor.x);
  const long right =
      std::min<long>(static_cast<long>(window.x) + window.width, static_cast<long>(monitor.x) + monitor.width);
  const bool top_inside = window.y >= monitor.y &&
                          static_cast<long>(window.y) + kGrabHeight <= static_cast<long>(monitor.y) + monitor.height;
  return top_inside && right - left >= std::min(kGrabWidth, window.width);
}

}  // namespace

WindowState parse_window_state(std::string_view text) {
  WindowState state;
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // next line returns the defaults.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return state;
  const auto x = read_int(doc, "x");
  const auto y = read_int(doc, "y");
  const auto width = read_int(doc, "width");
  const auto height = read_int(doc, "height");
  // The rectangle is taken whole or not at all; one bad member drops all four.
  if (x && y && width && height && *width > 0 && *height > 0) state.geometry = WindowRect{*x, *y, *width, *height};
  if (const auto it = doc.find("maximized"); it != doc.end() && it->is_boolean()) state.maximized = it->get<bool>();
  if (const auto it = doc.find("zoom"); it != doc.end() && it->is_number()) {
    const double zoom = it->get<double>();
    if (std::isfinite(zoom) && zoom > 0) state.zoom = zoom;
  }
  return state;
}

std::string serialise_window_state(const WindowState& state) {
  json doc = json::object();
  if (state.geometry) {
    doc["x"] = state.geometry->x;
    doc["y"] = state.geometry->y;
    doc["width"] = state.geometry->width;
    doc["height"] = state.geometry->height;
  }
  doc["maximized"] = state.maximized;
  if (state.zoom) doc["zoom"] = *state.zoom;
  return doc.dump(2) + "\n";
}

std::optional<WindowRect> restore_geometry(const std::optional<WindowRect>& saved, std::span<const WindowRect> monitors,
                                           const WindowSettings& bounds) {
  if (!saved) return std::nullopt;
  WindowRect rect = *saved;
  // Sizes are clamped before the monitor test because the width affects the overlap. std::clamp
  // needs each minimum to be no greater than its maximum.
  rect.width = std::clamp(rect.width, bounds.min_width, bounds.max_width);
  rect.height = std::clamp(rect.height, bounds.min_height, bounds.max_height);
  for (const WindowRect& monitor : monitors) {
    if (reachable_on(rect, monitor)) return rect;
  }
  return std::nullopt;
}

std::span<const double> zoom_steps() { return kZoomSteps; }

double clamp_zoom(double zoom) {
  if (!std::isfinite(zoom) || zoom <= 0) return 1.0;
  double best = kZoomSteps.front();
  for (double step : kZoomSteps) {
    // The strict comparison keeps the earlier, smaller step on a tie.
    if (std::abs(step - zoom) < std::abs(best - zoom)) best = step;
  }
  return best;
}

// Snaps first, then moves: 1.3 becomes 1.25, and a positive direction gives 1.5. At either end of
// the ladder the value stays put.
double step_zoom(double current, int direction) {
  const double here = clamp_zoom(current);
  const auto it = std::find(kZoomSteps.begin(), kZoomSteps.end(), here);
  const long index = std::distance(kZoomSteps.begin(), it) + (direction > 0 ? 1 : direction < 0 ? -1 : 0);
  return kZoomSteps[static_cast<size_t>(std::clamp<long>(index, 0, kZoomSteps.size() - 1))];
}

double effective_zoom(double chosen, int window_width, int min_page_width) {
  if (window_width <= 0 || min_page_width <= 0) return chosen;
  // A 900 wide window with a 600 minimum caps zoom at 1.5. The cap never falls below 1.0, however
  // narrow the window.
  const double widest = std::max(1.0, static_cast<double>(window_width) / min_page_width);
  return std::min(chosen, widest);
}

std::string window_state_path(const char* xdg_state_home, const char* home, std::string_view identifier) {
  const std::string file = "/" + std::string(identifier) + "/window-state.json";
  // Relative values are invalid by the base directory rules and are ignored.
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return xdg_state_home + file;
  // An empty result means neither variable held an absolute path.
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state" + file;
  return {};
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// Returns nothing on success and the failure text otherwise.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
  const std::filesystem::path target(path);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return "cannot create " + target.parent_path().string() + ": " + error.message();
  // The temporary file sits in the target's directory because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot create a file beside " + path + ": " + std::strerror(errno);
  auto fail = [&](const char* what) {
    // The message is built first, since close and unlink may overwrite errno.
    std::string reason = std::string(what) + " " + temp + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return reason;
  };
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot write");
    // A write may take only part of the text, so the loop resumes after the bytes accepted.
    written += static_cast<size_t>(n);
  }
  // The rename must not land before the bytes do, or a crash could leave an
  // empty file where a good one was.
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return "cannot close " + temp + ": " + std::strerror(errno);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return reason;
  }
  return std::nullopt;
}

}  // namespace kavio
