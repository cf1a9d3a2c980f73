// The relay's HTTP/1.x front: request line, header fields, body framing
// (Content-Length, chunked) over whatever bytes a connection sends. What
// reaches the relay thread is well formed: a method token, a target without
// spaces or controls, field names that are tokens, values without line
// breaks, and a body only where the request has no body error.
//
// Then the relay's admission of each request: only a request that names the
// relay in its one Host, carries at most the client's or an allowed Origin
// and has a path for its target gets through; the address composed from
// such a target is always on the upstream's host and port; and the target
// as diagnostic lines show it never carries a session id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admission.h"
#include "fuzz_check.h"
#include "headers.h"
#include "http_server.h"
#include "kavio/text.h"
#include "loopback.h"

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

const kavio::relay::RelayConfig& config() {
  static const kavio::relay::RelayConfig c = [] {
    kavio::relay::RelayConfig c;
    c.port = 27777;
    c.upstream = "http://127.0.0.1:8720";
    c.allowed_origins = {"http://127.0.0.1:5173"};
    return c;
  }();
  return c;
}

void check_admission(const kavio::relay::RelayRequest& r) {
  using namespace kavio::relay;
  const Admission a = admit_request(config(), r);
  std::vector<const Header*> hosts, origins;
  for (const Header& h : r.headers) {
    if (kavio::iequals(h.name, "Host")) hosts.push_back(&h);
    if (kavio::iequals(h.name, "Origin")) origins.push_back(&h);
  }
  if (a.refusal) {
    const int s = a.refusal->status;
    FUZZ_CHECK(s == 400 || s == 403 || s == 421);
    FUZZ_CHECK(a.origin.empty());
    return;
  }
  FUZZ_CHECK(hosts.size() == 1);
  const std::string host = kavio::ascii_lower(hosts[0]->value);
  FUZZ_CHECK(host == "127.0.0.1:27777" || host == "localhost:27777");
  FUZZ_CHECK(r.target.starts_with("/"));
  FUZZ_CHECK(origins.size() <= 1);
  if (origins.empty()) {
    FUZZ_CHECK(a.origin.empty());
  } else {
    FUZZ_CHECK(a.origin == origins[0]->value);
    FUZZ_CHECK(a.origin == "shell://localhost" || a.origin == "http://127.0.0.1:5173");
  }
  for (const std::string upstream : {"http://127.0.0.1:8720", "https://api.example/base/"}) {
    if (auto address = upstream_address(upstream, r.target)) {
      auto got = host_port_of(*address);
      auto want = host_port_of(upstream);
      FUZZ_CHECK(got && want && got->host == want->host && got->port == want->port);
    }
  }
  // (In the query: "&sid=" in a path is no field.)
  const std::string shown = redacted(r.target);
  const size_t query = shown.find('?');
  for (std::string_view lead : {"?sid=", "&sid="})
    for (size_t at = shown.find(lead, query); query != std::string::npos && at != std::string::npos;
         at = shown.find(lead, at + 1))
      FUZZ_CHECK(shown.compare(at + lead.size(), 3, "***") == 0);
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
    check_admission(r);
  }
  // Bodies come out of the bytes that went in (chunk framing only shrinks).
  FUZZ_CHECK(body_bytes <= size);
  if (got.refusal) FUZZ_CHECK(got.refusal->status == 400 || got.refusal->status == 431 || got.refusal->status == 505);
  return 0;
}
