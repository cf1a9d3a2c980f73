#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "exchange_plan.h"
#include "headers.h"
#include "kavio/text.h"
#include "upstream_client.h"

namespace kavio::relay {
namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;  // request line and headers
constexpr size_t kMaxHeaderCount = 200;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
constexpr size_t kMaxConnections = 256;
constexpr int kIdleTimeoutMs = 60000;  // between requests on a kept-alive connection
constexpr int kReadTimeoutMs = 30000;  // within one request
constexpr int kWriteTimeoutMs = 30000;
// Pictures fetched at once, as many as a browser fetches from one host.
constexpr size_t kPictureSlots = 6;
// How long the picture thread sleeps at most with nothing to do; new work
// and libcurl's own time-outs wake it earlier.
constexpr int kPictureIdleWaitMs = 1000;

bool is_tchar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
  }
}

bool has_token(std::string_view value, std::string_view token) {
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    if (iequals(trim_ows(value.substr(start, comma - start)), token)) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// Writes a delivery on from where it stands, head and body in one call
// where the socket takes them (a large body is never first copied behind
// the head). With `wait` false it stops as soon as the socket would block;
// otherwise it waits for room up to the write time-out. False once the
// socket failed or timed out.
bool send_delivery(int fd, Delivery& d, bool wait) {
  const std::string_view body = d.with_body ? std::string_view(d.response.body) : std::string_view();
  const size_t total = d.head.size() + body.size();
  while (!d.broken && d.sent < total) {
    iovec parts[2];
    size_t count = 0;
    if (d.sent < d.head.size()) parts[count++] = {d.head.data() + d.sent, d.head.size() - d.sent};
    const size_t body_sent = d.sent > d.head.size() ? d.sent - d.head.size() : 0;
    if (body_sent < body.size()) parts[count++] = {const_cast<char*>(body.data()) + body_sent, body.size() - body_sent};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = count;
    // Never a blocking send: a reader that stops reading must run into the
    // write time-out, not hold its thread for ever.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      d.sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) return true;
      pollfd p{fd, POLLOUT, 0};
      int r;
      do {
        r = ::poll(&p, 1, kWriteTimeoutMs);
      } while (r < 0 && errno == EINTR);
      if (r <= 0) d.broken = true;
    } else {
      d.broken = true;
    }
  }
  return !d.broken;
}

enum class Io { ok, closed, timeout, error };

// A connection with its read buffer.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Bytes already received and nothing more to come: the front's reading
  // on its own, without a socket.
  explicit Connection(std::string_view received) : buf_(received) {}

  // Waits for more bytes and appends them to the buffer.
  Io fill(int timeout_ms) {
    if (fd_ < 0) return Io::closed;
    char chunk[64 * 1024];
    // Usually the bytes are there already (the connection was woken by
    // them): read first, wait only when there is nothing yet.
    for (;;) {
      ssize_t n;
      do {
        n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      if (n == 0) return Io::closed;
      if (n > 0) {
        buf_.append(chunk, static_cast<size_t>(n));
        return Io::ok;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) return failed();
      pollfd p{fd_, POLLIN, 0};
      int r;
      do {
        r = ::poll(&p, 1, timeout_ms);
      } while (r < 0 && errno == EINTR);
      if (r == 0) return Io::timeout;
      if (r < 0) return failed();
    }
  }

  // One line without its CRLF (a bare LF is accepted too). `budget` bounds
  // the bytes the line may use and is reduced by them.
  Io read_line(std::string& line, size_t& budget, bool& too_long, int timeout_ms) {
    too_long = false;
    for (;;) {
      size_t nl = buf_.find('\n', pos_);
      if (nl != std::string::npos) {
        size_t len = nl + 1 - pos_;
        if (len > budget) {
          too_long = true;
          return Io::ok;
        }
        budget -= len;
        line.assign(buf_, pos_, nl - pos_);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos_ = nl + 1;
        return Io::ok;
      }
      if (buf_.size() - pos_ > budget) {
        too_long = true;
        return Io::ok;
      }
      compact();
      Io io = fill(timeout_ms);
      if (io != Io::ok) return io;
    }
  }

  Io read_exact(std::string& out, size_t n, int timeout_ms) {
    while (buf_.size() - pos_ < n) {
      // Large bodies: move what is there out first to keep the buffer small.
      size_t have = buf_.size() - pos_;
      out.append(buf_, pos_, have);
      n -= have;
      buf_.clear();
      pos_ = 0;
      Io io = fill(timeout_ms);
      if (io != Io::ok) return io;
    }
    out.append(buf_, pos_, n);
    pos_ += n;
    return Io::ok;
  }

  bool has_buffered() const { return pos_ < buf_.size(); }
  // The system's error number of the last Io::error.
  int last_error() const { return last_error_; }

  bool write_all(std::string_view data) {
    if (fd_ < 0) return true;  // nobody to tell
    Delivery delivery;
    delivery.head = std::string(data);
    delivery.with_body = false;
    return send_delivery(fd_, delivery, true);
  }

 private:
  void compact() {
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
  }
  Io failed() {
    last_error_ = errno;
    return Io::error;
  }
  int fd_ = -1;
  int last_error_ = 0;
  std::string buf_;
  size_t pos_ = 0;
};

