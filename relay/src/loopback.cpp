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
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return is_loopback_v4(v4);
  }
  return false;
}

}  // namespace

bool is_loopback_address(std::string_view ip) {
  const std::string text(ip);
  in_addr v4;
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return is_loopback_v4(v4);
  in6_addr v6;
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return is_loopback_v6(v6);
  return false;
}

bool is_loopback_host(std::string_view host) {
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
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    HostPort hp;
    hp.host = ascii_lower(host);
    hp.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
    out = hp;
  }
  curl_free(host);
  curl_free(port);
  return out;
}

}  // namespace kavio::relay
