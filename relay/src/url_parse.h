// A small WHATWG URL parser for the special schemes http and https.
//
// The image relay checks the host of a picture address against its
// allow-list and then fetches that address. If the checker and the fetcher
// read the address differently ("http://allowed\@evil/"), the allow-list is
// worthless, so the relay parses once, checks the parsed host and fetches
// the serialised result of the same parse. We write the parser ourselves
// because libcurl's parser follows RFC 3986, not the rules browsers use,
// and no Debian package offers a WHATWG parser for C++; internationalised
// names go through libidn2. Its results are checked against Node's URL
// (a WHATWG parser) by a differential test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "relay_detail.h"

namespace kavio::relay {

struct ParsedUrl {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;              // ASCII, lower-cased; "[...]" for IPv6
  std::optional<uint16_t> port;  // absent when it is the scheme's default
  std::string path;              // always begins with "/"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The address as a browser would show it (URL.href).
  std::string href() const;
  // What goes on the wire: href without the fragment.
  std::string fetch_address() const;
};

struct UrlParseResult {
  std::optional<ParsedUrl> url;
  std::string error;  // set when url is empty
};

UrlParseResult parse_url(std::string_view raw);

// The host parser on its own, for an already isolated host text.
UrlParseResult parse_host_for_test(std::string_view host);

// The image relay's verdict on a picture address before anything is
// fetched: the parsed address to fetch, or the answer that refuses it
// (scheme, parse, allow-list, loopback ports).
struct PictureCheck {
  std::optional<ParsedUrl> url;
  std::optional<RelayResponse> refusal;
};
PictureCheck check_picture_address(const RelayConfig& config, const std::string& address);

}  // namespace kavio::relay
