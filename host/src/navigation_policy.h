// What the window does with a navigation: the client on the private origin
// must never be replaced by another top-level page, since nothing would
// bring it back (no address bar, no back button, no bridge on the stranger).
// Kept free of the web view so every rule is a row of a test table.
#pragma once

#include <string_view>

namespace kavio {

enum class NavigationTarget {
  main_frame,  // the window's top document
  subframe,    // a frame inside it (the in-app web page shows service pages so)
  new_window,  // target=_blank, window.open
};

enum class NavigationKind { link, form, back_forward, reload, other };

struct NavigationRequest {
  std::string_view url;
  NavigationTarget target = NavigationTarget::main_frame;
  NavigationKind kind = NavigationKind::other;
  bool user_gesture = false;
};

enum class NavigationDecision {
  allow,            // the web view goes ahead
  open_externally,  // handed to the default browser; the client stays
  refuse,           // nothing happens; the client stays
};

// `private_origin` is the client's own origin, e.g. "shell://localhost/".
NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view private_origin);

std::string_view to_string(NavigationDecision decision);

}  // namespace kavio
