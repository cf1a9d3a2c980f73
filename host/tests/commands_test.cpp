#include "commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app_config.h"
#include "bridge_protocol.h"

using nlohmann::json;

namespace {

// Notes each address and returns `failure`. Left empty, that means the opening worked; a text is
// the system's reason why it did not.
class RecordingOpener final : public kavio::UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return failure;
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

// Counts or stores each request, then ends the dialog with the outcome preset in `dialog`: at
// once, or when close_dialog is called if `hold` is set.
class RecordingWindow final : public kavio::HostWindow {
 public:
  std::optional<std::string> show_about() override {
    ++abouts;
    return failure;
  }
  void save_text_file(const std::string& name, const std::string& text, kavio::FileDialogDone done) override {
    saved.emplace_back(name, text);
    finish(std::move(done));
  }
  void open_text_file(kavio::FileDialogDone done) override {
    ++opens;
    finish(std::move(done));
  }
  // The learner is done with the dialog left open (`held`).
  void close_dialog() {
    // The callback is moved out and the slot emptied before it runs, so a dialog started from
    // inside the callback could be held in turn. Call this only while a dialog is held; there is
    // no callback to take otherwise.
    kavio::FileDialogDone done = std::move(*held);
    held.reset();
    done(dialog);
  }
  int abouts = 0;
  int opens = 0;
  std::vector<std::pair<std::string, std::string>> saved;
  std::optional<std::string> failure;
  // Its parts are, in order, whether the user cancelled, the text read and an error. The default
  // value stands for a dialog that went through with an empty text.
  kavio::FileDialogOutcome dialog;
  // Dialogs stay open until close_dialog instead of ending at once.
  bool hold = false;
  std::optional<kavio::FileDialogDone> held;

 private:
  // Without `hold` the callback runs before save_text_file or open_text_file returns, so the
  // command's answer is there when the call comes back. There is one slot for a held callback, and
  // a second held dialog would overwrite the first.
  void finish(kavio::FileDialogDone done) {
    if (hold)
      held = std::move(done);
    else
      done(dialog);
  }
};

// The answers a call got: exactly one is expected of every call.
struct Answers {
  std::vector<kavio::CommandResult> got;
  // The returned function keeps a pointer to this object, so the Answers must stay in place and
  // alive until the last answer has arrived.
  kavio::CommandAnswer sink() {
    return [this](kavio::CommandResult result) { got.push_back(std::move(result)); };
  }
};

// A fresh host for one test or one case. The opener is declared before the context because the
// context is built from it. No window is set here, so a test has to attach one, and leaving it out
// plays the time before the window exists.
struct Bridge {
  RecordingOpener opener;
  kavio::HostCommandContext context{"k3y0ab9z", opener};
  // Fits only commands that answer before they return. The answers live in this function, so a
  // dialog left open would fail the count and later call back into an object that is gone.
  kavio::CommandResult call(std::string_view name, const json& args) {
    Answers answers;
    kavio::invoke_bridge_command(name, args, context, answers.sink());
    EXPECT_EQ(answers.got.size(), 1u) << name;
    // Gives a failed count something to return: front() on an empty vector is undefined, and the
    // test can go on to report its own mismatch.
    return answers.got.empty() ? kavio::CommandResult::failure("no answer") : answers.got.front();
  }
};

}  // namespace

TEST(HostCommands, GetEncryptedKeyIgnoresArguments) {
  Bridge bridge;
  // The page may send no arguments at all, which arrives as null and must work just like an empty
  // object.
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
  // The scheme must be lower case and stand at the very start, so one leading space is enough to
  // be refused. The argument errors tell two cases apart: with no `url` key, or with null in place
  // of the arguments, the key is missing; a `url` that is present but null or a number has the
  // wrong type.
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
  // The opener's own text must reach the page, with the command's words put in front of it.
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
  // Two failures that must read differently: a window that is there but refuses gives its reason
  // after a prefix, while a missing window is noticed by the command itself.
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
    // A window that refuses was still asked once, so the count depends on the window being there
    // and not on success.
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
    // What the page gets on success; it is not compared for failures. Cancelling is a success too:
    // saving answers true when written and false when cancelled, opening answers the text or null.
    json value;
    std::string error;
  };
  const json file = {{"name", "kavio-journal.json"}, {"text", "{\"format\":1}"}};
  // The two commands treat a dialog's error differently: saving puts its own words in front ("disk
  // full" gets a prefix), opening passes the text on as it is. A missing text, a name with a
  // folder in it and a missing window are each refused with a message of their own.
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
       "无法保存文件：disk full"},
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
      {"refused by the reader: its words reach the page unchanged",
       "open_file_dialog",
       json::object(),
       true,
       {false, "", "只能导入普通文件"},
       false,
       nullptr,
       "只能导入普通文件"},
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
  // What reaches the dialog: a .json name and the text, unchanged.
  for (const auto& [given, proposed] : std::vector<std::pair<std::string, std::string>>{
           {"kavio-journal.json", "kavio-journal.json"}, {"学习记录", "学习记录.json"}, {"j.JSON", "j.JSON.json"}}) {
    // The name proposed to the dialog gets ".json" unless it already ends so in lower case, which
    // is why "j.JSON" becomes "j.JSON.json". The text is not parsed or reformatted.
    Bridge bridge;
    RecordingWindow window;
    bridge.context.window = &window;
    ASSERT_TRUE(bridge.call("save_file_dialog", {{"name", given}, {"text", "{\"format\":1}"}}).ok);
    ASSERT_EQ(window.saved.size(), 1u);
    EXPECT_EQ(window.saved[0].first, proposed);
    EXPECT_EQ(window.saved[0].second, "{\"format\":1}");
  }
}

