// Kavio desktop: makes sure it is the only copy on this data folder, starts
// the loopback relay, then opens the window.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_config.h"
#include "asset_table.h"
#include "commands.h"
#include "instance.h"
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

// Ends a later start: the copy that runs has been asked to show itself (and
// the page, when one was named). Nothing of this copy ever started: no
// relay, no window, no second reader of the data folder.
[[noreturn]] void hand_over_and_end(const std::string& socket_path, const kavio::StartRequest& request) {
  if (auto error = kavio::hand_over(socket_path, kavio::encode_handover(request), std::chrono::seconds(5))) {
    std::fprintf(stderr, "desktop another copy is running and could not be reached: %s\n", error->c_str());
    end_process(1);
  }
  std::fprintf(stderr, "desktop another copy is running: its window was brought to the front\n");
  end_process(0);
}

// How long the window waits for the relay to say whether it listens; it
// takes a moment, but a relay that never says must not keep the window away.
constexpr auto kListenPatience = std::chrono::seconds(15);

// The learner's words for a relay that cannot serve the client. The client
// would otherwise send every call, session id included, to whatever holds
// the port, so it is not loaded at all.
kavio::ShellContext::Notice relay_notice(int port, bool port_taken) {
  const std::string title = "无法连接题库服务";
  if (!port_taken) return {title, "Kavio 的题库服务未能启动。请关闭 Kavio 后重新打开。"};
  return {title, "端口 " + std::to_string(port) +
                     " 已被其他程序占用，Kavio 无法连接题库服务。请关闭占用该端口的程序后重新打开 Kavio。"};
}

}  // namespace

int main(int argc, char** argv) {
  // Standard error may be a pipe whose reader has gone, and TLS libraries
  // may write to sockets without MSG_NOSIGNAL: such a write must fail, not
  // end the window.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string target = kavio::read_proxy_target();
  std::fprintf(stderr, "desktop proxy target: %s\n", target.c_str());

  const kavio::StartRequest request = kavio::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  for (const std::string& arg : request.ignored) std::fprintf(stderr, "desktop ignored argument: %s\n", arg.c_str());

  // Decided before anything else starts: a later start must not open the
  // relay's port or the web view's data.
  const std::string folder = std::string(g_get_user_data_dir()) + "/" + std::string(kavio::app_config().identifier);
  const std::string socket_path = kavio::instance_socket_path(folder, g_get_user_runtime_dir());
  const kavio::InstanceClaim claim = kavio::claim_instance(folder, socket_path);
  if (claim.role == kavio::InstanceClaim::Role::secondary) hand_over_and_end(socket_path, request);
  if (!claim.problem.empty()) {
    std::fprintf(stderr, "desktop %s: %s\n",
                 claim.role == kavio::InstanceClaim::Role::primary ? "later starts cannot reach this copy"
                                                                   : "cannot keep to one copy",
                 claim.problem.c_str());
  }

  // Detached: the relay has no shutdown and ends with the process.
  auto listened = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> listen_outcome = listened->get_future();
  kavio::relay::RelayConfig relay = kavio::relay::default_relay_config(target);
  relay.on_listen = [listened](std::optional<std::string> error) { listened->set_value(std::move(error)); };
  const int relay_port = relay.port;
  std::thread(kavio::relay::run_relay, std::move(relay)).detach();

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
  job.context.start_address = request.address;
  job.context.handover_fd = claim.listen_fd;
  // The relay's own line on standard error says why it could not listen.
  if (listen_outcome.wait_for(kListenPatience) != std::future_status::ready) {
    std::fprintf(stderr, "desktop the relay did not say whether it listens\n");
    job.context.notice = relay_notice(relay_port, false);
  } else if (listen_outcome.get()) {
    job.context.notice = relay_notice(relay_port, true);
  }

  if (!gtk_init_check(nullptr, nullptr)) fatal("error while running the application: cannot open the display");
  if (auto failure = kavio::run_shell(job.context)) fatal("error while running the application: " + *failure);
  // The window is closed: the process ends now, relay and all.
  end_process(0);
}
