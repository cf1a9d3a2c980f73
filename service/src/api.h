// The service's API layer, independent of HTTP: requests of both families
// (app API "api/", form-encoded; mini-program API "wxcx/", JSON) are turned
// into an ApiRequest, looked up in a registration table keyed by endpoint
// path, checked for their session and answered with the service envelope.
#pragma once

#include "paging.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavio::service {

enum class Family { Api, Wxcx };

struct UploadedFile {
  std::string field;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct ApiRequest {
  Family family = Family::Api;
  std::string method = "GET";
  std::string endpoint;                              // "users/detail": no leading "/" and no family prefix
  nlohmann::json params = nlohmann::json::object();  // query merged with body
  std::map<std::string, std::string> headers;        // lower-case names
  std::vector<UploadedFile> files;
  // Set when the body could not be read (bad JSON, non-object JSON).
  std::string body_fault;
};

struct ServiceConfig {
  std::string origin = "http://127.0.0.1:8720";  // absolute addresses handed out
  std::string data_dir;
  std::string response_key;  // never logged
  bool plain = false;        // no protected answers
  bool auto_confirm = false;
  std::int64_t qr_lifetime_seconds = 180;
  std::int64_t session_lifetime_seconds = 30LL * 24 * 3600;
};

class Service;

// The signed-in state of the caller, resolved from its `sid`.
struct Caller {
  std::string sid;  // the caller's session id when the service knows it
  std::string device_no;
  std::int64_t user_id = 0;  // 0: guest or anonymous
  std::int64_t current_examination_id = 0;
  bool known = false;      // the session exists and is live
  bool expired = false;    // the caller sent a signed-in id that has expired
  std::string issued_sid;  // a new session id the answer must carry
};

// Thrown by parameter readers; answered as error_code 1 with the text.
struct ParamError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Context {
 public:
  Context(Service& service, const ApiRequest& request, Caller& caller)
      : service(service), request(request), caller(caller) {}
  Service& service;
  const ApiRequest& request;
  Caller& caller;

  bool has(const std::string& name) const;
  // Text parameter: a JSON number is taken as its decimal text; a record or
  // list is a ParamError. Absent gives the fallback.
  std::string text(const std::string& name, const std::string& fallback = "") const;
  std::string required_text(const std::string& name) const;
  // Whole number from a JSON number or decimal text; anything else is a
  // ParamError; absent or empty gives the fallback.
  std::int64_t integer(const std::string& name, std::int64_t fallback) const;
  std::int64_t required_integer(const std::string& name) const;
  // The requested page, at least 1.
  std::int64_t page() const;
  std::int64_t now() const;
};

enum class Access {
  Open,      // no session needed
  Device,    // guests welcome; an unknown session is served as anonymous
  SignedIn,  // -100 when signed out, -200 when the session expired
};

enum class Protection {
  None,
  Cipher,      // the body is Base64 of the DES cipher text of the JSON
  CipherJson,  // the body is a JSON string holding that cipher text
};

using Handler = std::function<nlohmann::json(Context&)>;

struct Route {
  Handler handler;
  Access access = Access::Device;
  Protection protection = Protection::None;
};

// What the HTTP layer sends back.
struct ApiResponse {
  int status = 200;
  std::string content_type = "application/json; charset=utf-8";
  std::string body;
};

// Envelope helpers.
nlohmann::json ok(nlohmann::json fields = nlohmann::json::object());
nlohmann::json fail(int code, const std::string& reason, const std::string& error_url = "");

class Service {
 public:
  Service(Store& store, ServiceConfig config);

  Store& store() { return store_; }
  const ServiceConfig& config() const { return config_; }
  std::int64_t now() const { return clock_(); }
  void set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  // Registration table: one entry per family and endpoint path.
  void add(std::initializer_list<Family> families, const std::string& endpoint, const Route& route);
  bool has_route(Family family, const std::string& endpoint) const;
  // The registered route, or nullptr (lets an area extend another's endpoint).
  const Route* route(Family family, const std::string& endpoint) const;
  // Every registered (family, endpoint) pair.
  std::vector<std::pair<Family, std::string>> routes() const;

  ApiResponse dispatch(const ApiRequest& request);
  // The same, but gives the envelope before protection (for in-process tests
  // that read fields; protection has its own tests).
  nlohmann::json call(const ApiRequest& request);

  // Session helpers shared by the handlers.
  std::string create_session(const std::string& device_no, std::int64_t user_id, std::int64_t exam_id);
  Caller resolve_caller(const ApiRequest& request);
  std::int64_t default_examination_id();
  // The caller's current examination (session or user), else the default.
  std::int64_t current_examination(const Caller& caller);
  void set_current_examination(Caller& caller, std::int64_t exam_id);
  // An absolute address on this service.
  std::string absolute(const std::string& path) const { return config_.origin + path; }

 private:
  nlohmann::json run(const ApiRequest& request, Protection& protection);

  Store& store_;
  ServiceConfig config_;
  std::function<std::int64_t()> clock_;
  std::map<std::string, Route> routes_;
};

// Registration of each area's endpoints.
void register_session_endpoints(Service& service);
void register_user_endpoints(Service& service);
void register_home_endpoints(Service& service);
void register_catalogue_endpoints(Service& service);
void register_upload_endpoints(Service& service);
void register_practice_endpoints(Service& service);
void register_library_endpoints(Service& service);
void register_exam_endpoints(Service& service);
void register_comment_library_endpoints(Service& service);
void register_discussion_endpoints(Service& service);
void register_all_endpoints(Service& service);

std::string family_prefix(Family family);
// Percent-encodes a query value (RFC 3986 unreserved characters stay).
std::string url_encode(const std::string& text);
// Escapes text for HTML element content and attribute values.
std::string html_escape(const std::string& text);
// Rich text with its tags dropped, for places that show it inside a sentence
// or as a plain line.
std::string plain_text(const std::string& html);

}  // namespace kavio::service
