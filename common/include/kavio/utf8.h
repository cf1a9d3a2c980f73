// UTF-8 validation and lossy repair, shared by percent-decoding, the URL
// host parser and both programs' check of KAVIO_PROXY_TARGET.
#pragma once

#include <string>
#include <string_view>

namespace kavio {

bool is_valid_utf8(std::string_view bytes);

// Replaces every maximal invalid subsequence with U+FFFD, the way browsers
// and WHATWG's "UTF-8 decode without BOM" do.
std::string utf8_lossy(std::string_view bytes);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view s, size_t& pos);

void append_utf8(std::string& out, char32_t cp);

}  // namespace kavio
