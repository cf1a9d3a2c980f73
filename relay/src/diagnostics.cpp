#include "diagnostics.h"

#include <unistd.h>

#include <string>

namespace kavio::relay {

void diagnostic(const RelayConfig& config, std::string_view line) {
  if (config.log) {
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

bool header_name_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers)
    if (header_name_equals(h.name, name)) return &h;
  return nullptr;
}

}  // namespace kavio::relay
