// The desktop keys every window answers, whatever page it shows.
#pragma once

#include <string_view>

namespace kavio {

enum class ShortcutAction { none, back, quit, toggle_fullscreen, zoom_in, zoom_out, zoom_reset };

std::string_view to_string(ShortcutAction action);

// One key press: the key value (GDK's key values are the X keysyms) and the
// modifiers that were held. Shift is left out on purpose: "+" is Shift+"="
// on most layouts and must zoom all the same.
struct KeyChord {
  unsigned keyval = 0;
  bool control = false;
  bool alt = false;
  bool super = false;
};

ShortcutAction shortcut_for(const KeyChord& chord);

// Control + mouse wheel: one zoom step per notch. A touchpad's smooth
// scrolling arrives in fractions of a notch, which add up until they make
// one; up zooms in. feed() answers +1, -1 or 0 (no step yet).
class WheelZoom {
 public:
  int feed(double delta_y);

 private:
  double pending_ = 0;
};

}  // namespace kavio
