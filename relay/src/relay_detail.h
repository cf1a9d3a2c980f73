// The relay's internals shared by its sources, its tests and the fuzz
// targets; the host sees only kavio/relay.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavio/relay.h"

namespace kavio::relay {

// The web client's own origin in the desktop window.
inline constexpr std::string_view kClientOrigin = "shell://localhost";

// The origins of a comma-separated list: blanks around each and one
// trailing "/" dropped, scheme and host lower-cased, empty entries skipped.
std::vector<std::string> parse_allowed_origins(std::string_view list);

// ---- One request and its answer, as the relay thread sees them -----------

struct Header {
  std::string name;
  std::string value;
};

struct RelayRequest {
  std::string method;           // the method token as received
  std::string target;           // the request target as received, not decoded
  std::vector<Header> headers;  // in the order received
  std::string body;
  // Set when the body could not be read (bad framing, client gone, too
  // large); the request then carries no usable body.
  std::optional<std::string> body_error;
};

struct RelayResponse {
  int status = 200;
  std::vector<Header> headers;  // written in this order
  std::string body;
};

// Admits (Host naming the relay at config.port, Origin, a path for target),
// then routes, forwards or answers one request completely, with the
// cross-origin headers for its origin. Never throws.
RelayResponse handle_relay_request(const RelayConfig& config, const RelayRequest& request);

// {"error_code":-status,"error_reason":"..."} with its Content-Type. The
// cross-origin headers are added where the request is known
// (handle_relay_request and the relay's own routes).
RelayResponse json_error_response(int status, std::string_view reason);

// Appends the cross-origin headers for a request from `origin` (an allowed
// one: the four Access-Control headers naming it, in their fixed order), or
// from no origin at all (empty: none of them), and "Vary: Origin" either way.
void add_cors_headers(RelayResponse& response, std::string_view origin);

// True when the target contains "/images/" and ends with a picture
// extension (tested on the whole target, query included; case-sensitive).
bool is_static_image_path(std::string_view target);

// The image route alone (no admission, no cross-origin headers): fetches an
// allow-listed picture and answers with it.
RelayResponse proxy_image(const RelayConfig& config, const RelayRequest& request);

// Decodes %XX escapes ("+" stays "+"). Byte sequences that are not valid
// UTF-8 after decoding are replaced by U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace kavio::relay
