// Loopback relay: forwards the web client's service calls to the upstream
// origin and relays pictures from allow-listed image hosts.
#pragma once

#include <string>
#include <vector>

namespace kavio::relay {

struct RelayConfig {
  // Address the relay listens on. The web client's relay base is fixed at
  // 127.0.0.1:27777; tests use ephemeral ports.
  std::string listen_host = "127.0.0.1";
  int port = 27777;
  // Upstream origin, used verbatim: forwarded addresses are this text
  // followed directly by the request target.
  std::string upstream;
  // Hosts the image relay may fetch from, compared exactly with the parsed
  // (lower-cased, ASCII) host of the requested picture address.
  std::vector<std::string> image_hosts;
  // Extra CA bundle trusted for https, in addition to the system roots.
  // Empty in the product; tests point it at their own test CA.
  std::string extra_ca_file;
};

// The relay thread's body: listens, then answers requests strictly one at a
// time. Returns only when listening fails (after writing the diagnostic line).
void run_relay(const RelayConfig& config);

}  // namespace kavio::relay