// Everything the front itself refuses or fails at, as named values with one
// text each. A refused head is answered with its status and the connection
// closed; a failed body reaches the relay thread as the request's
// body_error, which the relay answers like any other request.
enum class Failure {
  // the request head
  head_too_large,
  malformed_request_line,
  malformed_target,
  unsupported_version,
  too_many_fields,
  malformed_field,
  invalid_content_length,
  unsupported_transfer_encoding,
  conflicting_framing,
  // the body
  body_too_large,
  closed_in_body,
  body_timed_out,
  receive_failed,
  invalid_chunk_size_line,
  invalid_chunk_size,
  chunked_trailer_too_large,
  missing_crlf_after_chunk,
};

std::string_view to_string(Failure failure) {
  switch (failure) {
    case Failure::head_too_large: return "request head too large";
    case Failure::malformed_request_line: return "malformed request line";
    case Failure::malformed_target: return "malformed request target";
    case Failure::unsupported_version: return "HTTP version not supported";
    case Failure::too_many_fields: return "too many header fields";
    case Failure::malformed_field: return "malformed header field";
    case Failure::invalid_content_length: return "invalid Content-Length";
    case Failure::unsupported_transfer_encoding: return "unsupported Transfer-Encoding";
    case Failure::conflicting_framing: return "both Content-Length and Transfer-Encoding";
    case Failure::body_too_large: return "request body larger than 64 MiB";
    case Failure::closed_in_body: return "connection closed before the body was complete";
    case Failure::body_timed_out: return "timed out waiting for the body";
    case Failure::receive_failed: return "receive failed";
    case Failure::invalid_chunk_size_line: return "invalid chunk size line";
    case Failure::invalid_chunk_size: return "invalid chunk size";
    case Failure::chunked_trailer_too_large: return "chunked trailer too large";
    case Failure::missing_crlf_after_chunk: return "missing CRLF after chunk data";
  }
  return "request failed";
}

int status_of(Failure failure) {
  switch (failure) {
    case Failure::head_too_large:
    case Failure::too_many_fields: return 431;
    case Failure::unsupported_version: return 505;
    default: return 400;
  }
}

Failure body_failure(Io io) {
  return io == Io::closed    ? Failure::closed_in_body
         : io == Io::timeout ? Failure::body_timed_out
                             : Failure::receive_failed;
}

// Reads a chunked body.
std::optional<Failure> read_chunked(Connection& conn, std::string& body) {
  for (;;) {
    std::string line;
    size_t budget = 4096;
    bool too_long = false;
    Io io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    if (too_long) return Failure::invalid_chunk_size_line;
    size_t i = 0;
    uint64_t size = 0;
    for (; i < line.size() && hex_value(line[i]) >= 0; ++i) {
      if (size > (kMaxBodyBytes >> 4) + 1) return Failure::body_too_large;
      size = size * 16 + static_cast<uint64_t>(hex_value(line[i]));
    }
    if (i == 0) return Failure::invalid_chunk_size;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != ';') return Failure::invalid_chunk_size;
    if (body.size() + size > kMaxBodyBytes) return Failure::body_too_large;
    if (size == 0) {
      // Trailer fields, up to the empty line; they are not forwarded.
      size_t trailer_budget = kMaxHeadBytes;
      for (;;) {
        io = conn.read_line(line, trailer_budget, too_long, kReadTimeoutMs);
        if (io != Io::ok) return body_failure(io);
        if (too_long) return Failure::chunked_trailer_too_large;
        if (line.empty()) return std::nullopt;
      }
    }
    io = conn.read_exact(body, size, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    budget = 2;
    io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return body_failure(io);
    if (too_long || !line.empty()) return Failure::missing_crlf_after_chunk;
  }
}

