// The stand-in's reading of multipart uploads: cpp-httplib's server reads
// the request and its multipart body exactly as the service's does (same
// body limit), then the service's own mapping turns the parts into form
// fields and uploaded files and writes its request log line. Debian ships
// cpp-httplib as a compiled library, so its parser runs uninstrumented:
// ASan sees its memory calls only, and coverage guides the fuzzer through
// the service's side alone.
//
// Input: the Content-Type value, a line feed, then the body.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "http_server.h"

namespace {

// Bytes in, nothing out: a connection that sent one request and closed.
class ReceivedStream final : public httplib::Stream {
 public:
  explicit ReceivedStream(std::string bytes) : bytes_(std::move(bytes)) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8720;
  }
  socket_t socket() const override { return -1; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

class UploadServer final : public httplib::Server {
 public:
  UploadServer() {
    set_payload_max_length(kavio::service::kMaxBodyBytes);
    Post(R"(/api/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      const kavio::service::ApiRequest api =
          kavio::service::to_api_request(req, kavio::service::Family::Api, req.matches[1]);
      size_t named_parts = 0;
      for (const auto& [name, file] : req.files) named_parts += file.filename.empty() ? 0 : 1;
      FUZZ_CHECK(api.files.size() == named_parts);
      for (const auto& file : api.files) FUZZ_CHECK(!file.filename.empty());
      const std::string line = kavio::service::request_log_line(req, 0);
      FUZZ_CHECK(!nlohmann::json::parse(line, nullptr, false).is_discarded());
      res.set_content("{}", "application/json");
    });
  }
  void read_one(std::string bytes) {
    ReceivedStream stream(std::move(bytes));
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static UploadServer server;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string_view content_type = input.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  // The request head is ours; a line break in the type would end it early.
  if (content_type.find('\r') != std::string_view::npos) return -1;
  std::string request = "POST /api/uploads/image HTTP/1.1\r\nHost: 127.0.0.1:8720\r\nContent-Type: ";
  request.append(content_type);
  request += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request.append(body);
  server.read_one(std::move(request));
  return 0;
}
