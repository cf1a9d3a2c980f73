// The image relay's URL parser. Beyond not crashing: a parsed address is
// http or https with a non-empty host free of the characters that end a
// host, and reading its own serialisation again gives the same address
// (what the relay fetches is what it checked).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "url_parse.h"

namespace {

bool host_is_clean(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') return host.back() == ']';
  for (unsigned char c : host)
    if (c <= 0x20 || c >= 0x7F ||
        std::string_view("#/:<>?@[\\]^|%").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const kavio::relay::UrlParseResult first = kavio::relay::parse_url(input);
  if (!first.url) {
    FUZZ_CHECK(!first.error.empty());
  } else {
    const kavio::relay::ParsedUrl& url = *first.url;
    FUZZ_CHECK(url.scheme == "http" || url.scheme == "https");
    FUZZ_CHECK(host_is_clean(url.host));
    FUZZ_CHECK(!url.path.empty() && url.path.front() == '/');
    const std::string href = url.href();
    const kavio::relay::UrlParseResult again = kavio::relay::parse_url(href);
    FUZZ_CHECK(again.url.has_value());
    FUZZ_CHECK(again.url->host == url.host);
    FUZZ_CHECK(again.url->href() == href);
  }
  // The host parser on its own, as the unit tables call it.
  const kavio::relay::UrlParseResult host = kavio::relay::parse_host_for_test(input);
  if (host.url) FUZZ_CHECK(host_is_clean(host.url->host));
  return 0;
}
