#include "kavio/text.h"
#include "kavio/utf8.h"
#include "relay_detail.h"

namespace kavio::relay {

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // A picture address is text: undecodable bytes become U+FFFD rather than
  // refusing the request, as a browser decoding the same query would do.
  // The result is still parsed and allow-listed afterwards.
  return utf8_lossy(bytes);
}

}  // namespace kavio::relay
