/*
 * Answers API requests from a table of handlers keyed by family and endpoint. dispatch passes the
 * request to run, which finds the route, resolves the caller from sid and dno, enforces the
 * route's access level, calls the handler with a Context and returns a JSON envelope; dispatch
 * then serialises it and puts it through protect_text where the route asks for that. A ParamError
 * thrown while a handler reads its parameters becomes an error_code 1 answer. The Context refers
 * to the Caller that run holds, so a handler's changes to it are seen when run completes the
 * envelope. Routes are added before requests arrive, as the table has no lock of its own.
 */
#include "api.h"

#include "crypto.h"
#include "device.h"
#include "discussion.h"
#include "store_catalogue.h"
#include "store_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace kavio::service {

using nlohmann::json;

std::string family_prefix(Family family) { return family == Family::Api ? "api" : "wxcx"; }

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative char would
  // index before the hex table. Encoding works byte by byte, so a UTF-8 character of three bytes
  // becomes three escapes, and a space becomes %20, not "+".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A single pass over the input keeps the "&" of an entity it has just written from being escaped
// again: "a<b" gives "a&lt;b". Text that is already escaped is escaped once more.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Entities such as &amp; are copied unchanged, so the result is not decoded text. A ">" is dropped
// even outside a tag.
std::string plain_text(const std::string& html) {
  std::string out;
  bool tag = false;
  for (char c : html) {
    if (c == '<')
      tag = true;
    else if (c == '>')
      tag = false;
    else if (!tag)
      out += c;
  }
  return out;
}

