// kavio-service: the stand-in question-bank service.
#include "api.h"
#include "build_config.h"
#include "http_server.h"
#include "options.h"
#include "seed.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace kavio::service;

// Reads the options, prepares the configuration, then builds store, service and server in that
// order and serves until a signal arrives. Exit status 2 means a bad command line, 1 a failed
// start or an exception, 0 help or a normal end.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = parse_options(args, error);
  if (!options) {
    std::cerr << "kavio-service: " << error << "\n" << usage_text();
    return 2;
  }
  if (options->help) {
    std::cout << usage_text();
    return 0;
  }

  ServiceConfig config;
  config.origin = "http://127.0.0.1:" + std::to_string(options->port);
  config.plain = options->plain;
  config.auto_confirm = options->auto_confirm;
  config.data_dir = options->data_dir.empty() ? default_data_dir() : options->data_dir;
  if (config.data_dir.empty()) {
    std::cerr << "kavio-service: no data folder: pass --data DIR (HOME is not set)\n";
    return 1;
  }
  // With --plain no key is loaded, so a missing key file does not prevent the start.
  if (!options->plain) {
    config.response_key = load_response_key(KAVIO_SERVICE_DEFAULT_KEY_FILE, error);
    if (config.response_key.empty()) {
      std::cerr << "kavio-service: " << error << "\n";
      return 1;
    }
  }

  // Signals are taken by one waiting thread, so the server stops cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must run before any thread starts, because threads inherit this mask. An unblocked thread
  // could take the signal by its default action and end the process before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    std::error_code ec;
    std::filesystem::create_directories(config.data_dir, ec);
    if (ec || !std::filesystem::is_directory(config.data_dir)) {
      std::cerr << "kavio-service: unusable data folder " << config.data_dir << ": "
                << (ec ? ec.message() : "not a directory") << "\n";
      return 1;
    }
    // The folder must exist before the database is opened in it. Store, service and server are
    // destroyed in reverse order, so the references they hold stay valid.
    Store store(config.data_dir + "/kavio-service.db");
    seed_if_needed(store, config.data_dir, options->reset);
    Service service(store, config);
    register_all_endpoints(service);
    HttpServer server(service, options->log_requests);
    if (options->chaos_seed) server.set_chaos(*options->chaos_seed);
    if (server.bind(options->port) < 0) {
      std::cerr << "kavio-service: cannot listen on 127.0.0.1:" << options->port << "\n";
      return 1;
    }
    std::thread waiter([&server, signals]() mutable {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    // Joining here would wait for a signal before the server had begun to serve.
    waiter.detach();
    std::cerr << "kavio-service listening on " << config.origin << " (data: " << config.data_dir << ")"
              << (config.auto_confirm ? " [auto-confirm]" : "") << (config.plain ? " [plain]" : "") << "\n";
    // Blocks until the waiting thread calls stop.
    server.listen();
  } catch (const std::exception& e) {
    std::cerr << "kavio-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
