#include "shortcuts.h"

namespace kavio {

namespace {

// X keysyms, the values GDK hands over for these keys.
constexpr unsigned kKeyLeft = 0xff51;
constexpr unsigned kKeypadLeft = 0xff96;
constexpr unsigned kKeyF11 = 0xffc8;
constexpr unsigned kKeyQ = 0x71;
constexpr unsigned kKeyUpperQ = 0x51;
constexpr unsigned kKeyPlus = 0x2b;
constexpr unsigned kKeyEqual = 0x3d;
constexpr unsigned kKeypadAdd = 0xffab;
constexpr unsigned kKeyMinus = 0x2d;
constexpr unsigned kKeyUnderscore = 0x5f;
constexpr unsigned kKeypadSubtract = 0xffad;
constexpr unsigned kKey0 = 0x30;
constexpr unsigned kKeyParenRight = 0x29;  // Shift+0 on a US layout
constexpr unsigned kKeypad0 = 0xffb0;
constexpr unsigned kKeypadInsert = 0xff9e;  // keypad 0 with Num Lock off

}  // namespace

std::string_view to_string(ShortcutAction action) {
  switch (action) {
    case ShortcutAction::none: return "none";
    case ShortcutAction::back: return "back";
    case ShortcutAction::quit: return "quit";
    case ShortcutAction::toggle_fullscreen: return "toggle_fullscreen";
    case ShortcutAction::zoom_in: return "zoom_in";
    case ShortcutAction::zoom_out: return "zoom_out";
    case ShortcutAction::zoom_reset: return "zoom_reset";
  }
  return "none";
}

ShortcutAction shortcut_for(const KeyChord& chord) {
  if (chord.super) return ShortcutAction::none;  // the desktop's own keys
  const unsigned k = chord.keyval;
  if (!chord.control && !chord.alt) return k == kKeyF11 ? ShortcutAction::toggle_fullscreen : ShortcutAction::none;
  if (chord.alt && !chord.control) {
    return k == kKeyLeft || k == kKeypadLeft ? ShortcutAction::back : ShortcutAction::none;
  }
  if (chord.alt) return ShortcutAction::none;  // Control+Alt belongs to the desktop
  if (k == kKeyQ || k == kKeyUpperQ) return ShortcutAction::quit;
  if (k == kKeyPlus || k == kKeyEqual || k == kKeypadAdd) return ShortcutAction::zoom_in;
  if (k == kKeyMinus || k == kKeyUnderscore || k == kKeypadSubtract) return ShortcutAction::zoom_out;
  if (k == kKey0 || k == kKeyParenRight || k == kKeypad0 || k == kKeypadInsert) return ShortcutAction::zoom_reset;
  return ShortcutAction::none;
}

int WheelZoom::feed(double delta_y) {
  // A turn back the other way starts over rather than undoing a half notch.
  if ((delta_y < 0) != (pending_ < 0)) pending_ = 0;
  pending_ += delta_y;
  if (pending_ <= -1) {
    pending_ = 0;
    return 1;
  }
  if (pending_ >= 1) {
    pending_ = 0;
    return -1;
  }
  return 0;
}

}  // namespace kavio
