#include "url_parse.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "kavio/text.h"
#include "kavio/utf8.h"

namespace kavio::relay {
namespace {

// Either `host` is set and `error` is empty, or `host` is nullopt and `error` says why; callers
// test `host` alone.
struct HostResult {
  std::optional<std::string> host;
  std::string error;
};
HostResult host_error(std::string e) { return {std::nullopt, std::move(e)}; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return hex_value(c) >= 0; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- percent-encode sets ---------------------------------------------------
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
// As Node 20 and current browsers do, "^" stays as it is in paths.
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
// The widest of the sets: it adds the characters that delimit an authority, so that a "@" or ":"
// inside a name or password cannot be read as a delimiter once fetch_address joins the parts.
// Unlike in paths, "^" is escaped here.
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

// Works on bytes, so a character of several bytes becomes several escapes: "é" gives "%C3%A9". No
// set used here holds "%", so escapes already in the text pass through unchanged and are not
// encoded twice.
template <typename Set>
std::string percent_encode(std::string_view s, Set in_set) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (in_set(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Decodes once, in a single pass: "%2541" gives "%41", not "A". A "%" without two hex digits after
// it stays as it is. The result is raw bytes and need not be valid UTF-8.
std::string percent_decode_bytes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex(s[i + 1]) && is_ascii_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- IPv4 ----------------------------------------------------------------
// Parses one dotted part; nullopt on failure. Values saturate above 2^32,
// which is enough to reject them.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" counts as zero. A lone "0" never gets here empty, since the octal prefix is taken
  // off only when something follows it.
  if (part.empty()) return 0;
  uint64_t value = 0;
  for (char c : part) {
    int d;
    if (radix == 16 && is_ascii_hex(c))
      d = hex_value(c);
    else if (radix == 10 && is_ascii_digit(c))
      d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    value = value * radix + d;
    // Capping at each step keeps the next multiplication far inside 64 bits however long the part
    // is, while the capped value still exceeds the largest limit parse_ipv4 allows, 2^32.
    if (value > (1ULL << 40)) value = 1ULL << 40;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2))
      if (!is_ascii_hex(c)) return false;
    return true;
  }
  return false;
}

HostResult parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return host_error("invalid IPv4 address");
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return host_error("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return host_error("invalid IPv4 address");
  // The last number fills all bytes the earlier ones leave over. "127.1" has two numbers, so the
  // limit is 2^24 and the sum is 1 + (127 << 24), which is 127.0.0.1. One number alone may go up
  // to 2^32 - 1. There is always at least one number, so the shift is 32 at most.
  const uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return host_error("invalid IPv4 address");
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((ipv4 >> shift) & 0xFF);
  }
  return {out, {}};
}

// ---- IPv6 ----------------------------------------------------------------
HostResult parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  // Index of the first piece after "::", or -1 while none was seen; a second "::" is refused
  // because the split of zeros between the two would be ambiguous.
  int compress = -1;
  size_t p = 0;
  auto c = [&](size_t k) -> int { return k < in.size() ? static_cast<unsigned char>(in[k]) : -1; };
  auto fail = [] { return host_error("invalid IPv6 address"); };
  if (c(p) == ':') {
    if (c(p + 1) != ':') return fail();
    p += 2;
    // The "::" stands for at least one zero piece, so the index moves past a slot that stays zero.
    compress = ++piece_index;
  }
  while (c(p) != -1) {
    if (piece_index == 8) return fail();
    if (c(p) == ':') {
      if (compress != -1) return fail();
      ++p;
      compress = ++piece_index;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && c(p) != -1 && is_ascii_hex(static_cast<char>(c(p)))) {
      value = value * 16 + hex_value(static_cast<char>(c(p)));
      ++p;
      ++length;
    }
    if (c(p) == '.') {
      if (length == 0) return fail();
      // The digits before the dot were read as hex, so the position goes back and they are read
      // again as decimal. The dotted tail fills two pieces, hence the bound of 6 on the index.
      p -= length;
      if (piece_index > 6) return fail();
      int numbers_seen = 0;
      while (c(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return fail();
        }
        if (c(p) == -1 || !is_ascii_digit(static_cast<char>(c(p)))) return fail();
        while (c(p) != -1 && is_ascii_digit(static_cast<char>(c(p)))) {
          int number = c(p) - '0';
          // -1 means no digit yet. A 0 followed by another digit is a leading zero and is refused,
          // so "01" cannot be taken for octal.
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return fail();
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail();
          ++p;
        }
        // Two decimal numbers share a piece, the first ending up in the high byte: "1.2" gives 1,
        // then 1 * 0x100 + 2 = 0x0102. The index therefore moves on only after the second and
        // fourth number.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail();
      // The dotted tail must end the address and has already stored its pieces and moved the
      // index, so the store below is skipped.
      break;
    } else if (c(p) == ':') {
      ++p;
      // A single ":" must have a piece after it, so "1:2:" fails; in "1::" the second colon is
      // still there and is handled by the next round.
      if (c(p) == -1) return fail();
    } else if (c(p) != -1) {
      return fail();
    }
    address[piece_index++] = static_cast<uint16_t>(value);
  }
  if (compress != -1) {
    // The pieces read after "::" move to the end, last one first, leaving zeros in the gap. For
    // "1::2:3" they sit at 2 and 3 with `compress` 2 and `piece_index` 4, so two swaps carry them
    // to 6 and 7: 1:0:0:0:0:0:2:3.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail();
  }
  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Starting from a length of 1 leaves a lone zero piece written as "0"; the strict comparison
    // lets the earlier of two equal runs win.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static const char* hex = "0123456789abcdef";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best) {
      // A piece before the run has already written its own ":", so one more completes the "::"; at
      // the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    uint16_t v = address[i];
    // The body runs at least once so that a zero piece gives "0"; other pieces come out without
    // leading zeros.
    do {
      piece.insert(piece.begin(), hex[v & 15]);
      v >>= 4;
    } while (v);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return {out, {}};
}

// ---- domains ---------------------------------------------------------------
bool is_forbidden_domain_code_point(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
    // A "%" still present after decoding belongs to a malformed escape such as "%zz", so the host
    // is refused.
    case '%':
    case 0x7F: return true;
    default: return c < 0x20;
  }
}

