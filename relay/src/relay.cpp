#include "relay_detail.h"

#include <algorithm>
#include <cstdlib>

#include <signal.h>

#include "diagnostics.h"
#include "http_server.h"
#include "loopback.h"

namespace kavio::relay {

RelayConfig default_relay_config(std::string upstream) {
  RelayConfig config;
  config.listen_host = "127.0.0.1";
  config.port = 27777;
  config.upstream = std::move(upstream);
  config.image_hosts = {KAVIO_RELAY_IMAGE_HOST_1, KAVIO_RELAY_IMAGE_HOST_2, KAVIO_RELAY_IMAGE_HOST_3};
  // Pages served from elsewhere than the window (a development server, the
  // end-to-end suites' own) are named here; read once, at start.
  if (const char* origins = std::getenv("KAVIO_RELAY_ALLOWED_ORIGINS"))
    config.allowed_origins = parse_allowed_origins(origins);
  // The service's own port on this machine: the build's default upstream,
  // and the upstream actually used (a stand-in started elsewhere, whose
  // pictures carry its own origin). Nothing else of this machine.
  for (const std::string& service : {std::string(KAVIO_RELAY_DEFAULT_UPSTREAM), config.upstream}) {
    auto origin = host_port_of(service);
    if (origin && is_loopback_host(origin->host) &&
        std::find(config.image_loopback_ports.begin(), config.image_loopback_ports.end(), origin->port) ==
            config.image_loopback_ports.end())
      config.image_loopback_ports.push_back(origin->port);
  }
  return config;
}

void run_relay(const RelayConfig& config) {
  // Diagnostic lines go to standard error, which may be a pipe whose reader
  // has gone; that write must fail, not end the process. Blocked here, the
  // signal stays blocked in every thread the relay starts from this one.
  // (Sockets write with MSG_NOSIGNAL already.)
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  RelayServer server(config);
  if (auto error = server.listen()) {
    diagnostic(config, "desktop proxy listen failed: " + *error);
    if (config.on_listen) config.on_listen(std::move(error));
    return;
  }
  if (config.on_listen) config.on_listen(std::nullopt);
  server.serve();
}

}  // namespace kavio::relay
