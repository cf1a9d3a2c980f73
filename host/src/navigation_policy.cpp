#include "navigation_policy.h"

#include <string>

#include "kavio/text.h"

namespace kavio {
namespace {

// The scheme in lower case ("" when there is none).
std::string scheme_of(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  return ascii_lower(url.substr(0, colon));
}

}  // namespace

NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view private_origin) {
  const std::string scheme = scheme_of(request.url);
  // A dropped or handed-over file would show the file in place of the
  // client, or in a frame read local files; never.
  if (scheme == "file") return NavigationDecision::refuse;
  const bool own = request.url.starts_with(private_origin);
  switch (request.target) {
    case NavigationTarget::subframe: return NavigationDecision::allow;
    case NavigationTarget::main_frame:
      if (own) return NavigationDecision::allow;
      break;
    case NavigationTarget::new_window:
      // One window only: the client never opens a second copy of itself.
      if (own) return NavigationDecision::refuse;
      break;
  }
  // Leaving the client: a web address the learner asked for (a link, a
  // form, or any navigation started by their own click) goes to the default
  // browser; anything else, such as a script or an automation load,
  // is refused, so a page cannot open browser windows on its own.
  const bool asked =
      request.kind == NavigationKind::link || request.kind == NavigationKind::form || request.user_gesture;
  if ((scheme == "http" || scheme == "https") && asked) return NavigationDecision::open_externally;
  return NavigationDecision::refuse;
}

std::string_view to_string(NavigationDecision decision) {
  switch (decision) {
    case NavigationDecision::allow: return "allow";
    case NavigationDecision::open_externally: return "open externally";
    case NavigationDecision::refuse: return "refuse";
  }
  return "?";
}

}  // namespace kavio
