#include "admission.h"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "headers.h"
#include "kavio/text.h"

namespace kavio::relay {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part_of(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, what, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

struct Authority {
  std::string scheme, host, port;
  bool operator==(const Authority&) const = default;
};

std::optional<Authority> authority_of(CURLU* u) {
  auto scheme = part_of(u, CURLUPART_SCHEME);
  auto host = part_of(u, CURLUPART_HOST);
  auto port = part_of(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Authority{ascii_lower(*scheme), ascii_lower(*host), *port};
}

bool origin_allowed(const RelayConfig& config, std::string_view origin) {
  if (origin == kClientOrigin) return true;
  for (const auto& allowed : config.allowed_origins)
    if (origin == allowed) return true;
  return false;
}

// The names under which the relay itself can be asked for: the address it
// listens on and "localhost", each with the port actually bound. Anything
// else is a name that someone pointed at this machine (DNS rebinding) or a
// request meant for another server.
bool host_names_the_relay(const RelayConfig& config, std::string_view host) {
  if (config.port <= 0) return false;
  const std::string port = ":" + std::to_string(config.port);
  for (const std::string& name : {config.listen_host, std::string("127.0.0.1"), std::string("localhost")})
    if (iequals(host, name + port)) return true;
  return false;
}

// Field names whose values identify or authorise the learner (the client's
// session id above all) or sign an address. Compared on the decoded,
// lower-cased name: whole names, then parts that only such fields carry.
bool is_secret_name(std::string_view raw_name) {
  const std::string name = ascii_lower(percent_decode(raw_name));
  static constexpr std::array<std::string_view, 21> kNames = {
      "sid",    "session", "sessionid", "key",     "apikey", "api_key",    "password",
      "passwd", "pwd",     "pass",      "secret",  "code",   "auth",       "authorization",
      "sign",   "ticket",  "openid",    "unionid", "jwt",    "access_key", "accesskey"};
  for (auto n : kNames)
    if (name == n) return true;
  static constexpr std::array<std::string_view, 6> kParts = {"token",  "secret",    "password",
                                                             "passwd", "signature", "credential"};
  for (auto p : kParts)
    if (name.find(p) != std::string::npos) return true;
  return name.ends_with("_sid") || name.ends_with("_key") || name.ends_with("session_id");
}

std::string redacted_query(std::string_view query);

// Hides user information ("user:password@") of an absolute address.
std::string without_userinfo(std::string_view address) {
  const size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const size_t host_start = scheme_end + 3;
  const size_t authority_end = address.find('/', host_start);
  const std::string_view authority = address.substr(
      host_start, authority_end == std::string_view::npos ? std::string_view::npos : authority_end - host_start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, host_start)) + "***" + std::string(address.substr(host_start + at));
}

std::string redact(std::string_view text) {
  std::string_view fragment;
  if (size_t hash = text.find('#'); hash != std::string_view::npos) {
    fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  std::string out;
  const size_t question = text.find('?');
  out = without_userinfo(text.substr(0, question));
  if (question != std::string_view::npos) out += "?" + redacted_query(text.substr(question + 1));
  // Fragments carry tokens in some sign-in flows; nobody needs them here.
  if (!fragment.empty()) out += "#***";
  return out;
}

std::string redacted_query(std::string_view query) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t amp = query.find('&', start);
    const std::string_view part =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const size_t eq = part.find('=');
    const size_t scheme = part.find("://");
    const size_t question = part.find('?');
    const auto before_eq = [eq](size_t at) { return at != std::string_view::npos && at < eq; };
    if (before_eq(scheme) || before_eq(question)) {
      // A whole address as a query part (the image relay's raw form), or a
      // query within the query: its own fields are read the same way.
      out += redact(part);
    } else if (eq == std::string_view::npos) {
      out += part;
    } else if (is_secret_name(part.substr(0, eq))) {
      out += std::string(part.substr(0, eq)) + "=***";
    } else {
      // A value that is itself an address (url=...) may carry secrets of
      // its own, most often percent-encoded.
      const std::string_view value = part.substr(eq + 1);
      const std::string decoded = percent_decode(value);
      const std::string inner = redact(decoded);
      out += std::string(part.substr(0, eq + 1)) + (inner == decoded ? std::string(value) : inner);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

RelayResponse refuse(int status, std::string_view reason) { return json_error_response(status, reason); }

}  // namespace

Admission admit_request(const RelayConfig& config, const RelayRequest& request) {
  Admission admission;
  const Header* host = nullptr;
  int hosts = 0;
  for (const auto& h : request.headers)
    if (header_name_equals(h.name, "Host")) host = &h, ++hosts;
  if (hosts != 1) {
    admission.refusal = refuse(400, hosts == 0 ? "缺少 Host 请求头" : "Host 请求头重复");
    return admission;
  }
  if (!host_names_the_relay(config, host->value)) {
    admission.refusal = refuse(421, "请求的 Host 不是本机代理的地址");
    return admission;
  }
  // Only a path: "*", absolute addresses ("http://host/") and authority
  // forms would otherwise make the upstream address name another host.
  if (!request.target.starts_with("/")) {
    admission.refusal = refuse(400, "请求目标必须是以 / 开头的路径");
    return admission;
  }
  const Header* origin = nullptr;
  int origins = 0;
  for (const auto& h : request.headers)
    if (header_name_equals(h.name, "Origin")) origin = &h, ++origins;
  if (origins > 1 || (origin && !origin_allowed(config, origin->value))) {
    admission.refusal = refuse(403, "不允许来自此来源的请求");
    return admission;
  }
  if (origin) admission.origin = origin->value;
  return admission;
}

std::optional<std::string> upstream_address(const std::string& upstream, std::string_view target) {
  if (!target.starts_with("/")) return std::nullopt;
  // Clients never send a fragment; one here would only be cut off again when
  // libcurl reads the address back.
  target = target.substr(0, target.find('#'));

  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, upstream.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto authority = authority_of(u.get());
  if (!authority) return std::nullopt;
  std::string base = part_of(u.get(), CURLUPART_PATH).value_or("/");
  while (base.ends_with("/")) base.pop_back();
  // The upstream's scheme and authority as libcurl serialises them, without
  // path, query or fragment. (libcurl 7.88 rewrites percent escapes to lower
  // case when a path or query is set as a part, and the service may sign
  // or compare the exact bytes of a query: the target is therefore added to
  // this text and the whole read by libcurl's URL parser, which leaves the
  // escapes alone, and which must find the upstream's own scheme, host and
  // port in it. The target begins with "/", so it cannot reach into the
  // authority.)
  if (curl_url_set(u.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
    return std::nullopt;
  auto root = part_of(u.get(), CURLUPART_URL);
  if (!root || !root->ends_with("/")) return std::nullopt;
  root->pop_back();

  Url composed(curl_url());
  const std::string text = *root + base + std::string(target);
  if (!composed || curl_url_set(composed.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
    return std::nullopt;
  if (authority_of(composed.get()) != authority) return std::nullopt;
  return part_of(composed.get(), CURLUPART_URL);
}

std::string redacted(std::string_view target_or_address) { return redact(target_or_address); }

std::vector<std::string> parse_allowed_origins(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    std::string_view entry =
        trim_ows(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (entry.ends_with("/")) entry.remove_suffix(1);
    // Browsers serialise an origin's scheme and host in lower case; the
    // port is digits.
    if (!entry.empty()) out.push_back(ascii_lower(entry));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace kavio::relay
