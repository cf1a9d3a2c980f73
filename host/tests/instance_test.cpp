/*
 * Checks how a later start finds the running copy and passes its wish on. Tables first pin down
 * the text side: which strings are page addresses, how a command line becomes a StartRequest and
 * which bytes decode into one. The later tests work on real locks and sockets in a temporary
 * folder: claim_instance settles the role, hand_over sends the encoded request, and serve_one
 * plays the listening copy on a thread of its own, because hand_over waits for the
 * acknowledgement.
 */
#include "instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, gone afterwards.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp writes the unique suffix over the X characters in place, so it needs a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "kavio-instance-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // With an error_code, a failed removal is reported there instead of thrown; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The first copy's side of one hand-over: takes the connection, reads the
// request whole and acknowledges it when it reads as one.
std::optional<kavio::StartRequest> serve_one(int listen_fd) {
  const int fd = ::accept(listen_fd, nullptr, nullptr);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[512];
  // The loop ends when the sender has closed its writing side, so a request split over several
  // reads is still decoded whole. A sender that kept that side open while waiting for the
  // acknowledgement would wait in vain.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  auto request = kavio::decode_handover(bytes);
  if (request) (void)::write(fd, kavio::kHandoverAck.data(), kavio::kHandoverAck.size());
  ::close(fd);
  return request;
}

}  // namespace

