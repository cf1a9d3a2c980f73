/*
 * Checks the two ways the window's input becomes an action: shortcut_for maps one key chord to one
 * ShortcutAction and depends on nothing but that chord, while WheelZoom keeps a running sum of
 * scroll deltas between calls and answers with zoom steps.
 */
#include "shortcuts.h"

#include <gtest/gtest.h>

#include <vector>

using kavio::KeyChord;
using kavio::ShortcutAction;

namespace {
// X keysyms as GDK reports them.
constexpr unsigned kLeft = 0xff51, kKpLeft = 0xff96, kRight = 0xff53, kF11 = 0xffc8, kF5 = 0xffc2;
// For printable ASCII the keysym equals the character code, so character literals serve here.
constexpr unsigned kQ = 'q', kUpperQ = 'Q', kW = 'w', kA = 'a';
// Keypad keys have keysyms of their own, and Shift changes the keysym reported: on a US layout "+"
// is Shift with "=", and ")" is Shift with "0". Each form therefore needs its own row.
constexpr unsigned kPlus = '+', kEqual = '=', kKpAdd = 0xffab, kMinus = '-', kUnderscore = '_', kKpSubtract = 0xffad;
constexpr unsigned kZero = '0', kParenRight = ')', kKp0 = 0xffb0, kOne = '1';
}  // namespace

TEST(Shortcuts, EachKeyWithItsModifiers) {
  struct Case {
    KeyChord chord;
    ShortcutAction expected;
  };
  const bool C = true, A = true, Super = true, _ = false;
  // The columns after the key are Control, Alt and Super. A shortcut needs its exact modifiers:
  // Alt with Left goes back, but adding Control or Super gives none.
  const std::vector<Case> cases = {
      {{kLeft, _, A, _}, ShortcutAction::back},
      {{kKpLeft, _, A, _}, ShortcutAction::back},
      {{kLeft, _, _, _}, ShortcutAction::none},      // the caret's key
      {{kLeft, C, _, _}, ShortcutAction::none},      // a word to the left
      {{kLeft, C, A, _}, ShortcutAction::none},      // the desktop's workspace switch
      {{kLeft, _, A, Super}, ShortcutAction::none},  // the desktop's own
      {{kRight, _, A, _}, ShortcutAction::none},
      {{kQ, C, _, _}, ShortcutAction::quit},
      {{kUpperQ, C, _, _}, ShortcutAction::quit},  // with Caps Lock or Shift
      {{kQ, _, _, _}, ShortcutAction::none},       // typing the letter
      {{kQ, _, A, _}, ShortcutAction::none},
      {{kW, C, _, _}, ShortcutAction::none},
      {{kF11, _, _, _}, ShortcutAction::toggle_fullscreen},
      {{kF11, C, _, _}, ShortcutAction::none},
      {{kF5, _, _, _}, ShortcutAction::none},
      {{kPlus, C, _, _}, ShortcutAction::zoom_in},
      {{kEqual, C, _, _}, ShortcutAction::zoom_in},
      {{kKpAdd, C, _, _}, ShortcutAction::zoom_in},
      {{kEqual, _, _, _}, ShortcutAction::none},
      {{kMinus, C, _, _}, ShortcutAction::zoom_out},
      {{kUnderscore, C, _, _}, ShortcutAction::zoom_out},
      {{kKpSubtract, C, _, _}, ShortcutAction::zoom_out},
      {{kMinus, _, _, _}, ShortcutAction::none},
      {{kZero, C, _, _}, ShortcutAction::zoom_reset},
      {{kParenRight, C, _, _}, ShortcutAction::zoom_reset},
      {{kKp0, C, _, _}, ShortcutAction::zoom_reset},
      {{kZero, _, _, _}, ShortcutAction::none},
      {{kOne, C, _, _}, ShortcutAction::none},
      {{kA, C, _, _}, ShortcutAction::none},  // select all stays the text's
      {{kEqual, C, A, _}, ShortcutAction::none},
  };
  for (const Case& c : cases) {
    // Keyvals are printed in hexadecimal, as keysyms are usually written: 65361 shows as ff51.
    EXPECT_EQ(kavio::shortcut_for(c.chord), c.expected)
        << std::hex << c.chord.keyval << " ctrl=" << c.chord.control << " alt=" << c.chord.alt
        << " super=" << c.chord.super << " gave " << kavio::to_string(kavio::shortcut_for(c.chord));
  }
}

TEST(Shortcuts, WheelZoomsOneStepPerNotch) {
  struct Case {
    const char* name;
    std::vector<double> deltas;
    std::vector<int> steps;
  };
  // A negative delta is a scroll up and zooms in. Fractions add up until they make a whole notch:
  // four times -0.25 gives 0, 0, 0, 1. Opposite movements cancel out, so -0.5, 0.5, -0.5 ends at
  // -0.5 without a step. One event gives at most one step, even at -3.5.
  const std::vector<Case> cases = {
      {"notch up", {-1}, {1}},
      {"notch down", {1}, {-1}},
      {"three notches", {-1, -1, -1}, {1, 1, 1}},
      {"touchpad quarters", {-0.25, -0.25, -0.25, -0.25}, {0, 0, 0, 1}},
      {"half back and forth", {-0.5, 0.5, -0.5}, {0, 0, 0}},
      {"a long swipe is one step", {-3.5}, {1}},
      {"stop events", {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // A new object for each case, because a fraction left over from one would count towards the
    // next.
    kavio::WheelZoom wheel;
    std::vector<int> steps;
    for (double d : c.deltas) steps.push_back(wheel.feed(d));
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}
