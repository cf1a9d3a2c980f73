/*
 * Ties cpp-httplib to the service: the constructor opens the optional request log and registers
 * the routes, then bind, listen and stop run the socket in that order. An API request is logged,
 * turned into an ApiRequest, dispatched to the service, passed through the chaos object if one is
 * set, and sent. Error answers without a body get a JSON envelope from the error handler. A
 * per-thread flag links write_log with the server's logger so that the two do not log one request
 * twice.
 */
#include "http_server.h"

#include "chaos.h"
#include "images.h"
#include "uploads.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace kavio::service {

using nlohmann::json;

namespace {

// Invalid UTF-8 becomes replacement characters, where the default handler would throw; Chinese
// text stays unescaped.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Statuses from 500 up share one message and are passed to fail as 500, so a 503 does too; a 405
// keeps its number under the general message.
json envelope_for_status(int status) {
  switch (status) {
    case 404: return fail(404, "请求的地址不存在");
    case 413: return fail(413, "请求内容过大");
    case 400: return fail(400, "请求格式错误");
    default:
      if (status >= 500) return fail(500, "服务内部错误，请稍后重试");
      return fail(status, "请求失败");
  }
}

// Set by the API handler once it has logged its request itself (before the
// answer leaves, so a test reading the log after the answer finds the line);
// the server's logger then skips it. Logger and handler share one thread.
thread_local bool request_logged = false;

}  // namespace

struct HttpServer::Log {
  std::mutex mutex;
  std::ofstream out;
};

// An empty path leaves log_ null, which turns logging off. A path that cannot be opened throws, so
// a server that was asked to log does not start without its log.
HttpServer::HttpServer(Service& service, std::string log_path)
    : service_(service), server_(std::make_unique<httplib::Server>()), log_path_(std::move(log_path)) {
  if (!log_path_.empty()) {
    log_ = std::make_unique<Log>();
    log_->out.open(log_path_, std::ios::app);
    if (!log_->out) throw std::runtime_error("cannot open the request log " + log_path_);
  }
  install_routes();
}

// Defined here because the unique_ptr members need the complete types of Server, Log and Chaos to
// delete them.
HttpServer::~HttpServer() = default;

int HttpServer::bind(int port) {
  if (port == 0) return server_->bind_to_any_port("127.0.0.1");
  return server_->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool HttpServer::listen() { return server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

// Call this before listen: the handlers read chaos_ without a lock.
void HttpServer::set_chaos(std::uint64_t seed) { chaos_ = std::make_unique<Chaos>(seed); }

void HttpServer::install_routes() {
  auto& s = *server_;
  s.set_payload_max_length(kMaxBodyBytes);
  s.set_read_timeout(30, 0);

  // Builds one handler per address family. The first capture is the path after the prefix, so
  // /api/a/b gives the endpoint "a/b", which also goes to the chaos object.
  auto api = [this](Family family) {
    return [this, family](const httplib::Request& req, httplib::Response& res) {
      write_log(req);
      ApiRequest request = to_api_request(req, family, req.matches[1]);
      ApiResponse answer = service_.dispatch(request);
      res.status = answer.status;
      // Runs after dispatch, so the service has done its work normally and only the answer text
      // changes.
      if (chaos_) answer.body = chaos_->apply(req.matches[1], answer.body);
      res.set_content(answer.body, answer.content_type);
    };
  };
  s.Get(R"(/api/(.*))", api(Family::Api));
  s.Post(R"(/api/(.*))", api(Family::Api));
  s.Get(R"(/wxcx/(.*))", api(Family::Wxcx));
  s.Post(R"(/wxcx/(.*))", api(Family::Wxcx));

  // Pictures and uploaded files: names are ours, checked against a strict
  // pattern before they come near the file system.
  s.Get(R"(/uploads/(images|files)/([A-Za-z0-9_-]{1,80}\.[a-z0-9]{2,5}))",
        [this](const httplib::Request& req, httplib::Response& res) {
          auto file = read_upload(service_.config().data_dir, req.matches[1], req.matches[2]);
          if (!file) {
            // The body set below keeps the error handler from replacing this message with its
            // general 404 text.
            res.status = 404;
            res.set_content(dump(fail(404, "文件不存在")), "application/json; charset=utf-8");
            return;
          }
          res.set_header("Cache-Control", "max-age=3600");
          res.set_content(file->content, file->content_type);
        });

  // The sample media of the questions that carry a stem audio or video.
  // cpp-httplib answers Range requests from the content, so players seek.
  s.Get("/media/question-audio.wav", [this](const httplib::Request& req, httplib::Response& res) {
    write_log(req);
    // Built on the first request and then shared: 2 s at 8000 samples, 16044 bytes with the
    // header.
    static const std::string audio = make_wav(2.0, 440.0);
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(audio, "audio/wav");
  });
  s.Get("/media/question-video.webm", [this](const httplib::Request& req, httplib::Response& res) {
    write_log(req);
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(sample_video_webm(), "video/webm");
  });

  register_web_pages(s, service_);

  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    res.set_content(dump(envelope_for_status(res.status)), "application/json; charset=utf-8");
  });
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
    res.status = 500;
    res.set_content(dump(envelope_for_status(500)), "application/json; charset=utf-8");
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    if (!request_logged) write_log(req);
    // Server threads serve many requests, so a flag left set would hide the next one from the log.
    request_logged = false;
  });
}

void HttpServer::write_log(const httplib::Request& req) {
  request_logged = true;
  if (!log_) return;
  // The line is built before the lock is taken, so threads wait only for the write itself.
  std::string line = request_log_line(req, service_.now());
  std::lock_guard lock(log_->mutex);
  log_->out << line << '\n';
  log_->out.flush();
}

}  // namespace kavio::service
