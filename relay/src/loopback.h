// What counts as "this machine" for the relay: names and addresses that a
// connection from the relay would reach on the loopback interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavio::relay {

// A host as written in a URL (WHATWG- or libcurl-parsed: lower-case, IPv6
// in brackets): "localhost" and its sub-domains (libcurl resolves them to
// loopback itself), 127.0.0.0/8, 0.0.0.0 (which connects to this machine),
// [::1], [::] and IPv4-mapped forms of those.
bool is_loopback_host(std::string_view host);

// A numeric address as a socket reports it (no brackets).
bool is_loopback_address(std::string_view ip);

// A numeric address (no brackets) that is not on the public internet:
// loopback, unspecified, private (10/8, 172.16/12, 192.168/16), shared
// (100.64/10), link-local (169.254/16, fe80::/10), unique-local
// (fc00::/7), site-local, benchmarking, multicast and reserved ranges, and
// IPv6 forms that carry an IPv4 address of those (mapped, compatible,
// NAT64, 6to4). Text that is not an address counts as local: nothing is
// let through on a misreading.
bool is_local_or_private_address(std::string_view ip);

// Host and effective port of an absolute http(s) address, as libcurl
// reads it (the port defaults to the scheme's).
struct HostPort {
  std::string host;
  uint16_t port = 0;
};
std::optional<HostPort> host_port_of(const std::string& url);

}  // namespace kavio::relay
