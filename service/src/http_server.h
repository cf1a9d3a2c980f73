// The HTTP layer: cpp-httplib on the loopback interface, turning requests
// into ApiRequests, serving pictures, QR images and the service's web pages,
// and writing the request log.
#pragma once

#include "api.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace kavio::service {

class Chaos;

// Bodies above this size are refused with an envelope (HTTP 413).
inline constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

// Builds an ApiRequest from an HTTP request under "/api/" or "/wxcx/".
ApiRequest to_api_request(const httplib::Request& req, Family family, const std::string& endpoint);
// One JSON line describing a request, as written to the request log.
std::string request_log_line(const httplib::Request& req, std::int64_t unix_seconds);

class HttpServer {
 public:
  HttpServer(Service& service, std::string log_path);
  ~HttpServer();
  // Binds 127.0.0.1:port (0: any free port); gives the bound port or -1.
  int bind(int port);
  // Serves until stop(); blocks.
  bool listen();
  void stop();
  // From now on, spoil API answers deterministically from `seed`.
  void set_chaos(std::uint64_t seed);

 private:
  void install_routes();
  void write_log(const httplib::Request& req);
  Service& service_;
  std::unique_ptr<httplib::Server> server_;
  std::string log_path_;
  struct Log;
  std::unique_ptr<Log> log_;
  std::unique_ptr<Chaos> chaos_;
};

// The service's own pages under /m/ and /touch/ and the QR confirm pages.
void register_web_pages(httplib::Server& server, Service& service);
// A whole page in the look of the service's pages; `body` is HTML.
std::string web_page(const std::string& title, const std::string& body);

}  // namespace kavio::service
