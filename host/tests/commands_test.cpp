#include "commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app_config.h"
#include "bridge_protocol.h"

using nlohmann::json;

namespace {

class RecordingOpener final : public kavio::UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return failure;
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

class RecordingWindow final : public kavio::HostWindow {
 public:
  std::optional<std::string> show_about() override {
    ++abouts;
    return failure;
  }
  kavio::FileDialogOutcome save_text_file(const std::string& name, const std::string& text) override {
    saved.emplace_back(name, text);
    return dialog;
  }
  kavio::FileDialogOutcome open_text_file() override {
    ++opens;
    return dialog;
  }
  int abouts = 0;
  int opens = 0;
  std::vector<std::pair<std::string, std::string>> saved;
  std::optional<std::string> failure;
  kavio::FileDialogOutcome dialog;
};

struct Bridge {
  RecordingOpener opener;
  kavio::HostCommandContext context{"k3y0ab9z", opener};
  kavio::CommandResult call(std::string_view name, const json& args) {
    return kavio::invoke_bridge_command(name, args, context);
  }
};

}  // namespace

TEST(HostCommands, GetEncryptedKeyIgnoresArguments) {
  Bridge bridge;
  for (const json& args : {json::object(), json{{"anything", 1}}, json(nullptr)}) {
    auto result = bridge.call("get_encrypted_key", args);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value, json("k3y0ab9z"));
  }
}

TEST(HostCommands, OpenExternalUrlHandsTheAddressOverUnchanged) {
  const std::vector<std::string> addresses = {
      "https://example.com/pay?order=1&from=desktop&sid=12s3",
      "http://",
      "https://example.com/a;b'c\"d$(touch /tmp/x)`id`|e&f",
      "https://例子.测试/路径?q=中文",
  };
  for (const std::string& url : addresses) {
    Bridge bridge;
    auto result = bridge.call("open_external_url", {{"url", url}});
    ASSERT_TRUE(result.ok) << url;
    EXPECT_TRUE(result.value.is_null());
    ASSERT_EQ(bridge.opener.opened.size(), 1u);
    EXPECT_EQ(bridge.opener.opened[0], url);
  }
}

