/*
 * Runs the commands a page can call and hands each result to a callback. invoke_bridge_command
 * checks required text arguments against a table, then dispatch_host_command picks the command by
 * name. The two file dialogs keep the callback until the dialog is done, while the other commands
 * answer before returning. A flag in the shared context admits one dialog at a time.
 * read_importable_file stands apart from this path and does the guarded read for the open dialog.
 */
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavio {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

CommandResult get_encrypted_key(HostCommandContext& context) {
  return CommandResult::success(std::string(context.response_key));
}

CommandResult open_external_url(const std::string& url, HostCommandContext& context) {
  // Only web addresses leave the client; file:, mailto: and friends could
  // start arbitrary local handlers. The scheme test is exact on purpose.
  if (!starts_with(url, "http://") && !starts_with(url, "https://")) {
    return CommandResult::failure("only http and https urls can be opened");
  }
  if (auto error = context.opener.open(url)) {
    return CommandResult::failure("open external url failed: " + *error);
  }
  return CommandResult::success(nullptr);
}

CommandResult show_about(HostCommandContext& context) {
  if (context.window == nullptr) return CommandResult::failure("the about dialog needs the window, which is not open");
  if (auto error = context.window->show_about()) return CommandResult::failure("show about failed: " + *error);
  return CommandResult::success(nullptr);
}

constexpr const char* kDialogBusy = "已有一个文件对话框打开，请先完成或取消它";

// The dialog's outcome reaches the page once, and the next dialog may open.
FileDialogDone finish_dialog(HostCommandContext& context, CommandAnswer answer,
                             std::function<CommandResult(FileDialogOutcome)> result) {
  // Set here, not when the dialog appears: this runs while the arguments of the window call are
  // built, so the flag is up before the dialog can finish. The callback refers to the context
  // instead of copying it, so the context must outlive the dialog.
  context.file_dialog_busy = true;
  return [&context, answer = std::move(answer), result = std::move(result)](FileDialogOutcome outcome) {
    // Cleared before the answer goes out, so that a page calling again as soon as it is answered
    // is not told a dialog is still open.
    context.file_dialog_busy = false;
    answer(result(std::move(outcome)));
  };
}

void save_file_dialog(const std::string& name, const std::string& text, HostCommandContext& context,
                      CommandAnswer answer) {
  if (context.window == nullptr)
    return answer(CommandResult::failure("the save dialog needs the window, which is not open"));
  // A proposed name is a name, not a place: the dialog decides the folder.
  if (name.empty() || name.find('/') != std::string::npos)
    return answer(CommandResult::failure("the file name must be a plain name"));
  // Tested before finish_dialog, which raises the flag; a refused call must leave the state of the
  // dialog already open alone.
  if (context.file_dialog_busy) return answer(CommandResult::failure(kDialogBusy));
  context.window->save_text_file(json_file_name(name), text,
                                 finish_dialog(context, std::move(answer), [](FileDialogOutcome outcome) {
                                   if (outcome.error) return CommandResult::failure("无法保存文件：" + *outcome.error);
                                   // True means the file was written, false that the learner
                                   // cancelled; cancelling is not an error.
                                   return CommandResult::success(!outcome.cancelled);
                                 }));
}

void open_file_dialog(HostCommandContext& context, CommandAnswer answer) {
  if (context.window == nullptr)
    return answer(CommandResult::failure("the open dialog needs the window, which is not open"));
  if (context.file_dialog_busy) return answer(CommandResult::failure(kDialogBusy));
  context.window->open_text_file(finish_dialog(context, std::move(answer), [](FileDialogOutcome outcome) {
    if (outcome.error) return CommandResult::failure(*outcome.error);
    // A cancel gives null, which the page can tell apart from the empty text of an empty file.
    if (outcome.cancelled) return CommandResult::success(nullptr);
    return CommandResult::success(std::move(outcome.text));
  }));
}

// Required text arguments per command, checked before the command runs.
struct ArgumentRule {
  std::string_view command;
  std::string_view text_argument;
};
// A command with two required arguments has two rows, checked in order: a save call lacking both
// reports "name". Commands without a row reach the dispatcher with whatever arguments came.
constexpr ArgumentRule kArgumentRules[] = {
    {"open_external_url", "url"}, {"save_file_dialog", "name"}, {"save_file_dialog", "text"}};

// The string argument `key` of `args`, or nullptr when there is none.
const nlohmann::json* text_argument(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

bool dispatch_host_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context,
                           const CommandAnswer& answer) {
  if (name == "get_encrypted_key") {
    answer(get_encrypted_key(context));
  } else if (name == "open_external_url") {
    // Checked again although invoke_bridge_command has done so, since this function can also be
    // called on its own.
    const nlohmann::json* url = text_argument(args, "url");
    answer(url == nullptr
               ? CommandResult::failure("invalid args `url` for command `open_external_url`: expected a string")
               : open_external_url(url->get<std::string>(), context));
  } else if (name == "show_about") {
    answer(show_about(context));
  } else if (name == "save_file_dialog") {
    const nlohmann::json* file_name = text_argument(args, "name");
    const nlohmann::json* text = text_argument(args, "text");
    if (file_name == nullptr || text == nullptr) {
      answer(CommandResult::failure("invalid args for command `save_file_dialog`: expected the strings name and text"));
    } else {
      // The callback is copied into this call, because the dialog may use it after the dispatcher
      // has returned.
      save_file_dialog(file_name->get<std::string>(), text->get<std::string>(), context, answer);
    }
  } else if (name == "open_file_dialog") {
    open_file_dialog(context, answer);
  } else {
    return false;
  }
  return true;
}

void invoke_bridge_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context,
                           CommandAnswer answer) {
  for (const ArgumentRule& rule : kArgumentRules) {
    if (rule.command != name) continue;
    // Arguments that are not an object count as lacking every key, so null gives the missing-key
    // error.
    const auto it = args.is_object() ? args.find(std::string(rule.text_argument)) : args.end();
    if (it == args.end()) {
      return answer(CommandResult::failure("invalid args `" + std::string(rule.text_argument) + "` for command `" +
                                           std::string(name) + "`: command " + std::string(name) +
                                           " missing required key " + std::string(rule.text_argument)));
    }
    if (!it->is_string()) {
      return answer(CommandResult::failure("invalid args `" + std::string(rule.text_argument) + "` for command `" +
                                           std::string(name) + "`: invalid type: expected a string"));
    }
  }
  // False means that the callback was not used, so answering here cannot answer twice.
  if (!dispatch_host_command(name, args, context, answer))
    answer(CommandResult::failure("command " + std::string(name) + " not found"));
}

