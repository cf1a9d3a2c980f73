// Who may use the relay, and what it may reach for them.
//
// The relay listens on loopback, but every web page open in the learner's
// browser can send requests there, and a site that rebinds its own name to
// 127.0.0.1 sends them with its own name in Host. So before anything is
// forwarded: the Host must name the relay itself, a request that carries an
// Origin must come from the client (or an origin named at start), and the
// target must be a path, from which the upstream address is composed with
// libcurl's URL parser rather than by appending text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "relay_detail.h"

namespace kavio::relay {

struct Admission {
  // The answer that refuses the request, when it is refused; nothing of it
  // goes upstream then.
  std::optional<RelayResponse> refusal;
  // The request's Origin when it is an allowed one; empty when the request
  // carries none (or is refused).
  std::string origin;
};

Admission admit_request(const RelayConfig& config, const RelayRequest& request);

// The upstream address for a target that begins with "/": the upstream's
// scheme, host and port, its own path (if any) followed by the target's
// path, and the target's query. Nothing when the two cannot be composed
// into an address on the upstream's own host and port.
std::optional<std::string> upstream_address(const std::string& upstream, std::string_view target);

// A target or an address as diagnostic lines show it: values of query
// fields that carry a session, token, key or password (also inside an
// address carried in a field, such as the image relay's url=) and any
// user information before the host are replaced by "***".
std::string redacted(std::string_view target_or_address);

}  // namespace kavio::relay