struct ParsedHead {
  RelayRequest request;
  bool http10 = false;
  bool keep_alive = true;
  enum class Body { none, length, chunked } body = Body::none;
  uint64_t content_length = 0;
  bool expect_continue = false;
};

// What parse_head found: a request head, a head to refuse, or nothing more
// on this connection (closed, idle too long, a receive error).
struct HeadResult {
  std::optional<ParsedHead> head;
  std::optional<Failure> failure;
};

std::optional<Failure> check_request_line(const std::string& line, ParsedHead& head) {
  // method SP target SP HTTP-version
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
    return Failure::malformed_request_line;
  std::string method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string version = line.substr(sp2 + 1);
  if (method.empty() || target.empty()) return Failure::malformed_request_line;
  for (unsigned char c : method)
    if (!is_tchar(c)) return Failure::malformed_request_line;
  for (unsigned char c : target)
    if (c <= 0x20 || c >= 0x7F) return Failure::malformed_target;
  if (version == "HTTP/1.0") {
    head.http10 = true;
  } else if (version != "HTTP/1.1") {
    bool shaped = version.size() == 8 && version.starts_with("HTTP/") &&
                  std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                  std::isdigit(static_cast<unsigned char>(version[7]));
    return shaped ? Failure::unsupported_version : Failure::malformed_request_line;
  }
  head.request.method = std::move(method);
  head.request.target = std::move(target);
  return std::nullopt;
}

// Parse: the request line and the header fields, in order.
HeadResult parse_head(Connection& conn, bool first) {
  ParsedHead head;
  std::string line;
  size_t budget = kMaxHeadBytes;
  bool too_long = false;
  int skipped_blank = 0;
  for (;;) {
    // A kept-alive connection may idle between requests.
    Io io = conn.read_line(line, budget, too_long, first ? kReadTimeoutMs : kIdleTimeoutMs);
    if (io != Io::ok) return {};
    if (too_long) return {std::nullopt, Failure::head_too_large};
    if (!line.empty()) break;
    if (++skipped_blank > 4) return {std::nullopt, Failure::malformed_request_line};
  }
  if (auto failure = check_request_line(line, head)) return {std::nullopt, failure};

  for (;;) {
    Io io = conn.read_line(line, budget, too_long, kReadTimeoutMs);
    if (io != Io::ok) return {};
    if (too_long) return {std::nullopt, Failure::head_too_large};
    if (line.empty()) return {std::move(head), std::nullopt};
    if (head.request.headers.size() >= kMaxHeaderCount) return {std::nullopt, Failure::too_many_fields};
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return {std::nullopt, Failure::malformed_field};
    std::string name = line.substr(0, colon);
    for (unsigned char c : name)
      if (!is_tchar(c)) return {std::nullopt, Failure::malformed_field};
    std::string value(trim_ows(std::string_view(line).substr(colon + 1)));
    for (unsigned char c : value)
      if ((c < 0x20 && c != '\t') || c == 0x7F) return {std::nullopt, Failure::malformed_field};
    head.request.headers.push_back({std::move(name), std::move(value)});
  }
}

