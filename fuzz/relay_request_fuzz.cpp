// The relay's HTTP/1.x front: request line, header fields, body framing
// (Content-Length, chunked) over whatever bytes a connection sends. What
// reaches the relay thread is well formed: a method token, a target without
// spaces or controls, field names that are tokens, values without line
// breaks, and a body only where the request has no body error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "headers.h"
#include "http_server.h"

namespace {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kavio::relay::ReceivedRequests got = kavio::relay::read_received_requests(bytes);
  size_t body_bytes = 0;
  for (const kavio::relay::RelayRequest& r : got.requests) {
    FUZZ_CHECK(is_token(r.method));
    FUZZ_CHECK(!r.target.empty());
    for (unsigned char c : r.target) FUZZ_CHECK(c > 0x20 && c < 0x7F);
    for (const kavio::relay::Header& h : r.headers) {
      FUZZ_CHECK(is_token(h.name));
      for (unsigned char c : h.value) FUZZ_CHECK(c >= 0x20 || c == '\t');
      FUZZ_CHECK(kavio::relay::find_header(r.headers, h.name) != nullptr);
    }
    if (r.body_error) FUZZ_CHECK(r.body.empty());
    body_bytes += r.body.size();
  }
  // Bodies come out of the bytes that went in (chunk framing only shrinks).
  FUZZ_CHECK(body_bytes <= size);
  if (got.refusal) FUZZ_CHECK(got.refusal->status == 400 || got.refusal->status == 431 || got.refusal->status == 505);
  return 0;
}