TEST(HostCommands, JsonFileNames) {
  // Only the exact ending counts: ".json" is left alone, but "json" has no dot and gets the
  // ending. This function does not look at folders, so a full path is extended like any other
  // name; refusing folders is up to the save command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.json", "a.json"},
      {"a", "a.json"},
      {".json", ".json"},
      {"a.jso", "a.jso.json"},
      {"a.json.txt", "a.json.txt.json"},
      {"json", "json.json"},
      {"/home/ann/a", "/home/ann/a.json"},
  };
  for (const auto& [name, kept] : cases) EXPECT_EQ(kavio::json_file_name(name), kept) << name;
}

// One file dialog at a time, whichever it is: a second call while one is
// open is refused at once, and the first still gets its own answer.
TEST(HostCommands, OneFileDialogAtATime) {
  // The same arguments serve both commands, since opening has no use for a name or a text. The
  // loops below run all four pairs of a first and a second dialog.
  const json file = {{"name", "j.json"}, {"text", "{}"}};
  for (const char* first : {"open_file_dialog", "save_file_dialog"}) {
    Bridge bridge;
    RecordingWindow window;
    window.hold = true;
    window.dialog = {false, "{}", std::nullopt};
    bridge.context.window = &window;
    // Collected outside Bridge::call, because this answer comes only after close_dialog and its
    // sink has to live until then.
    Answers waiting;
    kavio::invoke_bridge_command(first, file, bridge.context, waiting.sink());
    EXPECT_TRUE(waiting.got.empty()) << first << ": answered before the learner was done";
    for (const char* second : {"open_file_dialog", "save_file_dialog"}) {
      const kavio::CommandResult refused = bridge.call(second, file);
      EXPECT_FALSE(refused.ok) << first << " then " << second;
      EXPECT_EQ(refused.error, "已有一个文件对话框打开，请先完成或取消它") << first << " then " << second;
    }
    // Counts both kinds of dialog together: the first call reached the window, and neither of the
    // two refused ones did.
    EXPECT_EQ(window.opens + static_cast<int>(window.saved.size()), 1) << first;
    // the key and the rest do not wait for the dialog
    EXPECT_TRUE(bridge.call("get_encrypted_key", json::object()).ok);
    // Closing must free the host for the next dialog as well as answer the first call. That answer
    // has to be the first call's success, untouched by the refusals in between.
    window.close_dialog();
    ASSERT_EQ(waiting.got.size(), 1u) << first;
    EXPECT_TRUE(waiting.got[0].ok) << first;
    // closed: the next dialog may open
    window.hold = false;
    // With `hold` off this dialog ends at once, so call() can find its answer.
    EXPECT_TRUE(bridge.call("open_file_dialog", json::object()).ok) << first;
  }
}

