// One copy of the program per user data folder. Two windows on one web view
// profile would run two outboxes over the same kept answers, and the second
// copy's relay could not take the port the first one holds; so a later
// start hands its command line to the copy that runs and ends.
//
// A lock file in the data folder decides who is first (flock: the kernel
// lets go of it when the holder ends, however it ends), and a unix socket
// beside it carries a later start's wish to the first copy. The same way is
// taken with or without a session bus, so the decision never depends on
// which desktop the program happens to run under.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavio {

// What a start asks for: a client page to open, or just the window.
struct StartRequest {
  std::optional<std::string> address;  // "/pages/<name>/index[?query]"
  std::vector<std::string> ignored;    // arguments that were not understood
};

// A client page address as the client keeps it in its fragment: "/pages/",
// then printable characters only, at most 2048 bytes. "#/pages/..." is the
// same address. Nothing for anything else.
std::optional<std::string> page_address(std::string_view text);

// `kavio [PAGE]` (argv[0] excluded): options ("-..."; GTK's and the
// automation driver's) are passed by; the first other argument, when it is
// a page address, is the page to open; anything else is ignored.
StartRequest parse_command_line(const std::vector<std::string>& args);

// The hand-over between two starts, one line: "raise" or "open <address>".
std::string encode_handover(const StartRequest& request);
// Nothing when the bytes are not exactly one such line (the address is
// checked again: the socket is not trusted more than the command line).
std::optional<StartRequest> decode_handover(std::string_view bytes);
inline constexpr std::size_t kMaxHandoverBytes = 4096;

// Where the socket lives: beside the lock when that path fits a socket
// address, else in the user's runtime folder under a name made from the
// data folder's path.
std::string instance_socket_path(const std::string& folder, const std::string& runtime_dir);

struct InstanceClaim {
  enum class Role { primary, secondary, unguarded } role = Role::unguarded;
  // primary: the lock (held until the process ends) and the listening socket
  int lock_fd = -1;
  int listen_fd = -1;
  // unguarded: why no lock could be taken (the copy then runs on its own)
  std::string problem;
};

// Takes the lock `folder`/instance.lock (creating the folder) and, when it
// is ours, listens on `socket_path` (a stale socket file is replaced).
InstanceClaim claim_instance(const std::string& folder, const std::string& socket_path);

// Sends `message` to the first copy and waits for its acknowledgement, for
// at most `patience` (the first copy may only just have taken the lock).
// The text says what went wrong.
std::optional<std::string> hand_over(const std::string& socket_path, const std::string& message,
                                     std::chrono::milliseconds patience);

// The first copy's acknowledgement, written once the request is carried out.
inline constexpr std::string_view kHandoverAck = "ok\n";

}  // namespace kavio
