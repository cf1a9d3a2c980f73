// One upstream HTTP exchange with libcurl: a fresh handle per call, nothing
// reused between calls (no connection, cookie or cache survives).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kavio/relay.h"

namespace kavio::relay {

struct UpstreamRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;  // already filtered; sent in this order
  std::string body;             // sent only when not empty
  bool client_sets_accept_encoding = false;
  bool client_sets_user_agent = false;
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

}  // namespace kavio::relay