std::optional<std::string> import_refusal(mode_t type, std::uint64_t size) {
  if (!S_ISREG(type)) return std::string("只能导入普通文件");
  // The bound itself is allowed: 20971520 bytes pass, 20971521 do not.
  if (size > kMaxImportBytes) return std::string("文件超过 20 MiB，无法导入");
  return std::nullopt;
}

FileDialogOutcome read_importable_file(const std::string& path) {
  FileDialogOutcome outcome;
  const auto unreadable = [&outcome](const char* step) {
    std::fprintf(stderr, "desktop open file failed: %s: %s\n", step, std::strerror(errno));
    outcome.error = "无法读取该文件";
    return outcome;
  };
  // Looked at before it is opened: opening a device may already do
  // something, and reading one (or a FIFO) may never end.
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return unreadable("stat");
  if (auto refusal = import_refusal(seen.st_mode, static_cast<std::uint64_t>(seen.st_size))) {
    outcome.error = std::move(refusal);
    return outcome;
  }
  // Non-blocking, so a FIFO swapped in since is opened without waiting for
  // a writer and then refused like any FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unreadable("open");
  struct stat opened {};
  // Asked of the descriptor, which stays tied to one file while the path may come to name another.
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    return unreadable("fstat");
  }
  if (auto refusal = import_refusal(opened.st_mode, static_cast<std::uint64_t>(opened.st_size))) {
    ::close(fd);
    outcome.error = std::move(refusal);
    return outcome;
  }
  // A file still growing stops at one byte past the bound and is refused.
  std::string text;
  // The extra byte lets the end of the file show without growing the buffer: a 10-byte file gets
  // 11, and once 10 are filled the next read returns 0.
  text.resize(static_cast<std::size_t>(opened.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      // A full buffer of the bound plus one byte proves the file too large. Otherwise the size
      // doubles, capped at that same length, so growth ends here.
      if (text.size() > kMaxImportBytes) break;
      text.resize(std::min<std::size_t>(text.size() * 2, kMaxImportBytes + 1));
    }
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    // A signal interrupted the read before any byte came, so nothing is lost by repeating it.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return unreadable("read");
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (filled > kMaxImportBytes) {
    outcome.error = "文件超过 20 MiB，无法导入";
    return outcome;
  }
  // Drops the unfilled tail, which would otherwise reach the page as zero bytes.
  text.resize(filled);
  // The page takes the file as text: bytes that are not UTF-8 could not
  // even be handed over.
  try {
    (void)nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    // dump in its default strict mode throws on invalid UTF-8; the text it produces is not used.
    outcome.error = "文件不是 UTF-8 文本，无法导入";
    return outcome;
  }
  outcome.text = std::move(text);
  return outcome;
}

std::string json_file_name(std::string name) {
  constexpr std::string_view suffix = ".json";
  // Case counts: "a.JSON" becomes "a.JSON.json". The length test comes first so that the
  // subtraction cannot wrap for a name shorter than the suffix.
  if (name.size() < suffix.size() || std::string_view(name).substr(name.size() - suffix.size()) != suffix)
    name += suffix;
  return name;
}

}  // namespace kavio
