// The image route: fetches pictures from allow-listed hosts only.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>

#include "admission.h"
#include "diagnostics.h"
#include "exchange_plan.h"
#include "loopback.h"
#include "relay_detail.h"
#include "upstream_client.h"
#include "url_parse.h"

namespace kavio::relay {
namespace {

// The picture address: the first query part beginning with "url=",
// decoded; without such a part, the whole query as it is.
std::string picture_address(std::string_view query) {
  size_t start = 0;
  for (;;) {
    size_t amp = query.find('&', start);
    std::string_view part = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (part.starts_with("url=")) return percent_decode(part.substr(4));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return std::string(query);
}

// Why the image relay must not fetch from host:port, when it must not: this
// machine only at the default upstream's own port, and never the relay
// itself (each picture would fetch itself again, taking every picture
// slot until time-out).
std::optional<std::string> loopback_refusal(const RelayConfig& config, std::string_view host, uint16_t port) {
  if (!is_loopback_host(host)) return std::nullopt;
  if (config.port > 0 && port == config.port) return "the relay's own address";
  if (std::find(config.image_loopback_ports.begin(), config.image_loopback_ports.end(), port) ==
      config.image_loopback_ports.end())
    return "a port of this machine other than the service's";
  return std::nullopt;
}

// Pictures are bounded: an allowed host that answers without end must not
// fill the relay's memory.
constexpr size_t kMaxPictureBytes = 20 * 1024 * 1024;

// Held to every connection of a picture, before it is opened and again
// before the request goes out. A name (allowed or not) can resolve to
// anything: what counts is the address actually connected. This machine is
// reached only under the loopback rule above; any other address that is not
// public never. Through a proxy the peer is the proxy the learner set up,
// which resolves the name itself.
std::optional<std::string> check_image_connection(const RelayConfig& config, const HostPort& target,
                                                  std::string_view peer_ip, bool via_proxy) {
  auto why = loopback_refusal(config, target.host, target.port);
  if (!why && !via_proxy) {
    if (is_loopback_address(peer_ip))
      why = loopback_refusal(config, peer_ip, target.port);
    else if (is_local_or_private_address(peer_ip))
      why = "a private or local address (" + std::string(peer_ip) + ")";
  }
  if (!why) return std::nullopt;
  return "refused " + target.host + ":" + std::to_string(target.port) + ": " + *why;
}

}  // namespace

PictureCheck check_picture_address(const RelayConfig& config, const std::string& address) {
  auto refuse = [](int status, const std::string& reason) {
    return PictureCheck{std::nullopt, json_error_response(status, reason)};
  };
  if (!address.starts_with("http://") && !address.starts_with("https://"))
    return refuse(400, "url 参数必须是 http 或 https 协议");

  // Check and fetch the same parse: the allow-list sees exactly the host
  // that the request will go to.
  UrlParseResult parsed = parse_url(address);
  if (!parsed.url) return refuse(400, "无效的 URL: " + parsed.error);
  const std::string& host = parsed.url->host;
  if (std::find(config.image_hosts.begin(), config.image_hosts.end(), host) == config.image_hosts.end()) {
    diagnostic(config, "域名不在白名单: " + host);
    return refuse(403, "不允许代理此域名");
  }
  const uint16_t port = parsed.url->port.value_or(parsed.url->scheme == "https" ? 443 : 80);
  if (loopback_refusal(config, host, port)) {
    diagnostic(config, "域名不在白名单: " + host + ":" + std::to_string(port));
    return refuse(403, "不允许代理此域名");
  }
  return {std::move(parsed.url), std::nullopt};
}

ExchangePlan plan_proxy_image(const RelayConfig& config, const RelayRequest& request) {
  ExchangePlan plan;
  const size_t question = request.target.find('?');
  if (question == std::string::npos) {
    plan.answer = json_error_response(400, "缺少 url 参数");
    return plan;
  }
  std::string address = picture_address(std::string_view(request.target).substr(question + 1));
  diagnostic(config, "代理第三方图片: " + redacted(address));
  PictureCheck check = check_picture_address(config, address);
  if (!check.url) {
    plan.answer = std::move(*check.refusal);
    return plan;
  }

  UpstreamRequest& up = plan.upstream;
  up.method = "GET";
  up.url = check.url->fetch_address();
  up.max_body_bytes = kMaxPictureBytes;
  up.check_connection = [&config](const HostPort& target, std::string_view peer_ip, bool via_proxy) {
    return check_image_connection(config, target, peer_ip, via_proxy);
  };
  // Every redirect is held to the first address's rules (scheme, parse,
  // allow-list, loopback ports) and fetched as parsed, like the first.
  up.check_redirect = [&config](std::string& next) -> std::optional<std::string> {
    diagnostic(config, "图片重定向: " + redacted(next));
    PictureCheck hop = check_picture_address(config, next);
    if (!hop.url) {
      std::string why = "refused redirect to " + redacted(next);
      if (auto body = nlohmann::json::parse(hop.refusal->body, nullptr, false); body.is_object())
        why += ": " + body.value("error_reason", "");
      return why;
    }
    next = hop.url->fetch_address();
    return std::nullopt;
  };
  plan.finish = [&config, address = redacted(address)](UpstreamResult result) {
    if (result.too_large) {
      diagnostic(config, "图片代理失败: " + result.error);
      return json_error_response(502, "图片超过 20 MiB");
    }
    switch (result.outcome) {
      case UpstreamResult::Outcome::no_answer:
        diagnostic(config, "图片代理失败: " + result.error);
        return json_error_response(502, "请求图片失败: " + result.error);
      case UpstreamResult::Outcome::body_failed:
        if (result.status == 200) return json_error_response(502, "读取图片数据失败: " + result.error);
        break;
      case UpstreamResult::Outcome::answered: break;
    }
    if (result.status >= 400) {
      diagnostic(config, "图片代理失败: HTTP " + std::to_string(result.status));
      return json_error_response(502, "上游返回 HTTP " + std::to_string(result.status));
    }
    if (result.status != 200) return json_error_response(502, "上游返回错误: " + std::to_string(result.status));

    diagnostic(config, "图片代理成功: " + address + " (" + std::to_string(result.body.size()) + " bytes)");
    RelayResponse response;
    response.status = 200;
    response.headers.push_back({"Content-Type", result.content_type.value_or("image/jpeg")});
    response.body = std::move(result.body);
    return response;
  };
  return plan;
}

RelayResponse proxy_image(const RelayConfig& config, const RelayRequest& request) {
  return carry_out(config, plan_proxy_image(config, request));
}

}  // namespace kavio::relay
