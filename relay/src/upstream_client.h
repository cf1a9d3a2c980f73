// One upstream HTTP exchange with libcurl: a fresh handle per call, nothing
// reused between calls (no connection, cookie or cache survives).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavio/relay.h"
#include "loopback.h"

namespace kavio::relay {

struct UpstreamRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;  // already filtered; sent in this order
  std::string body;             // sent only when not empty
  bool client_sets_accept_encoding = false;
  bool client_sets_user_agent = false;
  // Run on every connection, redirects included, once it is open and before
  // the request goes out: the address being asked for, and the peer really
  // connected to (a proxy, when one is used). A refusal text ends the
  // exchange as no answer with that text.
  std::function<std::optional<std::string>(const HostPort& target, std::string_view peer_ip, int peer_port)>
      check_connection;
};

struct UpstreamResult {
  enum class Outcome {
    answered,       // status, content type and body are set
    no_answer,      // no final answer obtained (connect, TLS, time-out, ...)
    body_failed,    // the final answer's head arrived, its body did not
  };
  Outcome outcome = Outcome::no_answer;
  long status = 0;
  std::optional<std::string> content_type;
  std::string body;
  std::string error;  // for no_answer and body_failed
};

UpstreamResult fetch_upstream(const RelayConfig& config, const UpstreamRequest& request);

// Closes the sockets of this thread's last exchange. The relay thread calls
// it once the answer is on its way, so the page does not wait for them.
void release_upstream_sockets();

}  // namespace kavio::relay
