// A request's way through the relay, cut where it goes upstream: what is
// answered at once, or the exchange to make and how its result becomes the
// answer. The relay thread runs the exchange itself, one at a time; the
// picture thread starts it on its pool and finishes it when it ends, so
// pictures wait for their upstream side by side.
#pragma once

#include <functional>
#include <optional>

#include "relay_detail.h"
#include "upstream_client.h"

namespace kavio::relay {

struct ExchangePlan {
  std::optional<RelayResponse> answer;                  // answered without going upstream
  UpstreamRequest upstream;                             // otherwise this goes upstream,
  std::function<RelayResponse(UpstreamResult)> finish;  // and its result makes the answer
};

ExchangePlan plan_relay_request(const RelayConfig& config, const RelayRequest& request);
ExchangePlan plan_proxy_image(const RelayConfig& config, const RelayRequest& request);

// Runs the plan's exchange, if it has one, on the calling thread.
RelayResponse carry_out(const RelayConfig& config, ExchangePlan plan);

}  // namespace kavio::relay