TEST(HostCommands, OpenExternalUrlRejections) {
  struct Case {
    json args;
    std::string error;
  };
  const std::string scheme_error = "only http and https urls can be opened";
  const std::vector<Case> cases = {
      {{{"url", " https://example.com"}}, scheme_error},
      {{{"url", "Https://example.com"}}, scheme_error},
      {{{"url", "HTTP://example.com"}}, scheme_error},
      {{{"url", "file:///etc/passwd"}}, scheme_error},
      {{{"url", "mailto:a@b.c"}}, scheme_error},
      {{{"url", "/pages/home/index"}}, scheme_error},
      {{{"url", ""}}, scheme_error},
      {json::object(),
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {json(nullptr),
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {{{"url", 42}}, "invalid args `url` for command `open_external_url`: invalid type: expected a string"},
      {{{"url", nullptr}}, "invalid args `url` for command `open_external_url`: invalid type: expected a string"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    auto result = bridge.call("open_external_url", c.args);
    EXPECT_FALSE(result.ok) << c.args.dump();
    EXPECT_EQ(result.error, c.error) << c.args.dump();
    EXPECT_TRUE(bridge.opener.opened.empty()) << "nothing may be started for " << c.args.dump();
  }
}

TEST(HostCommands, SystemFailureIsReportedWithItsText) {
  Bridge bridge;
  bridge.opener.failure = "Operation not supported";
  auto result = bridge.call("open_external_url", {{"url", "https://example.com"}});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "open external url failed: Operation not supported");
}

TEST(HostCommands, ShowAboutOpensTheWindowsDialogAndSaysWhyNot) {
  struct Case {
    const char* name;
    bool has_window;
    std::optional<std::string> window_failure;
    json args;
    bool ok;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"opens", true, std::nullopt, json::object(), true, ""},
      {"ignores arguments", true, std::nullopt, json{{"url", 1}}, true, ""},
      {"no arguments at all", true, std::nullopt, json(nullptr), true, ""},
      {"the window refuses", true, "the window is not open", json::object(), false,
       "show about failed: the window is not open"},
      {"before the window exists", false, std::nullopt, json::object(), false,
       "the about dialog needs the window, which is not open"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    RecordingWindow window;
    window.failure = c.window_failure;
    if (c.has_window) bridge.context.window = &window;
    auto result = bridge.call("show_about", c.args);
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    if (c.ok) {
      EXPECT_TRUE(result.value.is_null()) << c.name;
    }
    EXPECT_EQ(window.abouts, c.has_window ? 1 : 0) << c.name;
  }
}

TEST(HostCommands, FileDialogsSaveAndOpenTextOrSayWhyNot) {
  using Outcome = kavio::FileDialogOutcome;
  struct Case {
    const char* name;
    const char* command;
    json args;
    bool has_window;
    Outcome dialog;
    bool ok;
    json value;
    std::string error;
  };
  const json file = {{"name", "kavio-journal.json"}, {"text", "{\"format\":1}"}};
  const std::vector<Case> cases = {
      {"saved", "save_file_dialog", file, true, {}, true, true, ""},
      {"save cancelled", "save_file_dialog", file, true, {true, "", std::nullopt}, true, false, ""},
      {"save fails",
       "save_file_dialog",
       file,
       true,
       {false, "", "disk full"},
       false,
       nullptr,
       "save file failed: disk full"},
      {"save without text",
       "save_file_dialog",
       json{{"name", "a.json"}},
       true,
       {},
       false,
       nullptr,
       "invalid args `text` for command `save_file_dialog`: command save_file_dialog missing required key text"},
      {"a name with a folder",
       "save_file_dialog",
       json{{"name", "../a.json"}, {"text", ""}},
       true,
       {},
       false,
       nullptr,
       "the file name must be a plain name"},
      {"save before the window",
       "save_file_dialog",
       file,
       false,
       {},
       false,
       nullptr,
       "the save dialog needs the window, which is not open"},
      {"opened", "open_file_dialog", json::object(), true, {false, "{\"年\":1}", std::nullopt}, true, "{\"年\":1}", ""},
      {"open cancelled", "open_file_dialog", json(nullptr), true, {true, "", std::nullopt}, true, nullptr, ""},
      {"not UTF-8",
       "open_file_dialog",
       json::object(),
       true,
       {false, "\xff\xfe{}", std::nullopt},
       false,
       nullptr,
       "open file failed: the file is not UTF-8 text"},
      {"unreadable",
       "open_file_dialog",
       json::object(),
       true,
       {false, "", "Permission denied"},
       false,
       nullptr,
       "open file failed: Permission denied"},
      {"open before the window",
       "open_file_dialog",
       json::object(),
       false,
       {},
       false,
       nullptr,
       "the open dialog needs the window, which is not open"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    RecordingWindow window;
    window.dialog = c.dialog;
    if (c.has_window) bridge.context.window = &window;
    auto result = bridge.call(c.command, c.args);
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    if (c.ok) {
      EXPECT_EQ(result.value, c.value) << c.name;
    }
  }
  // What reaches the dialog: the proposed name and the text, unchanged.
  Bridge bridge;
  RecordingWindow window;
  bridge.context.window = &window;
  ASSERT_TRUE(bridge.call("save_file_dialog", file).ok);
  ASSERT_EQ(window.saved.size(), 1u);
  EXPECT_EQ(window.saved[0].first, "kavio-journal.json");
  EXPECT_EQ(window.saved[0].second, "{\"format\":1}");
}

TEST(HostCommands, UnknownNamesAreRejectedByTheShellNotTheHost) {
  Bridge bridge;
  for (const char* name :
       {"open_external_urls", "Get_encrypted_key", "get_encrypted_key ", "", "plugin:fs|read", "Show_About", "about"}) {
    EXPECT_FALSE(kavio::dispatch_host_command(name, json::object(), bridge.context).has_value()) << name;
    auto result = bridge.call(name, json::object());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string("command ") + name + " not found");
  }
  EXPECT_TRUE(bridge.opener.opened.empty());
}

// What any window shell hands back for one message text from the page.
TEST(BridgeProtocol, AnswersEveryMessageTextWithJsonOrAnErrorText) {
  struct Case {
    std::string message;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"get_encrypted_key","args":{}})", true, R"("k3y0ab9z")"},
      {R"({"cmd":"get_encrypted_key"})", true, R"("k3y0ab9z")"},
      {R"({"cmd":"open_external_url","args":{"url":"https://a.example/?x=1&y=2"}})", true, "null"},
      {R"({"cmd":"open_external_url","args":{"url":"ftp://a.example"}})", false,
       "only http and https urls can be opened"},
      {R"({"cmd":"open_external_url"})", false,
       "invalid args `url` for command `open_external_url`: command open_external_url missing required key url"},
      {R"({"cmd":"nope","args":{}})", false, "command nope not found"},
      {R"({"cmd":42})", false, "malformed bridge message"},
      {R"({"args":{}})", false, "malformed bridge message"},
      {R"(["get_encrypted_key"])", false, "malformed bridge message"},
      {"not json", false, "malformed bridge message"},
      {"", false, "malformed bridge message"},
  };
  for (const Case& c : cases) {
    Bridge bridge;
    const kavio::BridgeAnswer answer = kavio::answer_bridge_message(c.message, bridge.context);
    EXPECT_EQ(answer.ok, c.ok) << c.message;
    EXPECT_EQ(answer.text, c.text) << c.message;
  }
}

// The executable hands the page exactly the key this build was configured with.
TEST(HostCommands, EmbeddedKeyIsTheConfiguredOne) {
  std::ifstream in(KAVIO_RESPONSE_KEY_FILE);
  std::string configured;
  std::getline(in, configured);
  ASSERT_EQ(configured.size(), 8u);
  EXPECT_EQ(kavio::response_key(), configured);
}
