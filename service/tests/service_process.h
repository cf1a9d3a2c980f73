// kavio-service started as its own process for a test, ready once it says
// so: it writes "kavio-service listening on ..." to standard error after it
// bound its port, and the first start on an empty data folder seeds the
// database first, which under the sanitizers on a busy machine takes a
// while. The test waits for that line (or the process's end) rather than
// for a clock, and a start that fails reports what the service wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kavio::service::test {

class ServiceProcess {
 public:
  // Starts `binary` with `args`; standard output is discarded.
  ServiceProcess(const std::string& binary, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDERR_FILENO);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDOUT_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("kavio-service"));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    err_fd_ = fds[0];
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess() { kill_now(); }

  // Waits until the service says it listens, it ends, or `bound` passes.
  // On failure `seen` tells which, with everything the service wrote.
  bool wait_listening(std::chrono::seconds bound, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      if (output_.find("listening on") != std::string::npos) {
        // From here on a thread keeps the pipe drained, so the service
        // never blocks on a diagnostic line.
        drain_ = std::thread([fd = err_fd_] {
          char buf[4096];
          while (::read(fd, buf, sizeof buf) > 0) {
          }
        });
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (err_fd_ < 0 || left.count() <= 0) break;
      pollfd p{err_fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(err_fd_, buf, sizeof buf);
      if (n <= 0) {
        seen = "kavio-service ended before it listened";
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
          seen += WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                    : " (signal " + std::to_string(WTERMSIG(status)) + ")";
          pid_ = -1;
        }
        seen += "; it wrote: " + output_;
        return false;
      }
      output_.append(buf, static_cast<size_t>(n));
    }
    if (seen.empty())
      seen =
          "kavio-service did not say it listens within " + std::to_string(bound.count()) + " s; it wrote: " + output_;
    return false;
  }

  // Kills it without warning and waits until it is gone.
  void kill_now() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (drain_.joinable()) drain_.join();
    if (err_fd_ >= 0) ::close(err_fd_);
    err_fd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string output_;
  std::thread drain_;
};

// How long a start may take: seeding a new database under the sanitizers on
// a loaded two-core machine has been seen to take well over ten seconds.
inline constexpr std::chrono::seconds kServiceStartBound{180};

}  // namespace kavio::service::test
