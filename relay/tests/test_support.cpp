/*
 * Puts real loopback peers on both sides of a relay: a scripted upstream behind it and a client in
 * front that sends bytes as given. A test starts the upstream, puts its origin into the relay's
 * config, starts the harness and then sends requests. For each one the upstream parses the
 * request, asks the responder for a script, records what it saw and writes the scripted bytes. The
 * log and the recorded requests are written on other threads, so a mutex guards each and tests
 * receive copies. Declare the upstream before the relay, so that the relay is stopped first.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "headers.h"

namespace kavio::relay::test {

// Port 0 lets the system choose a free port. listen() runs here and not on the new thread, so
// port() is valid and clients can connect as soon as the constructor returns, and a failure throws
// before there is a thread to join.
RelayHarness::RelayHarness(RelayConfig config)
    : log_mu_(std::make_shared<std::mutex>()), log_(std::make_shared<std::vector<std::string>>()) {
  config.listen_host = "127.0.0.1";
  config.port = 0;
  auto mu = log_mu_;
  auto log = log_;
  // The callback holds the mutex and the lines through shared pointers and not through this, so
  // any copy of it stays usable independently of the harness's lifetime.
  config.log = [mu, log](std::string_view line) {
    std::lock_guard lock(*mu);
    log->emplace_back(line);
  };
  server_ = std::make_unique<RelayServer>(config);
  if (auto error = server_->listen()) throw std::runtime_error("relay listen failed: " + *error);
  relay_thread_ = std::thread([this] { server_->serve(); });
}

// join() waits for serve() to return, so the stop has to come first. Without the join, destroying
// a running std::thread would terminate the process.
RelayHarness::~RelayHarness() {
  server_->stop();
  relay_thread_.join();
}

std::vector<std::string> RelayHarness::log_lines() const {
  std::lock_guard lock(*log_mu_);
  return *log_;
}

// Compares whole lines, so a line with a longer target does not count as a match. It works on a
// copy, which keeps the relay's logging from waiting during the comparison.
bool RelayHarness::logged(std::string_view line) const {
  for (const auto& l : log_lines())
    if (l == line) return true;
  return false;
}

const Header* SeenRequest::header(std::string_view name) const { return find_header(headers, name); }

std::vector<std::string> SeenRequest::all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& h : headers)
    if (header_name_equals(h.name, name)) out.push_back(h.value);
  return out;
}

std::string http_answer(int status, const std::vector<Header>& headers, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  bool framed = false;
  for (const auto& h : headers) {
    out += h.name + ": " + h.value + "\r\n";
    // A caller's own framing header is sent untouched, even where it disagrees with the body,
    // which lets a test script a wrong length.
    framed = framed || header_name_equals(h.name, "Content-Length") || header_name_equals(h.name, "Transfer-Encoding");
  }
  // Answers with status 204 and 304 carry no body, so no length is made up for them.
  if (!framed && status != 204 && status != 304) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

namespace {

// Returns a listening socket that the caller must close, and stores its port in port. Port 0 makes
// the system pick one, and getsockname() reads back the choice. Connections queue from here on,
// even before anyone accepts.
int listen_on_loopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0)
    throw std::runtime_error("test listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// poll() also reports a closed or failed connection as an event, so true means that recv() will
// not block, not that there is data.
bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// send() may take only part of the data, so off advances by what was accepted. MSG_NOSIGNAL turns
// a vanished peer into a false result where SIGPIPE would end the test process.
bool send_all(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::vector<Header> parse_header_lines(std::string_view head, std::string& first_line) {
  std::vector<Header> headers;
  size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    size_t eol = head.find("\r\n", pos);
    // The last line has no CRLF left; it runs to the end, and pos then passes the size and ends
    // the loop.
    if (eol == std::string_view::npos) eol = head.size();
    std::string_view line = head.substr(pos, eol - pos);
    pos = eol + 2;
    if (first) {
      first_line = std::string(line);
      first = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return headers;
}

}  // namespace

ScriptedUpstream::ScriptedUpstream(Responder responder) : responder_(std::move(responder)) {
  listen_fd_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { run(); });
}

ScriptedUpstream::~ScriptedUpstream() {
  // The flag must be set before the shutdown wakes accept4(), or run() would take the error for a
  // passing one and try again.
  stop_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Only the acceptor adds to workers_, and it does so without a lock. Joining it first makes the
  // loop over workers_ below free of races.
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& t : workers_) t.join();
}

std::vector<SeenRequest> ScriptedUpstream::requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void ScriptedUpstream::run() {
  while (!stop_) {
    // Each connection gets its own worker, so a delayed script holds up only its own connection.
    // Workers are kept until the destructor joins them.
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stop_) return;
      continue;
    }
    workers_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void ScriptedUpstream::serve(int fd) {
  std::string buf;
  char chunk[65536];
  // Appends the next bytes to buf. Waiting in slices of 50 ms lets a worker on a silent connection
  // notice stop_; false means stopped, closed or failed.
  auto fill = [&]() {
    while (!stop_) {
      if (!wait_readable(fd, 50)) continue;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  };
  // A connection held open after an answer is kept alive: a next request
  // on it (a client reusing the connection) gets the next script.
  for (;;) {
    size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return;
    SeenRequest req;
    // Taken once the head is complete, before the body has necessarily arrived.
    req.received = std::chrono::steady_clock::now();
    std::string line;
    req.headers = parse_header_lines(std::string_view(buf).substr(0, head_end), line);
    // The target is what lies between the first and the last space: in "GET /a HTTP/1.1" these are
    // at 3 and 6, which gives the 2 characters "/a".
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = line.substr(sp2 + 1);
    size_t length = 0;
    if (const Header* cl = req.header("Content-Length")) length = std::stoul(cl->value);
    while (buf.size() < head_end + 4 + length)
      if (!fill()) return;
    req.body = buf.substr(head_end + 4, length);
    // Removes just this request. Bytes already read beyond it remain as the start of the next one.
    buf.erase(0, head_end + 4 + length);
    Script script = responder_(req);
    if (script.delay.count() > 0) std::this_thread::sleep_for(script.delay);
    // Stamped before the write, so whatever a client starts after getting this answer has a later
    // received time. Recording before the write likewise means that a client holding the answer
    // finds its request in requests().
    req.answered = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mu_);
      seen_.push_back(req);
    }
    send_all(fd, script.bytes);
    if (script.reset) {
      // A zero linger time makes close() send RST instead of FIN.
      linger abort{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    if (!script.hold_open) return;
  }
}

const Header* RawResponse::header(std::string_view name) const { return find_header(headers, name); }

std::vector<std::string> RawResponse::header_names() const {
  std::vector<std::string> out;
  // Connection only reflects the test client's own "Connection: close".
  for (const auto& h : headers)
    if (!header_name_equals(h.name, "Connection")) out.push_back(h.name);
  return out;
}

// Returns -1 when the connection fails; otherwise the caller owns the descriptor and must close
// it.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string raw_exchange(int port, std::string_view bytes, std::chrono::milliseconds timeout) {
  int fd = connect_to(port);
  if (fd < 0) return {};
  // The result is ignored on purpose: a peer may reject the input and close before taking all of
  // it, and its answer is still worth reading.
  send_all(fd, bytes);
  std::string out;
  char chunk[65536];
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!wait_readable(fd, 50)) continue;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

RawResponse parse_response(std::string_view raw, bool head_request) {
  RawResponse r;
  r.raw = std::string(raw);
  size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return r;
  std::string line;
  r.headers = parse_header_lines(raw.substr(0, head_end), line);
  // In "HTTP/1.1 200" the code takes positions 9 to 11, hence the minimum of 12. Status 0 marks
  // input without a complete head or with a shorter first line.
  if (line.size() >= 12) r.status = std::atoi(line.substr(9, 3).c_str());
  std::string_view rest = raw.substr(head_end + 4);
  if (head_request) return r;
  // substr() stops at the end of the input, so a body cut short stays shorter than its stated
  // length, and anything after the body is left out.
  if (const Header* cl = r.header("Content-Length")) rest = rest.substr(0, std::stoul(cl->value));
  r.body = std::string(rest);
  return r;
}

RawResponse request(int port, std::string_view method, std::string_view target, const std::vector<Header>& headers,
                    std::string_view body) {
  std::string bytes = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  if (!find_header(headers, "Host")) bytes += host_line(port);
  for (const auto& h : headers)
    if (!(header_name_equals(h.name, "Host") && h.value.empty())) bytes += h.name + ": " + h.value + "\r\n";
  if (!body.empty()) bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  bytes += "Connection: close\r\n\r\n";
  bytes += body;
  return parse_response(raw_exchange(port, bytes), method == "HEAD");
}

std::string host_line(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

int unused_port() {
  int port = 0;
  int fd = listen_on_loopback(port);
  ::close(fd);
  return port;
}

namespace {
// Compresses in a single deflate() call, which needs room for the whole result from the start;
// deflateBound() supplies that upper limit, and total_out then trims the string to the real size.
std::string zlib_compress(std::string_view data, int window_bits) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace

// 15 is the largest window, 32 KiB, and adding 16 selects the gzip wrapper. Plain 15, as in the
// next function, gives the zlib wrapper, which is what HTTP calls deflate.
std::string gzip_compress(std::string_view data) { return zlib_compress(data, 15 + 16); }
std::string deflate_compress(std::string_view data) { return zlib_compress(data, 15); }

std::optional<TestPki> make_test_pki() {
  // mkdtemp() replaces the X characters in place, so this must be a writable array. The paths
  // below are built from the changed name.
  char tmpl[] = "/tmp/kavio-relay-pki-XXXXXX";
  if (!::mkdtemp(tmpl)) return std::nullopt;
  TestPki pki{tmpl, std::string(tmpl) + "/ca.pem", std::string(tmpl) + "/server.pem",
              std::string(tmpl) + "/server.key"};
  const std::string d = pki.dir;
  const std::string script =
      "cd '" + d +
      "' && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Kavio Test CA' "
      "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' >/dev/null 2>&1 && "
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile ext.cnf >/dev/null 2>&1";
  if (std::system(script.c_str()) != 0) return std::nullopt;
  return pki;
}

}  // namespace kavio::relay::test
