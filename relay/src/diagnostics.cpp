#include "diagnostics.h"

#include <unistd.h>

#include <mutex>
#include <string>

namespace kavio::relay {

void diagnostic(const RelayConfig& config, std::string_view line) {
  if (config.log) {
    // The relay thread and the picture thread report at once; the
    // receiver gets one line at a time.
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    config.log(line);
    return;
  }
  std::string out(line);
  out += '\n';
  // One write(2): stdio's stderr is unbuffered and would split the line.
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace kavio::relay
