// The commands the page may call through the bridge, and the shell-side
// checks (known name, argument types) that run before a command does.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <functional>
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
// read), the learner's cancel, or the text of what went wrong (shown to the
// learner as it is).
struct FileDialogOutcome {
  bool cancelled = false;
  std::string text;
  std::optional<std::string> error;
};
using FileDialogDone = std::function<void(FileDialogOutcome)>;

// What a command may ask of the window itself. Behind an interface so the
// commands are tested without a display.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  // Opens the desktop's standard about dialog over the window and returns
  // at once; the text tells why it could not.
  virtual std::optional<std::string> show_about() = 0;
  // The desktop's save dialog over the window, proposing `name` (a .json
  // name; a chosen name keeps .json); writes `text` to the chosen file. The
  // open dialog reads the chosen file with read_importable_file, off the
  // window's thread. Both return at once and call `done` once, on the
  // window's thread, when the learner is done (`cancelled`: nothing chosen).
  virtual void save_text_file(const std::string& name, const std::string& text, FileDialogDone done) = 0;
  virtual void open_text_file(FileDialogDone done) = 0;
};

struct CommandResult {
  bool ok = false;
  nlohmann::json value;  // on success: the command's result
  std::string error;     // on failure: the text the page's promise rejects with

  static CommandResult success(nlohmann::json v) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};
// Called once per command, at once or (file dialogs) when the learner is done.
using CommandAnswer = std::function<void(CommandResult)>;

struct HostCommandContext {
  std::string_view response_key;
  UrlOpener& opener;
  // Set by the window shell once its window exists.
  HostWindow* window = nullptr;
  // A file dialog is open (or its file is being read): one at a time.
  bool file_dialog_busy = false;
};

// The largest file the open dialog reads: far more than years of a
// learner's journal, far less than would stall the window.
inline constexpr std::uint64_t kMaxImportBytes = 20ull * 1024 * 1024;

// Why a file with this type and size cannot be imported, in the words the
// learner reads; nothing when it can. Only a regular file is read: a FIFO
// or a device would never end (or never begin), a folder is no text.
std::optional<std::string> import_refusal(mode_t type, std::uint64_t size);

// Reads `path` for the open dialog: checked before it is opened, opened
// without waiting for a writer, checked again once open (it may have been
// swapped), read to at most kMaxImportBytes, and required to be UTF-8
// (the page takes it as text). Blocks on the disk: call it off the window's
// thread.
FileDialogOutcome read_importable_file(const std::string& path);

// The name the save dialog proposes and the name a chosen file keeps: the
// journal is JSON, so a name without ".json" (exact) gets it appended.
std::string json_file_name(std::string name);

// The host's dispatcher: exact, case-sensitive names. False (and `answer`
// never called) when the name is not a host command.
bool dispatch_host_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context,
                           const CommandAnswer& answer);

// What the bridge runs for one page call: rejects unknown names and bad
// arguments with the shell's own errors, then dispatches.
void invoke_bridge_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context,
                           CommandAnswer answer);

}  // namespace kavio
