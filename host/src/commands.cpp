#include "commands.h"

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

CommandResult save_file_dialog(const std::string& name, const std::string& text, HostCommandContext& context) {
  if (context.window == nullptr) return CommandResult::failure("the save dialog needs the window, which is not open");
  // A proposed name is a name, not a place: the dialog decides the folder.
  if (name.empty() || name.find('/') != std::string::npos)
    return CommandResult::failure("the file name must be a plain name");
  FileDialogOutcome outcome = context.window->save_text_file(name, text);
  if (outcome.error) return CommandResult::failure("save file failed: " + *outcome.error);
  return CommandResult::success(!outcome.cancelled);
}

// The page reads the text as JSON: bytes that are not UTF-8 could not even
// be handed over, so they are refused here with a reason.
CommandResult open_file_dialog(HostCommandContext& context) {
  if (context.window == nullptr) return CommandResult::failure("the open dialog needs the window, which is not open");
  FileDialogOutcome outcome = context.window->open_text_file();
  if (outcome.error) return CommandResult::failure("open file failed: " + *outcome.error);
  if (outcome.cancelled) return CommandResult::success(nullptr);
  nlohmann::json value = outcome.text;
  try {
    (void)value.dump();
  } catch (const nlohmann::json::exception&) {
    return CommandResult::failure("open file failed: the file is not UTF-8 text");
  }
  return CommandResult::success(std::move(value));
}

// Required text arguments per command, checked before the command runs.
struct ArgumentRule {
  std::string_view command;
  std::string_view text_argument;
};
constexpr ArgumentRule kArgumentRules[] = {
    {"open_external_url", "url"}, {"save_file_dialog", "name"}, {"save_file_dialog", "text"}};

// The string argument `key` of `args`, or nullptr when there is none.
const nlohmann::json* text_argument(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::optional<CommandResult> dispatch_host_command(std::string_view name, const nlohmann::json& args,
                                                   HostCommandContext& context) {
  if (name == "get_encrypted_key") return get_encrypted_key(context);
  if (name == "open_external_url") {
    const nlohmann::json* url = text_argument(args, "url");
    if (url == nullptr) {
      return CommandResult::failure("invalid args `url` for command `open_external_url`: expected a string");
    }
    return open_external_url(url->get<std::string>(), context);
  }
  if (name == "show_about") return show_about(context);
  if (name == "save_file_dialog") {
    const nlohmann::json* file_name = text_argument(args, "name");
    const nlohmann::json* text = text_argument(args, "text");
    if (file_name == nullptr || text == nullptr) {
      return CommandResult::failure("invalid args for command `save_file_dialog`: expected the strings name and text");
    }
    return save_file_dialog(file_name->get<std::string>(), text->get<std::string>(), context);
  }
  if (name == "open_file_dialog") return open_file_dialog(context);
  return std::nullopt;
}

CommandResult invoke_bridge_command(std::string_view name, const nlohmann::json& args, HostCommandContext& context) {
  for (const ArgumentRule& rule : kArgumentRules) {
    if (rule.command != name) continue;
    const auto it = args.is_object() ? args.find(std::string(rule.text_argument)) : args.end();
    if (it == args.end()) {
      return CommandResult::failure("invalid args `" + std::string(rule.text_argument) + "` for command `" +
                                    std::string(name) + "`: command " + std::string(name) + " missing required key " +
                                    std::string(rule.text_argument));
    }
    if (!it->is_string()) {
      return CommandResult::failure("invalid args `" + std::string(rule.text_argument) + "` for command `" +
                                    std::string(name) + "`: invalid type: expected a string");
    }
  }
  if (auto result = dispatch_host_command(name, args, context)) return std::move(*result);
  return CommandResult::failure("command " + std::string(name) + " not found");
}

}  // namespace kavio
