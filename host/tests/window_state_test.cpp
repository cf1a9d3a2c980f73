/*
 * Follows the window's saved place, maximised flag and zoom from disk to screen and back. Text
 * from the state file is parsed into a WindowState, its place is checked against the present
 * monitors and its zoom is snapped to a fixed step and limited by the window's width; on the way
 * out the state is serialised and written atomically. Most tests are tables over functions that
 * need no display, and the AtomicWrite fixture supplies a real folder for the file tests.
 */
#include "window_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

using kavio::WindowRect;
using kavio::WindowState;

TEST(WindowState, ReadsWhatIsSoundAndLeavesOutTheRest) {
  struct Case {
    const char* name;
    std::string text;
    WindowState expected;
  };
  const WindowRect place{100, 50, 800, 900};
  // Place, flag and zoom are judged separately: a bad place does not cost the zoom. The place
  // itself is all or nothing, so a missing y or a zero width drops the four numbers together.
  // 4294967296 is 2^32 and would become 0, a believable position, if it were cut to 32 bits before
  // the range check. 1e400 is beyond the largest double and must not come through as infinity.
  const std::vector<Case> cases = {
      {"full", R"({"x":100,"y":50,"width":800,"height":900,"maximized":true,"zoom":1.25})", {place, true, 1.25}},
      {"missing file", "", {}},
      {"not json", "{\"x\":100,", {}},
      {"not an object", "[100,50,800,900]", {}},
      {"no zoom", R"({"x":100,"y":50,"width":800,"height":900})", {place, false, std::nullopt}},
      {"negative place is a left monitor",
       R"({"x":-1200,"y":-20,"width":800,"height":900})",
       {WindowRect{-1200, -20, 800, 900}, false, std::nullopt}},
      {"part of the place", R"({"x":100,"width":800,"height":900,"zoom":1.5})", {std::nullopt, false, 1.5}},
      {"zero width", R"({"x":100,"y":50,"width":0,"height":900})", {}},
      {"negative height", R"({"x":100,"y":50,"width":800,"height":-900})", {}},
      {"fractional position", R"({"x":100.5,"y":50,"width":800,"height":900})", {}},
      {"numbers as text", R"({"x":"100","y":"50","width":"800","height":"900","zoom":"1.25"})", {}},
      {"beyond int", R"({"x":4294967296,"y":50,"width":800,"height":900})", {}},
      {"below int", R"({"x":-4294967296,"y":50,"width":800,"height":900})", {}},
      {"maximised not a flag", R"({"maximized":"yes","zoom":2})", {std::nullopt, false, 2.0}},
      {"zoom zero", R"({"zoom":0})", {}},
      {"zoom negative", R"({"zoom":-1.5})", {}},
      {"zoom huge", R"({"zoom":1e400})", {}},
      {"zoom an integer", R"({"zoom":2})", {std::nullopt, false, 2.0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavio::parse_window_state(c.text), c.expected) << c.name;
  }
}

TEST(WindowState, WhatIsWrittenReadsBackTheSame) {
  // The comparison is exact, and 0.8 has no exact binary form, so the writer must put out enough
  // digits for the same double to be read back. The states without a place or a zoom check that
  // absence survives too.
  const std::vector<WindowState> states = {
      {WindowRect{-1200, 30, 964, 900}, true, 1.75},
      {std::nullopt, true, 0.8},
      {WindowRect{0, 0, 492, 825}, false, std::nullopt},
  };
  for (const WindowState& state : states) {
    const std::string text = kavio::serialise_window_state(state);
    EXPECT_EQ(kavio::parse_window_state(text), state) << text;
  }
}

TEST(WindowState, RestoresOnlyAPlaceThatCanBeGrabbed) {
  const kavio::WindowSettings bounds;  // 492 x 825 to 964 x 1124
  // With a single monitor the title bar's visible width is easy to follow: at x = -736 an 800 wide
  // window shows 64 px, which is enough, and at x = -760 or x = 1240 it shows 40 px, which is not.
  const std::vector<WindowRect> one = {{0, 0, 1280, 1024}};
  // A tall monitor on the left, a shorter one on the right.
  const std::vector<WindowRect> two = {{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    std::optional<WindowRect> saved;
    const std::vector<WindowRect>& monitors;
    std::optional<WindowRect> expected;
  };
  // What counts is whether the title bar can be reached, not whether the window fits: one that
  // starts at y = 600 and ends at 1500 on a 1024 high screen is kept. Height is judged per
  // monitor, so y = 1100 at x = 2400 is refused although the left monitor reaches down to 1200. A
  // bad size is brought within the bounds and keeps its position, while a bad position discards
  // the whole place.
  const std::vector<Case> cases = {
      {"nothing saved", std::nullopt, one, std::nullopt},
      {"fits", WindowRect{100, 50, 800, 900}, one, WindowRect{100, 50, 800, 900}},
      {"hangs off the bottom", WindowRect{100, 600, 800, 900}, one, WindowRect{100, 600, 800, 900}},
      {"a monitor no longer there", WindowRect{3000, 100, 800, 900}, one, std::nullopt},
      {"title bar above the screen", WindowRect{100, -40, 800, 900}, one, std::nullopt},
      {"title bar under the bottom edge", WindowRect{100, 1000, 800, 900}, one, std::nullopt},
      {"64 px of title bar on the left edge", WindowRect{-736, 50, 800, 900}, one, WindowRect{-736, 50, 800, 900}},
      {"40 px of title bar on the left edge", WindowRect{-760, 50, 800, 900}, one, std::nullopt},
      {"40 px of title bar on the right edge", WindowRect{1240, 50, 800, 900}, one, std::nullopt},
      {"on the second monitor", WindowRect{2000, 100, 800, 900}, two, WindowRect{2000, 100, 800, 900}},
      {"below the shorter monitor", WindowRect{2400, 1100, 800, 900}, two, std::nullopt},
      {"across both monitors", WindowRect{1500, 100, 800, 900}, two, WindowRect{1500, 100, 800, 900}},
      {"too large", WindowRect{10, 10, 3000, 2000}, one, WindowRect{10, 10, 964, 1124}},
      {"too small", WindowRect{10, 10, 100, 100}, one, WindowRect{10, 10, 492, 825}},
      {"no monitor at all", WindowRect{100, 50, 800, 900}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavio::restore_geometry(c.saved, c.monitors, bounds), c.expected) << c.name;
  }
}

TEST(WindowState, ZoomSnapsToTheNearestStepWithinTheRange) {
  // Comparisons with NaN are false, so a plain range check could let it through; it needs a row of
  // its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Values that make no sense as a zoom (NaN, either infinity, zero, negatives) become 1.0, while
  // a positive number outside the range goes to the nearer end: 0.1 gives 0.8 and 9.0 gives 2.0.
  // In between the nearest step wins: 0.86 is 0.04 from 0.9 and 0.06 from 0.8, so it gives 0.9.
  const std::vector<std::pair<double, double>> cases = {
      {1.0, 1.0},  {nan, 1.0},  {inf, 1.0},  {-inf, 1.0},  {0.0, 1.0}, {-2.0, 1.0}, {0.1, 0.8}, {0.8, 0.8},
      {0.86, 0.9}, {1.12, 1.1}, {1.2, 1.25}, {1.25, 1.25}, {1.6, 1.5}, {2.0, 2.0},  {9.0, 2.0},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(kavio::clamp_zoom(given), expected) << given;
  }
  const auto steps = kavio::zoom_steps();
  EXPECT_EQ(steps.front(), 0.8);
  EXPECT_EQ(steps.back(), 2.0);
}

TEST(WindowState, ZoomStepsUpAndDownAndStopsAtTheEnds) {
  struct Case {
    double from;
    int direction;
    double expected;
  };
  // A value between steps is snapped first and then moved: 1.3 counts as 1.25, so up gives 1.5 and
  // down gives 1.1. In the same way 7.0 counts as 2.0 and goes down to 1.75. Direction 0 stays
  // where it is.
  const std::vector<Case> cases = {
      {1.0, 1, 1.1},  {1.1, 1, 1.25}, {1.25, 1, 1.5}, {1.75, 1, 2.0}, {2.0, 1, 2.0}, {1.0, -1, 0.9},
      {0.9, -1, 0.8}, {0.8, -1, 0.8}, {1.3, 1, 1.5},  {1.3, -1, 1.1}, {1.5, 0, 1.5}, {7.0, -1, 1.75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavio::step_zoom(c.from, c.direction), c.expected) << c.from << " " << c.direction;
  }
  // Eight steps up from the smallest reach the largest, one at a time.
  double zoom = 0.8;
  // Starts at index 1 because 0.8 is the entry at index 0. Feeding each result back in shows that
  // no step is skipped or repeated.
  for (size_t i = 1; i < kavio::zoom_steps().size(); ++i) {
    zoom = kavio::step_zoom(zoom, 1);
    EXPECT_EQ(zoom, kavio::zoom_steps()[i]);
  }
}

TEST(WindowState, ZoomLeavesThePageTheWidthItLaysOutFor) {
  struct Case {
    double chosen;
    int width;
    double expected;
  };
  // The limit is the window's width divided by the 320 px the page needs: 492 / 320 = 1.5375, so
  // 2.0 is cut to that but 1.5 stays. At 300 the quotient is 0.9375, yet a larger choice is cut
  // only to 1.0. A width of 0 sets no limit.
  const std::vector<Case> cases = {
      {2.0, 964, 2.0},                                              // 482 CSS px
      {2.0, 640, 2.0},                                              // exactly 320
      {2.0, 492, 492 / 320.0},                                      // the narrowest window: as much as fits
      {1.5, 492, 1.5},         {1.75, 560, 1.75}, {2.0, 300, 1.0},  // narrower than the page: never below 100 %
      {0.8, 300, 0.8},                                              // zooming out is always allowed
      {1.25, 0, 1.25},                                              // no size known yet
  };
  for (const Case& c : cases) {
    // The expected value can be a quotient, so this allows for a tiny rounding difference where
    // other zoom tests compare exactly.
    EXPECT_DOUBLE_EQ(kavio::effective_zoom(c.chosen, c.width, 320), c.expected) << c.chosen << " at " << c.width;
  }
}

TEST(WindowState, FileLivesInTheUsersStateFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // An XDG folder counts only when it is absolute; unset, empty and relative values fall back to
  // .local/state under the home folder. If that is not absolute either, the result is an empty
  // path rather than one that depends on the working directory.
  const std::vector<Case> cases = {
      {"/tmp/state", "/home/a", "/tmp/state/com.kavio.desktop/window-state.json"},
      {nullptr, "/home/a", "/home/a/.local/state/com.kavio.desktop/window-state.json"},
      {"", "/home/a", "/home/a/.local/state/com.kavio.desktop/window-state.json"},
      {"relative/state", "/home/a", "/home/a/.local/state/com.kavio.desktop/window-state.json"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavio::window_state_path(c.xdg, c.home, "com.kavio.desktop"), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// Gives each test a folder named after it, so the tests here do not see one another's files. The
// folder is removed before the test as well as after it, because a run that was killed never
// reaches TearDown.
class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("kavio-state-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // Lists one level only, in whatever order the file system returns; callers that expect several
  // names must sort them.
  std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
  std::filesystem::path root_;
};

TEST_F(AtomicWrite, CreatesTheFolderAndReplacesTheFileLeavingNothingBeside) {
  // Neither folder level exists yet, so the first write has to create both.
  const std::string path = (root_ / "state" / "com.kavio.desktop" / "window-state.json").string();
  ASSERT_EQ(kavio::write_file_atomically(path, "first\n"), std::nullopt);
  EXPECT_EQ(kavio::read_text_file(path), "first\n");
  ASSERT_EQ(kavio::write_file_atomically(path, "second, longer\n"), std::nullopt);
  EXPECT_EQ(kavio::read_text_file(path), "second, longer\n");
  // A helper file left behind by either write would show up here as a second name.
  EXPECT_EQ(names_in(root_ / "state" / "com.kavio.desktop"), std::vector<std::string>{"window-state.json"});
}

TEST_F(AtomicWrite, AFailureSaysWhyAndKeepsTheOldFile) {
  std::filesystem::create_directories(root_);
  const std::string path = (root_ / "window-state.json").string();
  ASSERT_EQ(kavio::write_file_atomically(path, "kept\n"), std::nullopt);
  // A folder where the file should be cannot be replaced by a file.
  const std::string blocked = (root_ / "blocked").string();
  // The inner folder keeps "blocked" from being empty, so it cannot be quietly removed to make
  // room for the file.
  std::filesystem::create_directories(root_ / "blocked" / "inside");
  const auto error = kavio::write_file_atomically(blocked, "lost\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cannot replace"), std::string::npos) << *error;
  // A file where the folder should be.
  const auto no_folder = kavio::write_file_atomically((root_ / "window-state.json" / "x.json").string(), "lost\n");
  ASSERT_TRUE(no_folder.has_value());
  EXPECT_NE(no_folder->find("cannot create"), std::string::npos) << *no_folder;
  // Read only after both failures, so it shows that neither touched the file, even though the
  // second used its path as a folder.
  EXPECT_EQ(kavio::read_text_file(path), "kept\n");
  auto names = names_in(root_);
  std::sort(names.begin(), names.end());
  // Also shows that the failed replacement removed whatever it had written beside the target.
  EXPECT_EQ(names, (std::vector<std::string>{"blocked", "window-state.json"}));
  // A missing file is reported as nullopt, not as empty text.
  EXPECT_EQ(kavio::read_text_file((root_ / "missing.json").string()), std::nullopt);
}
