#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "exchange_plan.h"
#include "http1_reader.h"
#include "upstream_client.h"

namespace kavio::relay {
namespace {

constexpr size_t kMaxConnections = 256;
// Pictures fetched at once, as many as a browser fetches from one host.
constexpr size_t kPictureSlots = 6;
// How long the picture thread sleeps at most with nothing to do; new work
// and libcurl's own time-outs wake it earlier.
constexpr int kPictureIdleWaitMs = 1000;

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
