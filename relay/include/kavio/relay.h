// Loopback relay: forwards the web client's service calls to the upstream
// origin and relays pictures from allow-listed image hosts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavio::relay {

struct RelayConfig {
  // Address the relay listens on. The web client's relay base is fixed at
  // 127.0.0.1:27777; tests use ephemeral ports (0 picks one).
  std::string listen_host = "127.0.0.1";
  int port = 27777;  // after a successful listen: the port actually bound
  // Upstream origin. A forwarded address is composed from it and the
  // request target's path and query with libcurl's URL parser, so no target
  // can name another host; a path of the origin's own ("https://a/base")
  // comes before the target's.
  std::string upstream;
  // Origins besides the client's own (kClientOrigin, relay_detail.h) whose pages may call
  // the relay: exact serialised origins ("http://127.0.0.1:5173"). A request
  // that carries any other Origin is refused (403) and not forwarded. The
  // product reads them once at start from KAVIO_RELAY_ALLOWED_ORIGINS.
  std::vector<std::string> allowed_origins;
  // Hosts the image relay may fetch from, compared exactly with the parsed
  // (lower-cased, ASCII) host of the requested picture address.
  std::vector<std::string> image_hosts;
  // A loopback picture host (127.0.0.1, localhost, ...) is fetched only at
  // these ports: the service's own, that is the default upstream's and the
  // upstream's when they are on this machine (the relay forwards to the
  // latter anyway). Any other loopback port would let every local program
  // read this machine's private services through the relay. Empty: no
  // loopback picture host at all. The relay's own port is never fetched.
  // This is the only exception to the rule held on every redirect hop and
  // on the address actually connected: no loopback, private (10/8,
  // 172.16/12, 192.168/16, 100.64/10), link-local, unique-local or
  // unspecified address, nor an IPv4-mapped form of one.
  std::vector<uint16_t> image_loopback_ports;
  // Extra CA bundle trusted for https, in addition to the system roots.
  // Empty in the product; tests point it at their own test CA.
  std::string extra_ca_file;
  // Tests only: libcurl "host:port:address" entries (CURLOPT_RESOLVE) for
  // picture fetches, to make a name resolve to an address of their choice.
  std::vector<std::string> resolve_overrides;

  // Bounds on one upstream exchange. Every later service call waits while
  // one call's exchange lasts (pictures wait for a free picture slot), so
  // a stalled upstream must not hold the relay for ever: no byte moving in either direction for
  // `upstream_stall_timeout`, or the whole exchange exceeding `upstream_total_timeout`, counts as no answer. The web
  // client itself gives up on a call after 60 s.
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds upstream_stall_timeout{20000};
  std::chrono::milliseconds upstream_total_timeout{60000};

  // Where diagnostic lines go (one call per line, without the newline;
  // calls come from several threads but never overlap). Unset: standard
  // error.
  std::function<void(std::string_view)> log;

  // Called exactly once, from the relay thread, right after the attempt to
  // listen: nullopt when the relay is listening (and about to answer), else
  // why it could not (the port held by another program, ...). The host uses
  // it to tell the learner; unset: nothing is called.
  std::function<void(std::optional<std::string> listen_error)> on_listen;
};

// 127.0.0.1:27777, the given upstream, the build's image allow-list and the
// origins named in KAVIO_RELAY_ALLOWED_ORIGINS.
RelayConfig default_relay_config(std::string upstream);

// The relay thread's body: listens, then answers service calls strictly one
// at a time in their order, while a picture thread answers pictures, six at
// a time.
// Returns only when listening fails (after writing the diagnostic line and
// calling `on_listen` with the reason).
void run_relay(const RelayConfig& config);

}  // namespace kavio::relay
