// Reading an HTTP request as the service's API sees it: query, form,
// JSON and multipart bodies (uploads) into one ApiRequest, and the request
// log's line. On its own (cpp-httplib only) so that the fuzz target of the
// upload reading builds without the rest of the service.
#include "http_server.h"

#include <httplib.h>

#include <ctime>

namespace kavio::service {

using nlohmann::json;

namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

json params_to_json(const httplib::Params& params) {
  json out = json::object();
  for (const auto& [k, v] : params) out[k] = v;  // a repeated name keeps its last value
  return out;
}

// A substring search, so a value with a suffix such as "; charset=UTF-8" still counts.
bool is_form(const std::string& content_type) {
  return lower(content_type).find("application/x-www-form-urlencoded") != std::string::npos;
}
bool is_json(const std::string& content_type) { return lower(content_type).find("json") != std::string::npos; }

// gmtime_r gives UTC, which the literal Z in the format promises; 0 becomes 1970-01-01T00:00:00Z.
std::string iso_time(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// A body that cannot be used is reported through body_fault rather than thrown, and the query
// parameters read before it stay in place.
ApiRequest to_api_request(const httplib::Request& req, Family family, const std::string& endpoint) {
  ApiRequest out;
  out.family = family;
  out.method = req.method;
  out.endpoint = endpoint;
  while (!out.endpoint.empty() && out.endpoint.back() == '/') out.endpoint.pop_back();
  // Names are stored in lower case, so later lookups must use lower case too.
  for (const auto& [k, v] : req.headers) out.headers[lower(k)] = v;
  // Query parameters first; body fields replace them.
  httplib::Params query;
  // The query is parsed from the target because cpp-httplib also puts urlencoded body fields into
  // req.params, which would blur the two sources.
  if (auto q = req.target.find('?'); q != std::string::npos)
    httplib::detail::parse_query_text(req.target.substr(q + 1), query);
  out.params = params_to_json(query);
  std::string ct = req.get_header_value("Content-Type");
  if (req.is_multipart_form_data()) {
    for (const auto& [name, file] : req.files) {
      // A part without a file name is an ordinary field; the others are uploads and stay out of
      // params.
      if (file.filename.empty()) {
        out.params[name] = file.content;
      } else {
        out.files.push_back({name, file.filename, file.content_type, file.content});
      }
    }
  } else if (!req.body.empty()) {
    // For Wxcx a body is JSON unless declared a form; other families need a JSON content type.
    // Without a Content-Type, {"a":1} is thus JSON for Wxcx and form text elsewhere.
    bool as_json = is_json(ct) || (family == Family::Wxcx && !is_form(ct));
    if (as_json) {
      json body = json::parse(req.body, nullptr, false);
      if (body.is_discarded()) {
        out.body_fault = "请求内容不是有效的 JSON";
      } else if (!body.is_object()) {
        out.body_fault = "请求内容必须是 JSON 对象";
      } else {
        // Values keep their JSON type: {"id":5} stores a number, where id=5 in a query stores a
        // string.
        for (auto& [k, v] : body.items()) out.params[k] = v;
      }
    } else {
      httplib::Params form;
      httplib::detail::parse_query_text(req.body, form);
      for (const auto& [k, v] : form) out.params[k] = v;
    }
  }
  return out;
}

std::string request_log_line(const httplib::Request& req, std::int64_t unix_seconds) {
  json line;
  line["time"] = iso_time(unix_seconds);
  line["method"] = req.method;
  line["path"] = req.path;
  httplib::Params query;
  if (auto q = req.target.find('?'); q != std::string::npos)
    httplib::detail::parse_query_text(req.target.substr(q + 1), query);
  line["query"] = params_to_json(query);
  json body = json::object();
  std::string ct = req.get_header_value("Content-Type");
  if (req.is_multipart_form_data()) {
    // Uploads are logged by name, type and size, without their content.
    for (const auto& [name, file] : req.files) {
      if (file.filename.empty())
        body[name] = file.content;
      else
        body[name] = {{"filename", file.filename}, {"content_type", file.content_type}, {"size", file.content.size()}};
    }
  } else if (!req.body.empty()) {
    // Unlike to_api_request, this has no family to go by: whatever is not declared a form is tried
    // as JSON, and anything but an object is logged as a byte count.
    if (is_form(ct)) {
      httplib::Params form;
      httplib::detail::parse_query_text(req.body, form);
      body = params_to_json(form);
    } else {
      json parsed = json::parse(req.body, nullptr, false);
      if (parsed.is_object())
        body = parsed;
      else
        body = {{"_unparsed_bytes", req.body.size()}};
    }
  }
  line["body"] = body;
  json headers = json::object();
  if (req.has_header("Country")) headers["Country"] = req.get_header_value("Country");
  if (req.has_header("Content-Type")) headers["Content-Type"] = ct;
  line["headers"] = headers;
  // Invalid UTF-8 is replaced, since dump would otherwise throw; an indent of -1 keeps the entry
  // on one line.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kavio::service
