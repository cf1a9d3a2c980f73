#include "navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kavio::NavigationDecision;
using kavio::NavigationKind;
using kavio::NavigationTarget;

constexpr std::string_view kOrigin = "shell://localhost/";

TEST(NavigationPolicy, TheClientIsNeverReplacedByAnotherTopLevelPage) {
  constexpr auto main = NavigationTarget::main_frame, frame = NavigationTarget::subframe,
                 window = NavigationTarget::new_window;
  constexpr auto link = NavigationKind::link, form = NavigationKind::form, other = NavigationKind::other,
                 back = NavigationKind::back_forward, reload = NavigationKind::reload;
  constexpr auto allow = NavigationDecision::allow, open = NavigationDecision::open_externally,
                 refuse = NavigationDecision::refuse;
  struct Case {
    std::string url;
    NavigationTarget target;
    NavigationKind kind;
    bool gesture;
    NavigationDecision expected;
  };
  const std::vector<Case> cases = {
      // The client's own pages, loads and history.
      {"shell://localhost/index.html", main, other, false, allow},
      {"shell://localhost/index.html#/pages/home/index", main, link, true, allow},
      {"shell://localhost/index.html", main, reload, false, allow},
      {"shell://localhost/index.html#/a", main, back, false, allow},
      // Leaving the client from the top: a link or form the learner used goes
      // to the browser (a target=_top link in the in-app web page's frame).
      {"https://pay.example/order?id=1&from=desktop", main, link, true, open},
      {"http://help.example/", main, link, false, open},
      {"https://service.example/submit", main, form, true, open},
      {"https://service.example/next", main, other, true, open},
      // ... anything else is refused: scripts, automation loads, drops of
      // web addresses without a click, history into the unknown.
      {"https://elsewhere.example/", main, other, false, refuse},
      {"https://elsewhere.example/", main, back, false, refuse},
      {"https://elsewhere.example/", main, reload, false, refuse},
      // Other schemes never leave and never replace.
      {"file:///etc/hostname", main, other, false, refuse},
      {"FILE:///etc/hostname", main, link, true, refuse},
      {"about:blank", main, link, true, refuse},
      {"data:text/html,<p>x", main, link, true, refuse},
      {"ftp://files.example/a", main, link, true, refuse},
      {"mailto:a@example.com", main, link, true, refuse},
      {"shell://other/index.html", main, other, false, refuse},
      {"shell://localhost", main, other, false, refuse},
      // Frames: the in-app web page shows service pages and their links.
      {"https://service.example/m/agreement", frame, other, false, allow},
      {"https://service.example/m/next", frame, link, true, allow},
      {"about:blank", frame, other, false, allow},
      {"shell://localhost/index.html", frame, other, false, allow},
      {"file:///etc/passwd", frame, link, true, refuse},
      // New windows: web addresses to the browser, never a second client.
      {"https://service.example/popup", window, link, true, open},
      {"https://service.example/popup", window, other, true, open},
      {"https://service.example/popup", window, other, false, refuse},
      {"shell://localhost/index.html", window, link, true, refuse},
      {"javascript:alert(1)", window, link, true, refuse},
  };
  for (const Case& c : cases) {
    const auto got = kavio::decide_navigation({c.url, c.target, c.kind, c.gesture}, kOrigin);
    EXPECT_EQ(got, c.expected) << c.url << " (target " << static_cast<int>(c.target) << ", kind "
                               << static_cast<int>(c.kind) << ", gesture " << c.gesture
                               << "): " << kavio::to_string(got);
  }
}

}  // namespace
