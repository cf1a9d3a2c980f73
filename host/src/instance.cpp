/*
 * Makes one process per folder the primary and lets later ones pass their request to it.
 * parse_command_line finds the page to open; claim_instance locks the folder, and the copy that
 * gets the lock also listens on a Unix socket. A copy that finds the lock taken can send the line
 * from encode_handover with hand_over, and decode_handover reads it back. page_address checks the
 * address on both ways in.
 */
#include "instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace kavio {

namespace {

constexpr std::string_view kPagesPrefix = "/pages/";
constexpr std::size_t kMaxAddressBytes = 2048;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Fills a socket address; false when the path does not fit one.
bool unix_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for the closing zero: with Linux's 108 bytes, 107 is the longest that
  // fits.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A stable name for a folder, the same in every build of the program.
std::string fnv1a_hex(std::string_view text) {
  unsigned long long hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", hash);
  return out;
}

}  // namespace

std::optional<std::string> page_address(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() <= kPagesPrefix.size() || text.size() > kMaxAddressBytes) return std::nullopt;
  if (text.substr(0, kPagesPrefix.size()) != kPagesPrefix) return std::nullopt;
  // Printable ASCII only: what the client writes into its fragment is
  // percent-encoded already, and nothing here may end a line or a string.
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  }
  return std::string(text);
}

StartRequest parse_command_line(const std::vector<std::string>& args) {
  StartRequest request;
  for (const std::string& arg : args) {
    if (!arg.empty() && arg.front() == '-') continue;
    // The first valid address wins. "-x", "#/pages/a", "/pages/b" gives "/pages/a" and leaves
    // "/pages/b" in ignored; the option is dropped unrecorded.
    if (!request.address) {
      if (auto address = page_address(arg)) {
        request.address = std::move(address);
        continue;
      }
    }
    request.ignored.push_back(arg);
  }
  return request;
}

std::string encode_handover(const StartRequest& request) {
  return request.address ? "open " + *request.address + "\n" : std::string("raise\n");
}

std::optional<StartRequest> decode_handover(std::string_view bytes) {
  // A missing line break means the message was cut off, so half an address is not taken for a
  // whole one.
  if (bytes.size() > kMaxHandoverBytes || bytes.empty() || bytes.back() != '\n') return std::nullopt;
  const std::string_view line = bytes.substr(0, bytes.size() - 1);
  if (line.find('\n') != std::string_view::npos) return std::nullopt;
  if (line == "raise") return StartRequest{};
  constexpr std::string_view open = "open ";
  if (line.substr(0, open.size()) != open) return std::nullopt;
  const std::string_view given = line.substr(open.size());
  // page_address drops a leading "#", so "#/pages/a" comes back changed and fails the comparison
  // below.
  auto address = page_address(given);
  // Exactly the form the sender writes: no "#", nothing around it.
  if (!address || *address != given) return std::nullopt;
  return StartRequest{std::move(address), {}};
}

std::string instance_socket_path(const std::string& folder, const std::string& runtime_dir) {
  std::string beside = folder + "/instance.sock";
  sockaddr_un address;
  // The suffix takes 14 bytes, so on Linux a folder of 93 bytes still fits and one of 94 moves to
  // the hashed name. Both copies must spell the folder alike to meet.
  if (unix_address(beside, address)) return beside;
  return runtime_dir + "/kavio-" + fnv1a_hex(folder) + ".sock";
}

InstanceClaim claim_instance(const std::string& folder, const std::string& socket_path) {
  InstanceClaim claim;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    claim.problem = "cannot create " + folder + ": " + ec.message();
    return claim;
  }
  // Close-on-exec: a helper process the window starts must never inherit
  // the lock and keep it after the window is gone.
  const std::string lock_path = folder + "/instance.lock";
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    claim.problem = errno_text(("cannot open " + lock_path).c_str());
    return claim;
  }
  // Non-blocking, so a second copy learns at once that it is second. The kernel frees the lock
  // when its holder dies, so a lock file left behind blocks nobody.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lock_fd);
    if (error == EWOULDBLOCK) {
      claim.role = InstanceClaim::Role::secondary;
    } else {
      errno = error;
      claim.problem = errno_text(("cannot lock " + lock_path).c_str());
    }
    return claim;
  }
  // Set before the socket work: if that fails, the caller is still primary and holds the lock,
  // with the reason in problem.
  claim.role = InstanceClaim::Role::primary;
  claim.lock_fd = lock_fd;

  sockaddr_un address;
  if (!unix_address(socket_path, address)) {
    claim.problem = "the socket path is too long: " + socket_path;
    return claim;
  }
  // Whoever made this file is gone (we hold the lock now).
  ::unlink(socket_path.c_str());
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) {
    claim.problem = errno_text("cannot create the instance socket");
    return claim;
  }
  // Permissions are narrowed before listen, because connection attempts are refused until then.
  if (::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 8) != 0) {
    claim.problem = errno_text(("cannot listen on " + socket_path).c_str());
    ::close(listen_fd);
    return claim;
  }
  claim.listen_fd = listen_fd;
  return claim;
}

std::optional<std::string> hand_over(const std::string& socket_path, const std::string& message,
                                     std::chrono::milliseconds patience) {
  sockaddr_un address;
  if (!unix_address(socket_path, address)) return "the socket path is too long: " + socket_path;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string last = "nobody answered";
  for (;;) {
    // The primary takes its lock before it listens, so a copy started in between finds no listener
    // yet and tries again.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno_text("cannot create a socket");
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      // At least 100 ms, since a timeout of zero would mean waiting for ever. With 2.5 s left this
      // gives 2 s and 500000 µs, applied to each call, not the whole exchange.
      const long long micros = std::max<long long>(left.count(), 100000);
      timeval bound{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
      std::string_view rest = message;
      while (!rest.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A short send goes round again with the rest.
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      if (!rest.empty()) {
        const std::string failure = errno_text("cannot write to the running copy");
        ::close(fd);
        return failure;
      }
      ::shutdown(fd, SHUT_WR);
      std::string answer;
      char buffer[16];
      ssize_t got = 0;
      // The half-close above tells the reader the message is complete. The answer may come in
      // pieces, so it is collected up to the expected length.
      while (answer.size() < kHandoverAck.size() && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
      const std::string failure =
          got < 0 ? errno_text("no answer from the running copy") : std::string("the running copy did not confirm");
      ::close(fd);
      // Once connected there is no second try: the message may already have been acted on, and
      // repeating it could do so twice.
      if (answer == kHandoverAck) return std::nullopt;
      return failure;
    }
    last = errno_text(("cannot reach " + socket_path).c_str());
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kavio