TEST(Instance, PageAddresses) {
  struct Case {
    std::string text;
    std::optional<std::string> address;
  };
  // One leading "#" is dropped, two are refused. Spaces, control characters and raw non-ASCII
  // bytes are refused, while their percent-encoded form passes. The last two rows mark the length
  // limit: "/pages/" is 7 characters, so 7 + 2041 = 2048 is accepted and 2049 is not.
  const std::vector<Case> cases = {
      {"/pages/mine/settings/index", "/pages/mine/settings/index"},
      {"#/pages/training_question/index?course_id=3&exam_mode=1",
       "/pages/training_question/index?course_id=3&exam_mode=1"},
      {"/pages/search/index?q=%E4%B8%AD", "/pages/search/index?q=%E4%B8%AD"},
      {"/pages/", std::nullopt},
      {"##/pages/home/index", std::nullopt},
      {"pages/home/index", std::nullopt},
      {"app://questions/list?id=1", std::nullopt},
      {"https://example.com/pages/home/index", std::nullopt},
      {"/Pages/home/index", std::nullopt},
      {"/pages/home/index?q=a b", std::nullopt},
      {"/pages/home/index\nraise", std::nullopt},
      {"/pages/home/index?q=中", std::nullopt},
      {"/pages/home/index?q=\x7f", std::nullopt},
      {"/pages/" + std::string(2041, 'a'), "/pages/" + std::string(2041, 'a')},
      {"/pages/" + std::string(2042, 'a'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(kavio::page_address(c.text), c.address) << c.text;
}

TEST(Instance, CommandLines) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> address;
    std::vector<std::string> ignored;
  };
  // Arguments that start with "-" appear neither as the address nor as ignored. The first page
  // address wins, wherever it stands, and other arguments are kept in ignored, including a second
  // valid page.
  const std::vector<Case> cases = {
      {"nothing", {}, std::nullopt, {}},
      {"a page", {"#/pages/mine/index"}, "/pages/mine/index", {}},
      {"options pass by", {"--automation", "-x", "/pages/mine/index"}, "/pages/mine/index", {}},
      {"only the first page", {"/pages/a/index", "/pages/b/index"}, "/pages/a/index", {"/pages/b/index"}},
      {"not a page", {"app://questions/list", "/pages/b/index"}, "/pages/b/index", {"app://questions/list"}},
      {"a file", {"/etc/passwd"}, std::nullopt, {"/etc/passwd"}},
  };
  for (const Case& c : cases) {
    const kavio::StartRequest request = kavio::parse_command_line(c.args);
    EXPECT_EQ(request.address, c.address) << c.name;
    EXPECT_EQ(request.ignored, c.ignored) << c.name;
  }
}

TEST(Instance, HandoverLinesReadBackAndNothingElseDoes) {
  for (const std::optional<std::string>& address :
       {std::optional<std::string>{}, std::optional<std::string>{"/pages/mine/settings/index?x=1"}}) {
    const auto decoded = kavio::decode_handover(kavio::encode_handover({address, {"ignored"}}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->address, address);
  }
  // Decoding is stricter than page_address: "#/pages/a/index" is a page on the command line but
  // refused here, since a sender passes the address on with the "#" already dropped. A missing or
  // doubled newline, a carriage return, other letter case, a trailing space or a second line also
  // make the whole request invalid.
  for (const std::string& bytes :
       {std::string(""), std::string("raise"), std::string("raise\n\n"), std::string("raise\r\n"),
        std::string("Raise\n"), std::string("open\n"), std::string("open \n"), std::string("open #/pages/a/index\n"),
        std::string("open /pages/a/index \n"), std::string("open /etc/passwd\n"),
        std::string("open /pages/a/index\nraise\n"), std::string("open /pages/") + std::string(4100, 'a') + "\n"}) {
    EXPECT_FALSE(kavio::decode_handover(bytes).has_value()) << bytes;
  }
}

TEST(Instance, SocketBesideTheLockUnlessThePathIsTooLong) {
  EXPECT_EQ(kavio::instance_socket_path("/home/ann/.local/share/com.kavio.desktop", "/run/user/1000"),
            "/home/ann/.local/share/com.kavio.desktop/instance.sock");
  // This folder is 148 characters long, too long for a socket beside the lock, so the runtime
  // folder is used. The second folder has the same length and differs only in the user name, which
  // shows that the socket's name depends on the whole path.
  const std::string deep = "/home/ann/" + std::string(120, 'd') + "/com.kavio.desktop";
  const std::string other = "/home/bob/" + std::string(120, 'd') + "/com.kavio.desktop";
  const std::string path = kavio::instance_socket_path(deep, "/run/user/1000");
  EXPECT_EQ(path.rfind("/run/user/1000/kavio-", 0), 0u) << path;
  // On Linux a Unix socket address holds 108 bytes including the closing zero, which leaves 107
  // for the path.
  EXPECT_LT(path.size(), 108u);
  EXPECT_EQ(path, kavio::instance_socket_path(deep, "/run/user/1000")) << "the same folder, the same socket";
  EXPECT_NE(path, kavio::instance_socket_path(other, "/run/user/1000")) << "another folder, another socket";
}

// The whole way between two starts, in one process: flock locks belong to
// one open file, so a second claim here meets the first as a second
// program would.
TEST(Instance, TheFirstClaimHoldsTheFolderAndHearsLaterStarts) {
  TempFolder temp;
  const std::string folder = (temp.path / "data" / "com.kavio.desktop").string();
  const std::string socket_path = kavio::instance_socket_path(folder, temp.path.string());
  // A socket file left by a copy that crashed never blocks a start.
  fs::create_directories(folder);
  std::ofstream(socket_path) << "stale";

  // Binding a Unix socket fails while its path exists, so the claim has to clear the stale file
  // first. It may do so because the lock, not the file, tells whether another copy is running.
  kavio::InstanceClaim first = kavio::claim_instance(folder, socket_path);
  ASSERT_EQ(first.role, kavio::InstanceClaim::Role::primary) << first.problem;
  EXPECT_TRUE(first.problem.empty()) << first.problem;
  ASSERT_GE(first.listen_fd, 0);
  EXPECT_EQ(fs::status(socket_path).type(), fs::file_type::socket);
  // Mode 0600: connecting needs write permission on the socket file, so other ordinary users
  // cannot send requests.
  EXPECT_EQ(fs::status(socket_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const kavio::InstanceClaim second = kavio::claim_instance(folder, socket_path);
  EXPECT_EQ(second.role, kavio::InstanceClaim::Role::secondary);
  EXPECT_EQ(second.listen_fd, -1);

  auto heard = std::async(std::launch::async, serve_one, first.listen_fd);
  const kavio::StartRequest wish{"/pages/mine/index", {}};
  EXPECT_EQ(kavio::hand_over(socket_path, kavio::encode_handover(wish), std::chrono::seconds(5)), std::nullopt);
  const auto request = heard.get();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->address, wish.address);

  // A request the first copy does not take is not acknowledged, and the
  // later start says so instead of claiming success.
  heard = std::async(std::launch::async, serve_one, first.listen_fd);
  // Raw bytes go in here, past encode_handover. serve_one cannot decode them and closes the
  // connection without an answer, which hand_over must report as an error.
  EXPECT_NE(kavio::hand_over(socket_path, "open /etc/passwd\n", std::chrono::seconds(5)), std::nullopt);
  EXPECT_FALSE(heard.get().has_value());

  // Once the first copy is gone, the next start is the first again.
  ::close(first.listen_fd);
  ::close(first.lock_fd);
  // Closing the descriptors releases the lock but leaves the socket file on disk, so this claim
  // also has to replace a real, dead socket.
  const kavio::InstanceClaim next = kavio::claim_instance(folder, socket_path);
  EXPECT_EQ(next.role, kavio::InstanceClaim::Role::primary) << next.problem;
  EXPECT_GE(next.listen_fd, 0);
  ::close(next.listen_fd);
  ::close(next.lock_fd);
}

TEST(Instance, NobodyListeningIsReportedAfterThePatience) {
  TempFolder temp;
  const std::string socket_path = (temp.path / "instance.sock").string();
  const auto error = kavio::hand_over(socket_path, "raise\n", std::chrono::milliseconds(200));
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cannot reach"), std::string::npos) << *error;
}

TEST(Instance, AFolderThatCannotBeMadeLeavesTheCopyUnguardedAndSaysWhy) {
  TempFolder temp;
  const fs::path file = temp.path / "a-file";
  std::ofstream(file) << "not a folder";
  // A path that leads through a plain file cannot be created whatever rights the user has, so this
  // fails the same way for root.
  const kavio::InstanceClaim claim = kavio::claim_instance((file / "com.kavio.desktop").string(), "");
  EXPECT_EQ(claim.role, kavio::InstanceClaim::Role::unguarded);
  EXPECT_FALSE(claim.problem.empty());
}
