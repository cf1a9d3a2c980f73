/*
 * Parses address text to binary with inet_pton, IPv4 first and then IPv6, and tests ranges on the
 * bits, so two spellings of one IPv6 address get the same answer. Text that is no address fails
 * differently in the two public checks: it is not loopback, yet it counts as local or private.
 * Host names are compared as text and not resolved; splitting a URL is left to libcurl.
 */
#include "loopback.h"

#include "kavio/text.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kavio::relay {
namespace {

bool is_loopback_v4(const in_addr& a) {
  const uint32_t v = ntohl(a.s_addr);
  return (v >> 24) == 127 || v == 0;
}

bool is_loopback_v6(const in6_addr& a) {
  static const in6_addr any{};
  if (std::memcmp(&a, &any, sizeof a) == 0 || IN6_IS_ADDR_LOOPBACK(&a)) return true;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    in_addr v4;
    // The last four bytes stay in network order, as is_loopback_v4 expects.
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return is_loopback_v4(v4);
  }
  return false;
}

bool is_private_v4(const in_addr& a) {
  const uint32_t v = ntohl(a.s_addr);
  auto in = [v](uint32_t net, int bits) { return (v >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // 0/8, "this network"
         in(0x0A000000, 8) ||   // 10/8
         in(0x64400000, 10) ||  // 100.64/10, shared (CGNAT)
         in(0x7F000000, 8) ||   // 127/8
         in(0xA9FE0000, 16) ||  // 169.254/16, link-local
         in(0xAC100000, 12) ||  // 172.16/12
         in(0xC0000000, 24) ||  // 192.0.0/24, protocol assignments
         in(0xC0A80000, 16) ||  // 192.168/16
         in(0xC6120000, 15) ||  // 198.18/15, benchmarking
         in(0xE0000000, 3);     // 224/4 multicast, 240/4 reserved, broadcast
}

bool is_private_v6(const in6_addr& a) {
  const uint8_t* b = a.s6_addr;
  auto embedded_v4 = [&](int at) {
    in_addr v4;
    std::memcpy(&v4, b + at, 4);
    return is_private_v4(v4);
  };
  static const uint8_t zeros[16] = {};
  if (std::memcmp(b, zeros, 12) == 0) {
    // :: and ::1, and the old IPv4-compatible form ::a.b.c.d.
    return std::memcmp(b, zeros, 15) == 0 || embedded_v4(12);
  }
  if (IN6_IS_ADDR_V4MAPPED(&a)) return embedded_v4(12);
  static const uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, nat64, 12) == 0) return embedded_v4(12);
  if (b[0] == 0x20 && b[1] == 0x02) return embedded_v4(2);  // 6to4
  if ((b[0] & 0xfe) == 0xfc) return true;                   // fc00::/7 unique-local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;   // fe80::/10 link-local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return true;   // fec0::/10 site-local
  if (b[0] == 0xff) return true;                            // multicast
  return false;
}

}  // namespace

bool is_local_or_private_address(std::string_view ip) {
  // inet_pton rejects a zone id, so "fe80::1%eth0" is cut to "fe80::1"; without a "%" the whole
  // text is kept.
  const std::string text(ip.substr(0, ip.find('%')));
  in_addr v4;
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return is_private_v4(v4);
  in6_addr v6;
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return is_private_v6(v6);
  return true;
}

bool is_loopback_address(std::string_view ip) {
  const std::string text(ip);
  in_addr v4;
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return is_loopback_v4(v4);
  in6_addr v6;
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return is_loopback_v6(v6);
  return false;
}

bool is_loopback_host(std::string_view host) {
  // The leading dot keeps "notlocalhost" out. The comparison is case-sensitive, so callers pass
  // lower case.
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string_view inner = host.substr(1, host.size() - 2);
    // A zone id ("%25eth0") does not change which machine is meant.
    inner = inner.substr(0, inner.find('%'));
    return is_loopback_address(inner);
  }
  return is_loopback_address(host);
}

std::optional<HostPort> host_port_of(const std::string& url) {
  struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  char* port = nullptr;
  std::optional<HostPort> out;
  // Without CURLU_DEFAULT_PORT a URL that names no port would yield no result; with it, https
  // gives 443.
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    HostPort hp;
    hp.host = ascii_lower(host);
    hp.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
    out = hp;
  }
  // Both strings belong to the caller, and curl_free accepts the null left by a failed get.
  curl_free(host);
  curl_free(port);
  return out;
}

}  // namespace kavio::relay