HostResult domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  // A label starting with "xn--" sends even a pure ASCII name through libidn2, so that its
  // Punycode is checked and not merely lower-cased.
  bool has_a_label = false;
  for (auto label : split_dots(domain))
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
        label[3] == '-')
      has_a_label = true;
  if (ascii && !has_a_label) {
    // Plain ASCII names need only lower-casing (UTS 46 maps nothing else).
    std::string out = domain;
    for (char& c : out) c = ascii_lower(c);
    return {out, {}};
  }
  // libidn2 reads a C string: a NUL would end the name early and drop what
  // follows it ("ｉmg.example%00.evil" would read as "img.example"). A NUL
  // is a forbidden domain code point anyway.
  if (domain.find('\0') != std::string::npos) return host_error("invalid domain character");
  // UTS 46 non-transitional processing, as browsers do. libidn2 applies
  // the stricter IDNA2008 rules on top, so a few names browsers accept
  // (symbols, emoji) are refused here: the relay then refuses the picture
  // rather than guessing.
  char* out = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(domain.c_str()), reinterpret_cast<uint8_t**>(&out),
                          IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) return host_error("invalid international domain name");
  // The name is copied before the buffer libidn2 allocated is released.
  std::string result(out);
  idn2_free(out);
  for (char& c : result) c = ascii_lower(c);
  if (result.empty()) return host_error("invalid international domain name");
  return {result, {}};
}

HostResult parse_host(std::string_view input) {
  if (input.empty()) return host_error("empty host");
  if (input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return host_error("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Decoding comes before every check on the name, so an escaped spelling is judged by what it
  // means: "%3127.0.0.1" is read as 127.0.0.1. The decoded bytes may be broken UTF-8, which must
  // be repaired before the conversion to ASCII.
  std::string domain = utf8_lossy(percent_decode_bytes(input));
  HostResult ascii = domain_to_ascii(domain);
  if (!ascii.host) return ascii;
  // Checked on the converted name, so that delimiters brought in by decoding are caught too:
  // "a%2Fb" has become "a/b" and is refused.
  for (unsigned char c : *ascii.host)
    if (is_forbidden_domain_code_point(c)) return host_error("invalid domain character");
  if (ascii.host->empty()) return host_error("empty host");
  if (ends_in_a_number(*ascii.host)) return parse_ipv4(*ascii.host);
  return ascii;
}

// Segments are compared with their escapes intact, so the escaped spellings of a dot are listed as
// well.
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = ascii_lower(c);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

}  // namespace

// Leaves out the fragment, which is not sent to a server; href() adds it. An IPv6 host already
// carries its brackets, so the port can follow directly. A query that is present but empty still
// gives its "?".
std::string ParsedUrl::fetch_address() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  return out;
}

std::string ParsedUrl::href() const {
  std::string out = fetch_address();
  if (fragment) out += "#" + *fragment;
  return out;
}

