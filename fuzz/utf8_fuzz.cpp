// The UTF-8 validator and its lossy repair: the repair yields valid UTF-8,
// leaves valid text alone and changes invalid text; decoding and encoding
// valid text code point by code point gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kavio/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = kavio::is_valid_utf8(bytes);
  const std::string repaired = kavio::utf8_lossy(bytes);
  FUZZ_CHECK(kavio::is_valid_utf8(repaired));
  FUZZ_CHECK((repaired == bytes) == valid);
  // Every byte is either kept or part of a run that became one U+FFFD.
  FUZZ_CHECK(repaired.size() <= 3 * bytes.size());

  std::string reencoded;
  for (size_t pos = 0; pos < repaired.size();) {
    const size_t before = pos;
    const char32_t cp = kavio::next_code_point(repaired, pos);
    FUZZ_CHECK(pos > before && pos <= repaired.size());
    FUZZ_CHECK(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
    kavio::append_utf8(reencoded, cp);
  }
  FUZZ_CHECK(reencoded == repaired);
  return 0;
}