// Frame: how the body is delimited, and whether the connection stays.
// Anything ambiguous is refused: a relay that reads a body differently from
// the next hop invites request smuggling.
std::optional<Failure> frame(ParsedHead& head) {
  std::optional<uint64_t> content_length;
  bool chunked = false;
  for (const auto& h : head.request.headers) {
    if (header_name_equals(h.name, "Content-Length")) {
      if (h.value.empty() || h.value.size() > 18) return Failure::invalid_content_length;
      uint64_t n = 0;
      for (char c : h.value) {
        if (c < '0' || c > '9') return Failure::invalid_content_length;
        n = n * 10 + static_cast<uint64_t>(c - '0');
      }
      if (content_length && *content_length != n) return Failure::invalid_content_length;
      content_length = n;
    } else if (header_name_equals(h.name, "Transfer-Encoding")) {
      if (chunked || !iequals(h.value, "chunked")) return Failure::unsupported_transfer_encoding;
      chunked = true;
    } else if (header_name_equals(h.name, "Connection")) {
      if (has_token(h.value, "close")) head.keep_alive = false;
    } else if (header_name_equals(h.name, "Expect")) {
      if (iequals(h.value, "100-continue")) head.expect_continue = true;
    }
  }
  if (head.http10) {
    // HTTP/1.0 keeps a connection only when asked to.
    const Header* connection = find_header(head.request.headers, "Connection");
    head.keep_alive = head.keep_alive && connection && has_token(connection->value, "keep-alive");
  }
  if (chunked && content_length) return Failure::conflicting_framing;
  if (chunked) {
    head.body = ParsedHead::Body::chunked;
  } else if (content_length && *content_length > 0) {
    head.body = ParsedHead::Body::length;
    head.content_length = *content_length;
  }
  return std::nullopt;
}

// Reads the body the framing announced. A body that cannot be read leaves
// the request with its body_error; false when the connection is gone.
bool read_body(Connection& conn, ParsedHead& head) {
  if (head.body == ParsedHead::Body::none) return true;
  if (head.expect_continue && !head.http10 && !conn.write_all("HTTP/1.1 100 Continue\r\n\r\n")) return false;
  std::optional<Failure> failure;
  if (head.body == ParsedHead::Body::chunked) {
    failure = read_chunked(conn, head.request.body);
  } else if (head.content_length > kMaxBodyBytes) {
    failure = Failure::body_too_large;
  } else {
    head.request.body.reserve(head.content_length);
    Io io = conn.read_exact(head.request.body, head.content_length, kReadTimeoutMs);
    if (io != Io::ok) failure = body_failure(io);
  }
  if (failure) {
    std::string text(to_string(*failure));
    if (*failure == Failure::receive_failed) text += std::string(": ") + std::strerror(conn.last_error());
    head.request.body_error = std::move(text);
    // After a broken body the stream position is unknown: answer, then close.
    head.request.body.clear();
    head.keep_alive = false;
  }
  return true;
}

// Parse, frame and read the body: the next whole request, a head to refuse,
// or nothing when the connection is gone.
HeadResult read_request(Connection& conn, bool first) {
  HeadResult parsed = parse_head(conn, first);
  if (!parsed.head) return parsed;
  if (auto failure = frame(*parsed.head)) return {std::nullopt, failure};
  if (!read_body(conn, *parsed.head)) return {};
  return parsed;
}

// An answer from the front itself, for what never became a request.
std::string serialise_head(const RelayResponse& r, bool close, bool http10_keep_alive) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
  for (const auto& h : r.headers) {
    // Upstream values go out verbatim, but never a line break.
    std::string value;
    for (char c : h.value)
      if (c != '\r' && c != '\n' && c != '\0') value += c;
    out += h.name + ": " + value + "\r\n";
  }
  const bool no_body_status = r.status == 204 || r.status == 304 || r.status < 200;
  if (!no_body_status) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (close)
    out += "Connection: close\r\n";
  else if (http10_keep_alive)
    out += "Connection: keep-alive\r\n";
  out += "\r\n";
  return out;
}

bool has_body(const RelayResponse& r, bool head_only) {
  return !head_only && !(r.status == 204 || r.status == 304 || r.status < 200);
}

// Write: one answer, framed for its connection.
Delivery prepare_delivery(const Framing& framing, RelayResponse response, bool stopping) {
  Delivery delivery;
  delivery.close = !framing.keep_alive || stopping;
  delivery.head = serialise_head(response, delivery.close, framing.http10 && !delivery.close);
  delivery.with_body = has_body(response, framing.head_only);
  delivery.response = std::move(response);
  return delivery;
}

// Pictures need no order among themselves nor with the service calls, and
// each may take long on a slow network: they go to the picture thread.
// Everything else keeps its order on the relay thread: the page relies on
// one call (an answer sent) having reached the service before the next (a
// list that must contain it) goes out.
bool is_picture_request(const RelayRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return false;
  return request.target.starts_with("/proxy/image") || is_static_image_path(request.target);
}

