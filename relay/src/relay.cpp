#include "kavio/relay.h"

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
  // The build's default upstream, not the proxy target: a target from the
  // environment must not widen what the image relay may read.
  if (auto origin = host_port_of(KAVIO_RELAY_DEFAULT_UPSTREAM); origin && is_loopback_host(origin->host))
    config.image_loopback_port = origin->port;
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
    return;
  }
  server.serve();
}

}  // namespace kavio::relay
