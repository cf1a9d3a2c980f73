// The image relay's percent-decoder: always valid UTF-8 out, never longer
// than three bytes per input byte, and text without "%" that is already
// valid UTF-8 comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kavio/utf8.h"
#include "relay_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = kavio::relay::percent_decode(text);
  FUZZ_CHECK(kavio::is_valid_utf8(decoded));
  FUZZ_CHECK(decoded.size() <= 3 * text.size());
  if (text.find('%') == std::string_view::npos && kavio::is_valid_utf8(text)) FUZZ_CHECK(decoded == text);
  return 0;
}