void refuse(int fd, Failure failure) {
  Delivery answer = prepare_delivery(Framing{fd, false, false, false},
                                     json_error_response(status_of(failure), to_string(failure)), false);
  send_delivery(fd, answer, true);
}

}  // namespace

ReceivedRequests read_received_requests(std::string_view received) {
  Connection conn(received);
  ReceivedRequests out;
  for (bool first = true;; first = false) {
    HeadResult parsed = read_request(conn, first);
    if (parsed.failure) {
      out.refusal = json_error_response(status_of(*parsed.failure), to_string(*parsed.failure));
      return out;
    }
    if (!parsed.head) return out;
    const bool keep_alive = parsed.head->keep_alive;
    out.requests.push_back(std::move(parsed.head->request));
    if (!keep_alive) return out;
  }
}

RelayServer::RelayServer(RelayConfig config) : config_(std::move(config)) {}

RelayServer::~RelayServer() { stop(); }

std::optional<std::string> RelayServer::listen() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(config_.port));
  if (::inet_pton(AF_INET, config_.listen_host.c_str(), &addr.sin_addr) != 1)
    return "invalid listen address " + config_.listen_host;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    std::string error = std::strerror(errno);
    ::close(fd);
    return error + " (" + config_.listen_host + ":" + std::to_string(config_.port) + ")";
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The image relay refuses to fetch from the relay itself; it must know
  // the port really bound, also when 0 asked for any.
  config_.port = port_;
  listen_fd_ = fd;
  // An https service is asked first thing by every page: its roots are
  // read now, beside the start. Otherwise on the first TLS connection.
  if (config_.upstream.starts_with("https:")) warm_trust_store(config_);
  picture_thread_ = std::thread([this] { serve_pictures(); });
  acceptor_ = std::thread([this] { accept_loop(); });
  return std::nullopt;
}

void RelayServer::serve() {
  cancel_upstream_exchanges_on(&stopping_);
  while (auto job = queue_.pop()) answer(*job);
  cancel_upstream_exchanges_on(nullptr);
}

void RelayServer::answer(RelayJob& job) { deliver(job, handle_relay_request(config_, job.request())); }

// Pictures wait for their upstream side by side, up to six at once, on one
// thread and one connection cache: over HTTP/2 they share one connection
// (the first page pays one handshake, as in a browser), over HTTP/1.1 each
// slot has a connection of its own. A picture that stalls holds its own
// slot only; service calls never wait for any of them.
void RelayServer::serve_pictures() {
  cancel_upstream_exchanges_on(&stopping_);
  UpstreamPool pool(static_cast<long>(kPictureSlots));
  picture_queue_.set_waker([&pool] { pool.wake(); });
  for (;;) {
    bool closed = false;
    while (pool.running() < kPictureSlots) {
      auto job = picture_queue_.try_pop(closed);
      if (!job) break;
      ExchangePlan plan = plan_relay_request(config_, job->request());
      if (plan.answer) {
        deliver(*job, std::move(*plan.answer));
        continue;
      }
      pool.start(config_, std::move(plan.upstream),
                 [this, job, finish = std::move(plan.finish)](UpstreamResult result) {
                   deliver(*job, finish(std::move(result)));
                 });
    }
    // A stopping relay ends the running exchanges at once (their progress
    // calls see `stopping_`); their pages get their connections closed.
    if (closed && pool.running() == 0) break;
    pool.run(kPictureIdleWaitMs);
  }
  picture_queue_.set_waker(nullptr);
  cancel_upstream_exchanges_on(nullptr);
}

void RelayServer::deliver(RelayJob& job, RelayResponse response) {
  const Framing& framing = job.framing();
  Delivery delivery = prepare_delivery(framing, std::move(response), stopping_);
  send_delivery(framing.fd, delivery, false);
  // Answered whole on a connection that stays open: from here on it waits
  // for its page's next request (and may make room under a flood).
  if (!delivery.needs_connection()) set_waiting(framing.fd, true);
  job.complete(std::move(delivery));
}

void RelayServer::stop() {
  {
    std::lock_guard lock(conns_mu_);
    if (stopped_) return;
    stopped_ = true;
  }
  stopping_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  queue_.close();
  picture_queue_.close();
  {
    std::unique_lock lock(conns_mu_);
    for (int fd : conn_fds_) ::shutdown(fd, SHUT_RDWR);
    conns_cv_.wait(lock, [&] { return conn_fds_.empty(); });
  }
  if (picture_thread_.joinable()) picture_thread_.join();
}

void RelayServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // Small answers must leave at once, not wait for Nagle and delayed ACKs.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::unique_lock lock(conns_mu_);
      // At the cap, connections that never delivered a request (idle
      // kept-alive ones, or a flood of half-open ones) make room, oldest
      // first: otherwise a few hundred silent sockets would shut the web
      // client out until their read time-outs ran out.
      if (conn_fds_.size() >= kMaxConnections) evict_oldest_waiting();
      conns_cv_.wait(lock, [&] { return conn_fds_.size() < kMaxConnections || stopping_; });
      if (stopping_) {
        ::close(fd);
        return;
      }
      conn_fds_.insert(fd);
    }
    std::thread([this, fd] {
      serve_connection(fd);
      std::lock_guard lock(conns_mu_);
      ::close(fd);
      conn_fds_.erase(fd);
      waiting_since_.erase(fd);
      conns_cv_.notify_all();
    }).detach();
  }
}

void RelayServer::set_waiting(int fd, bool waiting) {
  std::lock_guard lock(conns_mu_);
  if (waiting) {
    // Already waiting (marked by the relay thread when it wrote the last
    // answer): it keeps its place.
    if (!waiting_since_.contains(fd)) waiting_since_[fd] = ++waiting_seq_;
  } else
    waiting_since_.erase(fd);
}

// Called with conns_mu_ held. Shutting the socket down wakes its thread,
// which then closes it and leaves the set.
void RelayServer::evict_oldest_waiting() {
  auto oldest = waiting_since_.end();
  for (auto it = waiting_since_.begin(); it != waiting_since_.end(); ++it)
    if (oldest == waiting_since_.end() || it->second < oldest->second) oldest = it;
  if (oldest == waiting_since_.end()) return;
  ::shutdown(oldest->first, SHUT_RDWR);
  waiting_since_.erase(oldest);
}

void RelayServer::serve_connection(int fd) {
  Connection conn(fd);
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return;
  struct CloseOnExit {
    int fd;
    ~CloseOnExit() { ::close(fd); }
  } wake_closer{wake_fd};
  for (bool first = true;; first = false) {
    set_waiting(fd, true);
    HeadResult parsed = read_request(conn, first);
    if (parsed.failure) return refuse(fd, *parsed.failure);
    if (!parsed.head) return;
    ParsedHead& head = *parsed.head;
    const bool head_only = head.request.method == "HEAD";
    // Until its request is complete a connection is one of those that may
    // be let go to make room.
    set_waiting(fd, false);
    auto job = std::make_shared<RelayJob>(std::move(head.request), Framing{fd, head.keep_alive, head_only, head.http10},
                                          wake_fd);
    RequestQueue& lane = is_picture_request(job->request()) ? picture_queue_ : queue_;
    if (!lane.push(job)) return;
    // A pipelined next request already read waits for this answer only.
    std::optional<Delivery> delivery = conn.has_buffered() ? job->take() : await_answer(fd, *job, wake_fd);
    if (!delivery) return;
    if (delivery->needs_connection()) {
      uint64_t count;  // the relay thread's word, taken
      (void)!::read(wake_fd, &count, sizeof count);
    }
    if (!send_delivery(fd, *delivery, true) || delivery->close) return;
  }
}

// Queue, then wait: one sleep for the relay thread's word and the page's
// next request together. The answer comes back once the relay thread is
// done and either left something to do here or the page has sent more;
// nothing when the relay stopped first, or when the connection then stayed
// idle too long after a whole answer.
std::optional<Delivery> RelayServer::await_answer(int fd, RelayJob& job, int wake_fd) {
  using namespace std::chrono;
  for (;;) {
    int timeout = kIdleTimeoutMs;
    if (auto done = job.done_at()) {
      auto idle = duration_cast<milliseconds>(steady_clock::now() - *done).count();
      timeout = idle >= kIdleTimeoutMs ? 0 : static_cast<int>(kIdleTimeoutMs - idle);
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int r = ::poll(p, 2, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      if (job.done_at()) return std::nullopt;
      continue;
    }
    // The page may send its next request before this answer is done; it is
    // read only after this answer.
    return job.take();
  }
}

}  // namespace kavio::relay
