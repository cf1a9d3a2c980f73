// The content security policy of the private origin: made by the web
// client's build (content-security-policy.txt beside index.html), checked
// and embedded by the asset generator, sent with every file the origin
// serves. Header-only, so the generator checks it by the same rule the
// tests hold it to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavio::assets {

// The policy file's text without the line break the build ends it with.
inline std::string_view trim_content_policy(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// What makes a policy unusable as a header value, or nothing. A header is
// one line of visible ASCII; a policy without script-src or with an eval
// allowance is not the client's policy.
inline std::optional<std::string> content_policy_problem(std::string_view policy) {
  if (policy.empty()) return std::string("the content policy is empty");
  for (char c : policy) {
    if (c < 0x20 || c > 0x7e) return std::string("the content policy is not one line of visible ASCII");
  }
  if (policy.find("script-src ") == std::string_view::npos) {
    return std::string("the content policy names no script-src");
  }
  if (policy.find("unsafe-eval") != std::string_view::npos) {
    return std::string("the content policy allows eval");
  }
  return std::nullopt;
}

}  // namespace kavio::assets