namespace {

// Joins both parts into one map key, such as "api:users/detail"; routes() splits it again at the
// colon.
std::string route_key(Family family, const std::string& endpoint) { return family_prefix(family) + ":" + endpoint; }

std::int64_t system_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool is_decimal(const std::string& s) {
  std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  // At most 18 digits are accepted after the sign, because any such number fits std::int64_t and
  // std::stoll cannot overflow on it. The first test also rejects an empty text and a lone sign.
  if (i >= s.size() || s.size() - i > 18) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Invalid UTF-8 is replaced rather than thrown on. dispatch relies on this, since it serialises
// outside its try block.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// ---- Context ------------------------------------------------------------

bool Context::has(const std::string& name) const {
  auto it = request.params.find(name);
  // An explicit JSON null counts as absent, as in the other readers; an empty string counts as
  // present.
  return it != request.params.end() && !it->is_null();
}

std::string Context::text(const std::string& name, const std::string& fallback) const {
  auto it = request.params.find(name);
  if (it == request.params.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  // Fractions and booleans take their JSON spelling, such as "1.5" or "true".
  if (it->is_number() || it->is_boolean()) return it->dump();
  throw ParamError("参数 " + name + " 格式错误");
}

std::string Context::required_text(const std::string& name) const {
  std::string v = text(name);
  if (v.empty()) throw ParamError("缺少参数 " + name);
  return v;
}

std::int64_t Context::integer(const std::string& name, std::int64_t fallback) const {
  auto it = request.params.find(name);
  if (it == request.params.end() || it->is_null()) return fallback;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    // 3.0 is accepted as 3 while 3.5 is refused. Below 1e15 a double holds whole numbers exactly
    // and the cast stays in range; isfinite keeps out NaN and infinity.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<std::int64_t>(d);
    throw ParamError("参数 " + name + " 必须是整数");
  }
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    if (s.empty()) return fallback;
    // A text that is not decimal falls through to the ParamError at the end, as do booleans, lists
    // and objects.
    if (is_decimal(s)) return std::stoll(s);
  }
  throw ParamError("参数 " + name + " 必须是整数");
}

std::int64_t Context::required_integer(const std::string& name) const {
  // Absence is tested here because integer() would quietly return its fallback for a null, missing
  // or empty value, and the 0 passed below would look like real input.
  auto it = request.params.find(name);
  if (it == request.params.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    throw ParamError("缺少参数 " + name);
  return integer(name, 0);
}

std::int64_t Context::page() const {
  // Clamped so that page arithmetic cannot overflow.
  std::int64_t p = integer("page", 1);
  return p < 1 ? 1 : std::min<std::int64_t>(p, 1'000'000);
}

std::int64_t Context::now() const { return service.now(); }

// ---- Envelope -----------------------------------------------------------

json ok(json fields) {
  json out = {{"error_code", 0}, {"error_reason", ""}, {"error_url", ""}};
  // The given fields are written over the defaults, so a handler may set its own error_code or
  // error_url through ok().
  for (auto& [k, v] : fields.items()) out[k] = v;
  return out;
}

json fail(int code, const std::string& reason, const std::string& error_url) {
  return {{"error_code", code}, {"error_reason", reason}, {"error_url", error_url}};
}

// ---- Service ------------------------------------------------------------

Service::Service(Store& store, ServiceConfig config)
    : store_(store), config_(std::move(config)), clock_(system_seconds) {}

void Service::add(std::initializer_list<Family> families, const std::string& endpoint, const Route& route) {
  // Assignment replaces an existing entry, so the last registration of a family and endpoint wins.
  // The order of calls in register_all_endpoints therefore matters wherever one area wraps
  // another's route.
  for (Family f : families) routes_[route_key(f, endpoint)] = route;
}

bool Service::has_route(Family family, const std::string& endpoint) const {
  return routes_.count(route_key(family, endpoint)) > 0;
}

// The pointer stays valid while other routes are added, since std::map does not move its nodes.
// Adding the same key again overwrites the Route it points to, so a wrapper must copy the old
// handler before it registers its own.
const Route* Service::route(Family family, const std::string& endpoint) const {
  auto it = routes_.find(route_key(family, endpoint));
  return it == routes_.end() ? nullptr : &it->second;
}

std::vector<std::pair<Family, std::string>> Service::routes() const {
  std::vector<std::pair<Family, std::string>> out;
  for (const auto& [key, route] : routes_) {
    // Neither family prefix contains a colon, so splitting at the first one keeps an endpoint
    // whole even if it has colons itself.
    auto colon = key.find(':');
    out.emplace_back(key.substr(0, colon) == "api" ? Family::Api : Family::Wxcx, key.substr(colon + 1));
  }
  return out;
}

std::string Service::create_session(const std::string& device_no, std::int64_t user_id, std::int64_t exam_id) {
  std::string sid = user_id > 0 ? make_user_sid(user_id) : make_guest_sid();
  // Guest ids live long: they only stand for the device.
  std::int64_t life = user_id > 0 ? config_.session_lifetime_seconds : 365LL * 24 * 3600;
  session_store::insert_session(store_, sid, device_no, user_id, exam_id, now(), now() + life);
  return sid;
}

// Builds the caller without refusing anyone; run decides what an unknown or expired one may do. A
// dno that passes the check takes precedence over the device number stored with the session, which
// only fills the gap.
Caller Service::resolve_caller(const ApiRequest& request) {
  Caller caller;
  auto sid_it = request.params.find("sid");
  std::string sid = (sid_it != request.params.end() && sid_it->is_string()) ? sid_it->get<std::string>() : "";
  auto dno_it = request.params.find("dno");
  if (dno_it != request.params.end() && dno_it->is_string() &&
      check_device_number(dno_it->get<std::string>()) == DeviceNumberFault::None)
    caller.device_no = dno_it->get<std::string>();
  if (sid.empty() || sid.size() > 128) return caller;
  json row = session_store::open_session(store_, sid);
  if (row.is_null()) return caller;
  // A session is still live in the second equal to expires_at. An outdated guest session does not
  // set expired, so run treats it like an unknown id and can replace it, while a signed-in one is
  // reported. The stored device number is recovered in both cases, because run needs it to issue a
  // guest id.
  if (int_of(row, "expires_at") < now()) {
    caller.expired = int_of(row, "user_id") > 0;
    if (caller.device_no.empty()) caller.device_no = text_of(row, "device_no");
    return caller;
  }
  caller.known = true;
  caller.sid = sid;
  caller.user_id = int_of(row, "user_id");
  if (caller.device_no.empty()) caller.device_no = text_of(row, "device_no");
  caller.current_examination_id = int_of(row, "current_examination_id");
  return caller;
}

std::int64_t Service::default_examination_id() { return catalogue_store::first_examination(store_); }

std::int64_t Service::current_examination(const Caller& caller) {
  std::int64_t id = caller.current_examination_id;
  // For a signed-in user the choice stored with the user overrides the one in the session, so it
  // is shared by all of the user's sessions. An id that no longer exists falls back to the
  // default.
  if (caller.user_id > 0) id = session_store::user_examination(store_, caller.user_id);
  if (id > 0 && catalogue_store::examination_exists(store_, id)) return id;
  return default_examination_id();
}

// Updates the Caller as well as the store, so later code in the same request sees the new choice.
// For a signed-in user the user record must be written too, because current_examination reads that
// one.
void Service::set_current_examination(Caller& caller, std::int64_t exam_id) {
  caller.current_examination_id = exam_id;
  if (caller.user_id > 0) {
    session_store::set_user_examination(store_, caller.user_id, exam_id);
  }
  if (!caller.sid.empty()) session_store::set_session_examination(store_, caller.sid, exam_id);
}

json Service::run(const ApiRequest& request, Protection& protection) {
  protection = Protection::None;
  auto it = routes_.find(route_key(request.family, request.endpoint));
  // The route is looked up before body_fault is examined, so an unknown endpoint gives 404 even
  // when its body is malformed.
  if (it == routes_.end()) return fail(404, "接口不存在");
  if (!request.body_fault.empty()) return fail(1, request.body_fault);
  const Route& route = it->second;

  Caller caller = resolve_caller(request);
  if (route.access == Access::SignedIn) {
    // Must come before the known test: an expired caller also has known false and would otherwise
    // get -100 instead of -200.
    if (caller.expired) {
      json out = fail(-200, "登录已过期，请重新登录");
      if (!caller.device_no.empty()) out["sid"] = create_session(caller.device_no, 0, 0);
      return out;
    }
    if (!caller.known || caller.user_id == 0) return fail(-100, "请先登录", "app://users/login");
  } else if (route.access == Access::Device && !caller.known) {
    // A stale or missing session is served as a guest; with a device
    // number the answer hands out a fresh guest id. An expired signed-in
    // session is not replaced here: the update check reports the expiry
    // and sends the learner to sign in.
    if (!caller.device_no.empty() && !caller.expired) {
      caller.sid = create_session(caller.device_no, 0, 0);
      caller.issued_sid = caller.sid;
      caller.known = true;
    }
  }
  // Set only once the access checks have passed, so refusals leave as plain JSON.
  protection = route.protection;
  Context ctx(*this, request, caller);
  json body;
  try {
    body = route.handler(ctx);
  } catch (const ParamError& e) {
    protection = Protection::None;
    return fail(1, e.what());
  }
  // A handler may return a bare list or value; it is wrapped as "data" because the code below and
  // dispatch need an object.
  if (!body.is_object()) body = ok({{"data", body}});
  // A sid the handler put in the answer itself, as after a sign-in, is kept.
  if (!caller.issued_sid.empty() && !body.contains("sid")) body["sid"] = caller.issued_sid;
  return body;
}

// Unlike dispatch, this lets exceptions other than ParamError reach the caller.
json Service::call(const ApiRequest& request) {
  Protection p;
  return run(request, p);
}

ApiResponse Service::dispatch(const ApiRequest& request) {
  ApiResponse out;
  json body;
  Protection protection = Protection::None;
  try {
    body = run(request, protection);
  } catch (const std::exception& e) {
    std::cerr << "kavio-service: " << family_prefix(request.family) << "/" << request.endpoint
              << " failed: " << e.what() << "\n";
    out.status = 500;
    out.body = dump(fail(500, "服务内部错误，请稍后重试"));
    return out;
  }
  // The HTTP status becomes 404 only for an unregistered endpoint. A handler that answers
  // error_code 404, say for a missing record, keeps status 200.
  if (body.value("error_code", 0) == 404 && !has_route(request.family, request.endpoint)) out.status = 404;
  std::string text = dump(body);
  if (protection == Protection::None || config_.plain) {
    out.body = std::move(text);
    return out;
  }
  auto cipher = protect_text(config_.response_key, text);
  if (!cipher) {
    out.status = 500;
    out.body = dump(fail(500, "服务内部错误，请稍后重试"));
    return out;
  }
  if (protection == Protection::Cipher) {
    out.content_type = "text/plain; charset=utf-8";
    out.body = std::move(*cipher);
  } else {
    // The cipher text is quoted as a JSON string, so the default JSON content type still fits; the
    // bare form above needs text/plain.
    out.body = json(*cipher).dump();
  }
  return out;
}

void register_all_endpoints(Service& service) {
  register_session_endpoints(service);
  register_user_endpoints(service);
  register_home_endpoints(service);
  register_catalogue_endpoints(service);
  register_upload_endpoints(service);
  register_practice_endpoints(service);
  register_library_endpoints(service);
  register_discussion_endpoints(service);
  register_comment_library_endpoints(service);  // after the discussion: it reads its tables
  register_exam_endpoints(service);             // after practice: it extends the question endpoints
}

}  // namespace kavio::service
