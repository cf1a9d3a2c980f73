// One upstream HTTP exchange with libcurl: a fresh handle per call over the
// calling thread's kept connections (and TLS sessions); nothing else of a
// call (headers, cookies, authentication) reaches the next.
#pragma once

#include <atomic>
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
    answered,     // status, content type and body are set
    no_answer,    // no final answer obtained (connect, TLS, time-out, ...)
    body_failed,  // the final answer's head arrived, its body did not
  };
  Outcome outcome = Outcome::no_answer;
  long status = 0;
  std::optional<std::string> content_type;
  std::string body;
  std::string error;  // for no_answer and body_failed
};

UpstreamResult fetch_upstream(const RelayConfig& config, const UpstreamRequest& request);

// While `*flag` is set, exchanges run by the calling thread end at once (as
// no answer): a stopping relay does not wait for a stalled upstream.
// nullptr: nothing ends them early.
void cancel_upstream_exchanges_on(const std::atomic<bool>* flag);

}  // namespace kavio::relay
