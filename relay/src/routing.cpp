// Routing of relay requests, forwarding to the upstream origin and the
// relay's own error answers.
#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "admission.h"
#include "diagnostics.h"
#include "exchange_plan.h"
#include "headers.h"
#include "relay_detail.h"
#include "upstream_client.h"

namespace kavio::relay {
namespace {

constexpr const char* kJsonContentType = "application/json; charset=utf-8";

bool is_accumulating_header(std::string_view name) {
  return name.size() >= 2 && (name[0] == 'x' || name[0] == 'X') && name[1] == '-';
}

// Headers for the upstream request: in the page's order, without Host and
// Content-Length (libcurl states the real ones). Transfer-Encoding is left
// out too: the relay has already taken the body out of its framing and
// sends it with an exact length, and a copied "chunked" would make the
// upstream wait for chunks that never come. A repeated header replaces the
// earlier one, except x-/X- headers, which accumulate.
std::vector<Header> upstream_headers(const std::vector<Header>& in) {
  std::vector<Header> out;
  for (const auto& h : in) {
    if (header_name_equals(h.name, "Host") || header_name_equals(h.name, "Content-Length") ||
        header_name_equals(h.name, "Transfer-Encoding"))
      continue;
    if (!is_accumulating_header(h.name)) {
      bool replaced = false;
      for (auto& existing : out) {
        if (header_name_equals(existing.name, h.name)) {
          existing = h;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.push_back(h);
  }
  return out;
}

ExchangePlan plan_forward(const RelayConfig& config, const RelayRequest& request) {
  ExchangePlan plan;
  if (request.body_error) {
    plan.answer = json_error_response(400, "read request body failed: " + *request.body_error);
    return plan;
  }

  auto address = upstream_address(config.upstream, request.target);
  if (!address) {
    diagnostic(config, "proxy upstream transport error: " + request.method + " " + redacted(request.target) +
                           " -> cannot compose an address on the upstream origin");
    plan.answer = json_error_response(502, "proxy upstream failed: cannot compose an address on the upstream origin");
    return plan;
  }
  UpstreamRequest& up = plan.upstream;
  up.method = request.method;
  up.url = std::move(*address);
  up.headers = upstream_headers(request.headers);
  up.body = request.body;
  up.client_sets_accept_encoding = find_header(request.headers, "Accept-Encoding") != nullptr;
  up.client_sets_user_agent = find_header(request.headers, "User-Agent") != nullptr;

  plan.finish = [&config, what = request.method + " " + redacted(request.target)](UpstreamResult result) {
    if (result.outcome == UpstreamResult::Outcome::no_answer) {
      diagnostic(config, "proxy upstream transport error: " + what + " -> " + result.error);
      return json_error_response(502, "proxy upstream failed: " + result.error);
    }
    const bool error_status = result.status >= 400;
    diagnostic(config, std::string(error_status ? "proxy upstream status error: " : "proxy upstream status: ") + what +
                           " -> " + std::to_string(result.status));
    if (result.outcome == UpstreamResult::Outcome::body_failed) {
      return json_error_response(
          502, std::string(error_status ? "read upstream error failed: " : "read upstream response failed: ") +
                   result.error);
    }
    RelayResponse response;
    response.status = static_cast<int>(result.status);
    response.headers.push_back({"Content-Type", result.content_type.value_or(kJsonContentType)});
    response.body = std::move(result.body);
    return response;
  };
  return plan;
}

ExchangePlan answered(RelayResponse response) {
  ExchangePlan plan;
  plan.answer = std::move(response);
  return plan;
}

// Every answer of an admitted request, forwarded or the relay's own, ends
// with the cross-origin headers for that request's origin.
ExchangePlan with_cors(ExchangePlan plan, std::string origin) {
  if (plan.answer) add_cors_headers(*plan.answer, origin);
  if (plan.finish) {
    plan.finish = [inner = std::move(plan.finish), origin = std::move(origin)](UpstreamResult result) {
      RelayResponse response = inner(std::move(result));
      add_cors_headers(response, origin);
      return response;
    };
  }
  return plan;
}

ExchangePlan route(const RelayConfig& config, const RelayRequest& request) {
  const std::string_view target = request.target;
  if (target.starts_with("/proxy/image")) return plan_proxy_image(config, request);
  static constexpr std::array<std::string_view, 5> kForwarded = {"/api/", "/wxcx/", "/wx/", "/touch/", "/m/"};
  for (auto prefix : kForwarded)
    if (target.starts_with(prefix)) return plan_forward(config, request);
  if (is_static_image_path(target)) return plan_forward(config, request);
  diagnostic(config, "proxy skip unsupported path: " + redacted(request.target));
  return answered(json_error_response(404, "desktop proxy only supports /api and /wxcx"));
}

}  // namespace

void add_cors_headers(RelayResponse& response, std::string_view origin) {
  // Only an allowed origin is named, never "*": no other page may read what
  // the relay answers. A request without Origin (a picture in <img>, a
  // program) needs none of these headers.
  if (!origin.empty()) {
    response.headers.push_back({"Access-Control-Allow-Origin", std::string(origin)});
    response.headers.push_back(
        {"Access-Control-Allow-Headers",
         "Country, Content-Type, Authorization, X-Requested-With, Cache-Control, Pragma, Accept, Accept-Language"});
    response.headers.push_back({"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"});
    response.headers.push_back({"Access-Control-Max-Age", "86400"});
  }
  // The answer differs by Origin: a cache must not hand one origin's answer
  // (or a picture's, which had none) to another.
  response.headers.push_back({"Vary", "Origin"});
}

RelayResponse json_error_response(int status, std::string_view reason) {
  RelayResponse response;
  response.status = status;
  // Reasons carry system and client error texts as they come; anything
  // that is not UTF-8 is replaced so the body always parses.
  const std::string escaped =
      nlohmann::json(std::string(reason)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  response.body = "{\"error_code\":" + std::to_string(-status) + ",\"error_reason\":" + escaped + "}";
  response.headers.push_back({"Content-Type", kJsonContentType});
  return response;
}

bool is_static_image_path(std::string_view target) {
  if (target.find("/images/") == std::string_view::npos) return false;
  static constexpr std::array<std::string_view, 6> kExtensions = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg"};
  for (auto ext : kExtensions)
    if (target.ends_with(ext)) return true;
  return false;
}

ExchangePlan plan_relay_request(const RelayConfig& config, const RelayRequest& request) {
  diagnostic(config, "proxy request: " + request.method + " " + redacted(request.target));
  Admission admission = admit_request(config, request);
  if (admission.refusal) {
    diagnostic(config, "proxy refused: " + request.method + " " + redacted(request.target) + " -> " +
                           std::to_string(admission.refusal->status));
    return with_cors(answered(std::move(*admission.refusal)), "");
  }
  if (request.method == "OPTIONS") {
    RelayResponse response;
    response.status = 204;
    return with_cors(answered(std::move(response)), std::move(admission.origin));
  }
  return with_cors(route(config, request), std::move(admission.origin));
}

RelayResponse carry_out(const RelayConfig& config, ExchangePlan plan) {
  if (plan.answer) return std::move(*plan.answer);
  return plan.finish(fetch_upstream(config, plan.upstream));
}

RelayResponse handle_relay_request(const RelayConfig& config, const RelayRequest& request) {
  return carry_out(config, plan_relay_request(config, request));
}

}  // namespace kavio::relay