// What the open dialog reads, over real files of every kind.
TEST(HostCommands, ImportReadsOnlyRegularFilesUpTo20MiB) {
  // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/kavio-import-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned. The cases table below creates its files through this while it is
  // being built.
  const auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  };
  // Makes a file of a given length without writing that much: truncate extends the empty file, and
  // the added part reads as zero bytes.
  const auto sized = [&](const std::string& name, off_t size) {
    const std::string path = dir + "/" + name;
    std::ofstream(path).close();
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
  };
  const std::string fifo = dir + "/fifo";
  // Nothing ever writes to this FIFO, and a plain blocking open for reading would wait for a
  // writer. The case therefore also shows that the reader refuses it without getting stuck.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir + "/link.json";
  ASSERT_EQ(::symlink(file("target.json", "{\"via\":\"link\"}").c_str(), link.c_str()), 0);
  const std::string link_to_device = dir + "/zero.json";
  // Together with link.json this fixes what is judged: the link's target, not the link. A link to
  // a regular file is read, a link to a device is refused. /dev/zero never ends, so reading until
  // the end would not return.
  ASSERT_EQ(::symlink("/dev/zero", link_to_device.c_str()), 0);
  const std::string max(kavio::kMaxImportBytes, 'a');

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> text;
    std::optional<std::string> error;
  };
  // The limit itself is still allowed: kMaxImportBytes bytes are read in full and one more is
  // refused. An empty file is a success with an empty text, which differs from a file that cannot
  // be read.
  const std::vector<Case> cases = {
      {"a journal", file("j.json", "{\"年\":1}"), "{\"年\":1}", std::nullopt},
      {"empty", file("empty.json", ""), "", std::nullopt},
      {"exactly 20 MiB", file("max.json", max), max, std::nullopt},
      {"a link to a file", link, "{\"via\":\"link\"}", std::nullopt},
      {"one byte over", sized("over.json", kavio::kMaxImportBytes + 1), std::nullopt, "文件超过 20 MiB，无法导入"},
      {"30 MiB", sized("big.json", 30 * 1024 * 1024), std::nullopt, "文件超过 20 MiB，无法导入"},
      {"a FIFO", fifo, std::nullopt, "只能导入普通文件"},
      {"a device", "/dev/zero", std::nullopt, "只能导入普通文件"},
      {"a link to a device", link_to_device, std::nullopt, "只能导入普通文件"},
      {"a folder", dir, std::nullopt, "只能导入普通文件"},
      {"gone", dir + "/missing.json", std::nullopt, "无法读取该文件"},
      {"not UTF-8", file("latin1.json", "\xff\xfe{}"), std::nullopt, "文件不是 UTF-8 文本，无法导入"},
  };
  for (const Case& c : cases) {
    const kavio::FileDialogOutcome outcome = kavio::read_importable_file(c.path);
    EXPECT_FALSE(outcome.cancelled) << c.name;
    EXPECT_EQ(outcome.error, c.error) << c.name;
    if (c.text) {
      // Compared as a bool on purpose of size: EXPECT_EQ would print both texts on a mismatch, up
      // to 20 MiB each, where the byte count is enough.
      EXPECT_TRUE(outcome.text == *c.text) << c.name << ": " << outcome.text.size() << " bytes read";
    }
  }
  // Removes the links themselves and does not follow them, so /dev/zero is not touched.
  std::filesystem::remove_all(dir);
}

TEST(HostCommands, UnknownNamesAreRejectedByTheShellNotTheHost) {
  Bridge bridge;
  // Near misses of real names: a letter more, other letter case, a trailing space. Names are
  // matched exactly.
  for (const char* name :
       {"open_external_urls", "Get_encrypted_key", "get_encrypted_key ", "", "plugin:fs|read", "Show_About", "about"}) {
    Answers answers;
    // For an unknown name the dispatcher returns false and must leave the sink alone. The
    // not-found answer comes from invoke_bridge_command; if the dispatcher answered as well, the
    // page would get two.
    EXPECT_FALSE(kavio::dispatch_host_command(name, json::object(), bridge.context, answers.sink())) << name;
    EXPECT_TRUE(answers.got.empty()) << name;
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
  // On success the text is JSON, so a string value arrives with its quotes and an empty result as
  // "null"; an error is plain text. Leaving out `args` is allowed and counts as giving none. Text
  // that is not JSON, an array at the top, or a `cmd` that is missing or not a string all give the
  // same malformed-message error.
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
    std::vector<kavio::BridgeAnswer> answers;
    kavio::answer_bridge_message(c.message, bridge.context,
                                 [&answers](kavio::BridgeAnswer answer) { answers.push_back(std::move(answer)); });
    // Stops the test here if the count is wrong, because the next line reads the first answer.
    ASSERT_EQ(answers.size(), 1u) << c.message;
    const kavio::BridgeAnswer& answer = answers[0];
    EXPECT_EQ(answer.ok, c.ok) << c.message;
    EXPECT_EQ(answer.text, c.text) << c.message;
  }
}

// The executable hands the page exactly the key this build was configured with.
TEST(HostCommands, EmbeddedKeyIsTheConfiguredOne) {
  std::ifstream in(KAVIO_RESPONSE_KEY_FILE);
  std::string configured;
  std::getline(in, configured);
  // Checked before the comparison because a file that is missing or empty leaves `configured`
  // empty. getline has already dropped the line break, so the eight characters are the key alone.
  ASSERT_EQ(configured.size(), 8u);
  EXPECT_EQ(kavio::response_key(), configured);
}
