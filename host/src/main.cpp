// Kavio desktop: starts the loopback relay, then opens the window.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app_config.h"
#include "asset_table.h"
#include "commands.h"
#include "kavio/relay.h"
#include "shell.h"

extern "C" {
// Defined by host_resources.S.
extern const unsigned char kavio_window_icon[];
extern const unsigned char kavio_window_icon_end[];
}

namespace {

struct ContextJob {
  kavio::ShellContext context;
  std::string failure;
};

void* build_application_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  if (auto problem = kavio::assets::verify_asset_table(kavio::assets::embedded_assets())) {
    job->failure = *problem;
    return nullptr;
  }
  const kavio::AppConfig& config = kavio::app_config();
  const std::string id(config.identifier);
  job->context.config = &config;
  job->context.data_dir = std::string(g_get_user_data_dir()) + "/" + id + "/webview";
  job->context.cache_dir = std::string(g_get_user_cache_dir()) + "/" + id;
  job->context.state_path = kavio::window_state_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), id);
  // Missing or unreadable is a first start: the window opens as it always has.
  if (auto text = kavio::read_text_file(job->context.state_path)) {
    job->context.saved_state = kavio::parse_window_state(*text);
  }
  job->context.icon_rgba = {kavio_window_icon, static_cast<size_t>(kavio_window_icon_end - kavio_window_icon)};
  if (job->context.icon_rgba.size() != 32 * 32 * 4) {
    job->failure = "the window icon is not a 32 x 32 RGBA image";
  }
  return nullptr;
}

// Ends the process without running static destructors or exit handlers:
// the relay's detached threads are still using what those would tear down
// (libcurl's global state, the configuration), and a forwarded request in
// flight is meant to be abandoned, not raced.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(101);
}

bool automation_requested(int argc, char** argv) {
#ifdef KAVIO_AUTOMATION
  // WebKitWebDriver starts the browser with its inspector address in the
  // environment (and some drivers add this flag); release builds look at
  // neither.
  if (std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard error may be a pipe whose reader has gone, and TLS libraries
  // may write to sockets without MSG_NOSIGNAL: such a write must fail, not
  // end the window.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string target = kavio::read_proxy_target();
  std::fprintf(stderr, "desktop proxy target: %s\n", target.c_str());

  // Detached: the relay has no shutdown and ends with the process.
  std::thread(kavio::relay::run_relay, kavio::relay::default_relay_config(target)).detach();

  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) != 0 ||
      pthread_create(&thread, &attr, build_application_context, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.failure.empty()) fatal("failed to create the application context: " + job.failure);

  kavio::SystemUrlOpener opener;
  kavio::HostCommandContext commands{kavio::response_key(), opener};
  job.context.commands = &commands;
  job.context.automation = automation_requested(argc, argv);

  if (!gtk_init_check(nullptr, nullptr)) fatal("error while running the application: cannot open the display");
  if (auto failure = kavio::run_shell(job.context)) fatal("error while running the application: " + *failure);
  // The window is closed: the process ends now, relay and all.
  end_process(0);
}
