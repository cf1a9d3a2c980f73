#include "kavio/relay.h"

#include "diagnostics.h"
#include "http_server.h"

namespace kavio::relay {

RelayConfig default_relay_config(std::string upstream) {
  RelayConfig config;
  config.listen_host = "127.0.0.1";
  config.port = 27777;
  config.upstream = std::move(upstream);
  config.image_hosts = {KAVIO_RELAY_IMAGE_HOST_1, KAVIO_RELAY_IMAGE_HOST_2, KAVIO_RELAY_IMAGE_HOST_3};
  return config;
}

void run_relay(const RelayConfig& config) {
  RelayServer server(config);
  if (auto error = server.listen()) {
    diagnostic(config, "desktop proxy listen failed: " + *error);
    return;
  }
  server.serve();
}

}  // namespace kavio::relay
