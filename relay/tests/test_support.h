// Real local peers for the relay tests: the relay itself on an ephemeral
// port, a scripted upstream on raw sockets (so answers can be exactly what
// a test needs: no Content-Type, pre-compressed bodies, stalls), and a raw
// client that sends bytes as written.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "relay_detail.h"

namespace kavio::relay::test {

using namespace std::chrono_literals;

class RelayHarness {
 public:
  explicit RelayHarness(RelayConfig config);
  ~RelayHarness();
  int port() const { return server_->port(); }
  std::vector<std::string> log_lines() const;
  bool logged(std::string_view line) const;

 private:
  std::shared_ptr<std::mutex> log_mu_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::unique_ptr<RelayServer> server_;
  std::thread relay_thread_;
};

struct SeenRequest {
  std::string method, target, version;
  std::vector<Header> headers;
  std::string body;
  std::chrono::steady_clock::time_point received, answered;
  const Header* header(std::string_view name) const;
  std::vector<std::string> all(std::string_view name) const;
};

// What the scripted upstream does with one request.
struct Script {
  std::string bytes;                   // written as they are
  std::chrono::milliseconds delay{0};  // before writing
  bool hold_open = false;  // after writing, keep the connection open (a next request on it gets the next script)
  bool reset = false;      // after writing, abort the connection (TCP RST)
};

// Builds a complete HTTP/1.1 answer. Content-Length is added unless the
// headers already frame the body.
std::string http_answer(int status, const std::vector<Header>& headers, std::string_view body);

class ScriptedUpstream {
 public:
  using Responder = std::function<Script(const SeenRequest&)>;
  explicit ScriptedUpstream(Responder responder);
  ~ScriptedUpstream();
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<SeenRequest> requests() const;

 private:
  void run();
  void serve(int fd);
  Responder responder_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

struct RawResponse {
  int status = 0;
  std::vector<Header> headers;
  std::string body;
  std::string raw;
  const Header* header(std::string_view name) const;
  std::vector<std::string> header_names() const;
};

// Sends `bytes` on a fresh connection and reads until the peer closes (or
// the time-out passes).
std::string raw_exchange(int port, std::string_view bytes, std::chrono::milliseconds timeout = 10s);
// Parses the first answer in `raw` (Content-Length framed, or up to the end).
RawResponse parse_response(std::string_view raw, bool head_request = false);
// "Host: 127.0.0.1:<port>" and its line end: the relay answers only
// requests that name it.
std::string host_line(int port);
// A GET/POST with "Connection: close", parsed. It names the relay in Host
// unless `headers` has a Host of its own; an empty one sends none at all.
RawResponse request(int port, std::string_view method, std::string_view target, const std::vector<Header>& headers = {},
                    std::string_view body = {});

int connect_to(int port);
// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int unused_port();

std::string gzip_compress(std::string_view data);
std::string deflate_compress(std::string_view data);

// A test CA and a server certificate for 127.0.0.1, made with the openssl
// command in a fresh temporary folder.
struct TestPki {
  std::string dir, ca_cert, server_cert, server_key;
};
std::optional<TestPki> make_test_pki();

}  // namespace kavio::relay::test
