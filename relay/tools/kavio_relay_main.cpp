// kavio-relay: the loopback relay without the window, for development in a
// browser and for the end-to-end suites.
//
//   KAVIO_PROXY_TARGET=http://127.0.0.1:8720 kavio-relay [--port N]
//
// Pages served from an origin other than the window's (shell://localhost)
// are answered only when KAVIO_RELAY_ALLOWED_ORIGINS names that origin
// (comma-separated, e.g. http://127.0.0.1:5173).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "kavio/relay.h"
#include "kavio/utf8.h"

namespace {

// Like the desktop host: the variable verbatim when it is set and valid
// UTF-8, else the build's default origin.
std::string read_proxy_target() {
  const char* value = std::getenv("KAVIO_PROXY_TARGET");
  if (value && kavio::is_valid_utf8(value)) return value;
  return KAVIO_RELAY_DEFAULT_UPSTREAM;
}

}  // namespace

int main(int argc, char** argv) {
  // A test harness that stops reading our standard error must not end the
  // relay through SIGPIPE; sockets already write with MSG_NOSIGNAL.
  std::signal(SIGPIPE, SIG_IGN);
  std::string target = read_proxy_target();
  kavio::relay::RelayConfig config = kavio::relay::default_relay_config(target);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (!end || *end || port < 0 || port > 65535) {
        std::cerr << "kavio-relay: invalid port " << argv[i] << "\n";
        return 2;
      }
      config.port = static_cast<int>(port);
    } else {
      std::cerr << "usage: kavio-relay [--port N]\n";
      return 2;
    }
  }
#ifdef KAVIO_RELAY_BENCH_TRUST
  if (const char* ca = std::getenv("KAVIO_RELAY_BENCH_CA"); ca && *ca) {
    config.extra_ca_file = ca;
    std::cerr << "kavio-relay: bench build, also trusting " << ca << std::endl;
  }
#endif
  std::cerr << "desktop proxy target: " << target << std::endl;
  if (!config.allowed_origins.empty()) {
    std::cerr << "desktop proxy allowed origins:";
    for (const auto& origin : config.allowed_origins) std::cerr << " " << origin;
    std::cerr << std::endl;
  }
  kavio::relay::run_relay(config);
  // run_relay returns only when listening failed.
  return 1;
}