UrlParseResult parse_url(std::string_view raw) {
  auto fail = [](std::string e) { return UrlParseResult{std::nullopt, std::move(e)}; };
  // Scalar values only; then strip C0 controls and spaces at both ends and
  // drop every tab and newline, as browsers do with pasted addresses.
  std::string text = utf8_lossy(raw);
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  std::string input;
  for (size_t i = b; i < e; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') input += text[i];

  // Scheme.
  size_t p = 0;
  if (input.empty() || !is_ascii_alpha(input[0])) return fail("relative URL without a base");
  while (p < input.size() && (is_ascii_alpha(input[p]) || is_ascii_digit(input[p]) || input[p] == '+' ||
                              input[p] == '-' || input[p] == '.'))
    ++p;
  // "example.com/x" stops at the "/" and fails here, while "example.com:80" passes with
  // "example.com" as its scheme and is refused by the scheme check below.
  if (p >= input.size() || input[p] != ':') return fail("relative URL without a base");
  ParsedUrl url;
  url.scheme = input.substr(0, p);
  for (char& c : url.scheme) c = ascii_lower(c);
  if (url.scheme != "http" && url.scheme != "https") return fail("unsupported scheme");
  ++p;

  // Special schemes ignore any run of slashes and backslashes here.
  while (p < input.size() && (input[p] == '/' || input[p] == '\\')) ++p;

  // Authority runs to the first "/", "\", "?" or "#"; the last "@" in it
  // ends the user information.
  size_t auth_end = input.find_first_of("/\\?#", p);
  if (auth_end == std::string::npos) auth_end = input.size();
  std::string_view authority = std::string_view(input).substr(p, auth_end - p);
  size_t at = authority.rfind('@');
  std::string_view hostport = authority;
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    if (hostport.empty()) return fail("empty host");
    size_t colon = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, colon), in_userinfo_set);
    if (colon != std::string_view::npos) url.password = percent_encode(userinfo.substr(colon + 1), in_userinfo_set);
  }

  // Host and port: a ":" outside brackets starts the port.
  bool in_brackets = false;
  // Stays npos when there is no port, which makes the substr below take the whole text. Colons
  // inside brackets belong to an IPv6 address and are passed over.
  size_t port_colon = std::string_view::npos;
  for (size_t i = 0; i < hostport.size(); ++i) {
    if (hostport[i] == '[')
      in_brackets = true;
    else if (hostport[i] == ']')
      in_brackets = false;
    else if (hostport[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  std::string_view host_text = hostport.substr(0, port_colon);
  if (host_text.empty()) return fail("empty host");
  if (port_colon != std::string_view::npos) {
    std::string_view port_text = hostport.substr(port_colon + 1);
    uint32_t port = 0;
    for (char c : port_text) {
      if (!is_ascii_digit(c)) return fail("invalid port number");
      port = port * 10 + (c - '0');
      // Checked after each digit, so a long run of digits is refused before the 32-bit value can
      // overflow.
      if (port > 65535) return fail("invalid port number");
    }
    const uint32_t default_port = url.scheme == "http" ? 80 : 443;
    if (!port_text.empty() && port != default_port) url.port = static_cast<uint16_t>(port);
  }
  HostResult host = parse_host(host_text);
  if (!host.host) return fail(host.error);
  url.host = *host.host;

  // Path, query, fragment.
  std::string_view rest = std::string_view(input).substr(auth_end);
  // The fragment is cut off before the query is looked for, so a "?" after the "#" stays part of
  // the fragment.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), in_fragment_set);
    rest = rest.substr(0, hash);
  }
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    url.query = percent_encode(rest.substr(q + 1), in_special_query_set);
    rest = rest.substr(0, q);
  }
  std::vector<std::string> segments;
  // What is left is either empty or starts with a separator, because the authority ended there;
  // without this step the path would gain an empty first segment.
  if (!rest.empty()) rest.remove_prefix(1);  // the leading "/" or "\"
  for (;;) {
    size_t sep = rest.find_first_of("/\\");
    bool last = sep == std::string_view::npos;
    std::string segment = percent_encode(rest.substr(0, sep), in_path_set);
    // ".." drops the segment before it, or nothing at the root, so a path cannot climb above "/".
    // "/a/b/../c" gives "/a/c". A dot segment at the end leaves an empty segment to keep the
    // trailing slash: "/a/b/.." gives "/a/".
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    rest = rest.substr(sep + 1);
  }
  url.path.clear();
  for (const auto& s : segments) url.path += "/" + s;
  if (url.path.empty()) url.path = "/";
  return {url, {}};
}

// Runs the host step alone; on success only `host` is filled in, so the result is not a complete
// address.
UrlParseResult parse_host_for_test(std::string_view host) {
  HostResult r = parse_host(host);
  if (!r.host) return {std::nullopt, r.error};
  ParsedUrl url;
  url.host = *r.host;
  return {url, {}};
}

}  // namespace kavio::relay
