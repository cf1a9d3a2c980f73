// The commands the page may call through the bridge, and the shell-side
// checks (known name, argument types) that run before a command does.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kavio {

// Hands an address to the system's default handler. Returns the system's
// error text when that fails. Behind an interface so tests see exactly what
// would be handed over.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::optional<std::string> open(const std::string& url) = 0;
};

// GIO's default-handler launch: the address is one argument of the started
// program (no shell involved) and the launch is not waited for.
class SystemUrlOpener final : public UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override;
};

// What a file dialog came to: a file written or read (`text`: what was
// read), the learner's cancel, or the text of what went wrong.
struct FileDialogOutcome {
  bool cancelled = false;
  std::string text;
  std::optional<std::string> error;
};

// What a command may ask of the window itself. Behind an interface so the
// commands are tested without a display.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  // Opens the desktop's standard about dialog over the window and returns
  // at once; the text tells why it could not.
  virtual std::optional<std::string> show_about() = 0;
  // The desktop's save dialog over the window, proposing `name`; writes
  // `text` to the chosen file. The open dialog reads the chosen file whole.
  // Both wait for the learner; `cancelled` when they chose nothing.
  virtual FileDialogOutcome save_text_file(const std::string& name, const std::string& text) = 0;
  virtual FileDialogOutcome open_text_file() = 0;
};

struct CommandResult {
  bool ok = false;
  nlohmann::json value;  // on success: the command's result
  std::string error;     // on failure: the text the page's promise rejects with

  static CommandResult success(nlohmann::json v) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

struct HostCommandContext {
  std::string_view response_key;
  UrlOpener& opener;
  // Set by the window shell once its window exists.
  HostWindow* window = nullptr;
};

// The host's dispatcher: exact, case-sensitive names. Nothing when the name
// is not a host command.
std::optional<CommandResult> dispatch_host_command(std::string_view name, const nlohmann::json& args,
                                                   HostCommandContext& context);

// What the bridge runs for one page call: rejects unknown names and bad
// arguments with the shell's own errors, then dispatches.
CommandResult invoke_bridge_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context);

}  // namespace kavio
