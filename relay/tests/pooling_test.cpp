// Kept upstream connections and the picture thread: service calls keep
// their order on one reused connection while pictures run beside them, six
// at a time, a stalled picture holds its own slot only, pictures over
// HTTP/2 share one connection, the picture checks hold on every pooled
// connection and stream, a connection the server let go is replaced
// without the page noticing, and no request is ever sent twice once it may
// have reached the service.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "kavio/text.h"
#include "test_support.h"

namespace kavio::relay::test {
namespace {

// What the kept-alive upstream does with one request.
struct Reply {
  std::string bytes;  // written as they are (after `delay`)
  std::chrono::milliseconds delay{0};
  bool stall = false;        // write nothing, keep the connection open
  bool close_after = false;  // close once `bytes` are written (FIN)
  bool reset_after = false;  // abort once `bytes` are written (RST)
};

std::string keep_alive_answer(std::string_view body, std::string_view type = "application/json") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct Seen {
  std::string method, target;
  int connection = 0;  // which accepted connection, counted from 1
  std::chrono::steady_clock::time_point received, answered;
};

// An upstream on raw sockets that serves any number of requests per
// connection (the scripted one of the other suites closes after one).
class KeptAliveUpstream {
 public:
  using Responder = std::function<Reply(const Seen&)>;
  explicit KeptAliveUpstream(Responder responder) : responder_(std::move(responder)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_fd_, 64) != 0)
      throw std::runtime_error("test listen failed");
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~KeptAliveUpstream() {
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& t : workers_) t.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  int connections() const { return accepted_; }
  // Connections this side has closed.
  int closed() const { return closed_; }
  size_t count(std::string_view target) const {
    size_t n = 0;
    for (const auto& s : seen())
      if (s.target == target) ++n;
    return n;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int id = ++accepted_;
      workers_.emplace_back([this, fd, id] {
        serve(fd, id);
        ::close(fd);
        ++closed_;
      });
    }
  }
  bool fill(int fd, std::string& buf) {
    char chunk[65536];
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  }
  void serve(int fd, int id) {
    std::string buf;
    for (;;) {
      size_t head_end;
      while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!fill(fd, buf)) return;
      const std::string head = buf.substr(0, head_end);
      size_t length = 0;
      for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        std::string_view line = std::string_view(head).substr(at + 2);
        if (line.size() > 15 && iequals(line.substr(0, 15), "content-length:"))
          length = std::strtoul(std::string(line.substr(15)).c_str(), nullptr, 10);
      }
      while (buf.size() < head_end + 4 + length)
        if (!fill(fd, buf)) return;
      buf.erase(0, head_end + 4 + length);
      Seen s;
      const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      s.method = head.substr(0, sp1);
      s.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
      s.connection = id;
      s.received = std::chrono::steady_clock::now();
      Reply reply = responder_(s);
      {
        std::lock_guard lock(mu_);
        seen_.push_back(s);
      }
      if (reply.stall) {
        while (!stop_) {
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 20) > 0) {
            char c;
            if (::recv(fd, &c, 1, MSG_PEEK) <= 0) return;
          }
        }
        return;
      }
      if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
      {
        std::lock_guard lock(mu_);
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
          if (it->connection == id) {
            it->answered = std::chrono::steady_clock::now();
            break;
          }
      }
      if (::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) < 0) return;
      if (reply.reset_after) {
        linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
      }
      if (reply.close_after) return;
    }
  }

  Responder responder_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_{0};
  mutable std::mutex mu_;
  std::vector<Seen> seen_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Waits for a condition with a generous bound; false when it never held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

RelayConfig config_for(const KeptAliveUpstream& upstream) {
  RelayConfig c;
  c.upstream = upstream.origin();
  c.image_hosts = {"127.0.0.1"};
  c.image_loopback_ports = {static_cast<uint16_t>(upstream.port())};
  return c;
}

// The page: one kept-alive connection to the relay, as a browser uses it.
struct Page {
  httplib::Client client;
  explicit Page(int relay_port) : client("127.0.0.1", relay_port) {
    client.set_keep_alive(true);
    client.set_read_timeout(30, 0);
  }
  int get(const std::string& target) {
    auto r = client.Get(target);
    return r ? r->status : -1;
  }
  int post(const std::string& target) {
    auto r = client.Post(target, "a=1", "application/x-www-form-urlencoded");
    return r ? r->status : -1;
  }
};

std::string image_url(const KeptAliveUpstream& at, std::string_view path) {
  return "/proxy/image?url=http://127.0.0.1:" + std::to_string(at.port()) + std::string(path);
}

TEST(RelayPooling, ServiceCallsKeepTheirOrderOnOneKeptConnectionWhilePicturesRunBeside) {
  const std::string picture(30 * 1024, 'p');
  KeptAliveUpstream upstream([&](const Seen& s) {
    if (s.target.starts_with("/images/")) return Reply{keep_alive_answer(picture, "image/png"), 400ms};
    // The answer takes a while to be stored; a list sent meanwhile would
    // miss it.
    if (s.target == "/api/answer") return Reply{keep_alive_answer("{}"), 200ms};
    return Reply{keep_alive_answer("{}")};
  });
  RelayHarness relay(config_for(upstream));

  // Fewer pictures than slots: a relay that let service calls run beside
  // one another as well would find a free slot for each.
  constexpr size_t kPictures = 4;
  std::vector<std::future<int>> pictures;
  for (size_t i = 0; i < kPictures; ++i)
    pictures.push_back(std::async(std::launch::async, [&, i] {
      Page page(relay.port());
      return page.get(i % 2 ? "/images/p" + std::to_string(i) + ".png" : image_url(upstream, "/images/q.png"));
    }));
  ASSERT_TRUE(eventually([&] {
    size_t n = 0;
    for (const auto& s : upstream.seen()) n += s.target.starts_with("/images/");
    return n == kPictures;
  }));
  // The answer goes out on one page connection; the list, from another,
  // only once the service has the answer in hand: the relay must not send
  // the list before the answer is done.
  auto answer = std::async(std::launch::async, [&] { return Page(relay.port()).post("/api/answer"); });
  ASSERT_TRUE(eventually([&] { return upstream.count("/api/answer") == 1; }));
  Page page(relay.port());
  EXPECT_EQ(page.get("/api/list"), 200);
  EXPECT_EQ(answer.get(), 200);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(page.get("/api/step/" + std::to_string(i)), 200);
  for (auto& p : pictures) EXPECT_EQ(p.get(), 200);

  std::vector<Seen> calls;
  for (const auto& s : upstream.seen())
    if (s.target.starts_with("/api/")) calls.push_back(s);
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[0].target, "/api/answer");
  EXPECT_EQ(calls[1].target, "/api/list");
  EXPECT_GE(calls[1].received, calls[0].answered);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(calls[1 + i].target, "/api/step/" + std::to_string(i));
  // All service calls went over one upstream connection, kept alive.
  for (const auto& c : calls) EXPECT_EQ(c.connection, calls[0].connection) << c.target;
  // Pictures overlapped one another: more than one was in the service's
  // hands at once.
  std::vector<Seen> shots;
  for (const auto& s : upstream.seen())
    if (s.target.starts_with("/images/")) shots.push_back(s);
  ASSERT_EQ(shots.size(), kPictures);
  bool overlapped = false;
  for (const auto& a : shots)
    for (const auto& b : shots)
      if (&a != &b && a.received < b.answered && b.received < a.answered) overlapped = true;
  EXPECT_TRUE(overlapped);
}

TEST(RelayPooling, AStalledPictureHoldsUpNeitherServiceCallsNorOtherPictures) {
  KeptAliveUpstream upstream([](const Seen& s) {
    if (s.target == "/images/stalled.png") return Reply{"", 0ms, true};
    return Reply{keep_alive_answer("{}", s.target.starts_with("/images/") ? "image/png" : "application/json")};
  });
  RelayConfig config = config_for(upstream);
  config.upstream_stall_timeout = 60s;  // the relay's own bound plays no part here
  auto stalled = std::make_unique<RelayHarness>(config);
  RelayHarness& relay = *stalled;

  auto held = std::async(std::launch::async,
                         [&] { return Page(relay.port()).get(image_url(upstream, "/images/stalled.png")); });
  ASSERT_TRUE(eventually([&] { return upstream.count("/images/stalled.png") == 1; }));
  Page page(relay.port());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(page.get("/api/call/" + std::to_string(i)), 200);
  EXPECT_EQ(page.get("/images/other.png"), 200);
  EXPECT_EQ(page.get(image_url(upstream, "/images/third.png")), 200);
  EXPECT_EQ(held.wait_for(0s), std::future_status::timeout) << "the stalled picture was answered";
  // A stopping relay does not wait out the stalled exchange: the page gets
  // its connection closed, not an answer after a minute.
  stalled.reset();
  EXPECT_EQ(held.wait_for(10s), std::future_status::ready);
}

TEST(RelayPooling, StalledPicturesHoldTheirOwnSlotsOnlySixAtATime) {
  KeptAliveUpstream upstream([](const Seen& s) {
    if (s.target.starts_with("/images/stalled")) return Reply{"", 0ms, true};
    return Reply{keep_alive_answer("{}", s.target.starts_with("/images/") ? "image/png" : "application/json")};
  });
  RelayConfig config = config_for(upstream);
  config.upstream_stall_timeout = 60s;
  auto relay = std::make_unique<RelayHarness>(config);
  const int port = relay->port();
  auto stall = [&](int i) {
    return std::async(std::launch::async,
                      [port, i] { return Page(port).get("/images/stalled" + std::to_string(i) + ".png"); });
  };
  std::vector<std::future<int>> held;
  for (int i = 0; i < 5; ++i) held.push_back(stall(i));
  ASSERT_TRUE(eventually([&] { return upstream.seen().size() == 5; }));
  // Five slots stalled: the sixth still serves one picture after another.
  Page page(port);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(page.get(image_url(upstream, "/images/ok" + std::to_string(i) + ".png")), 200);
  // All six stalled: a further picture waits for a slot, service calls do
  // not.
  held.push_back(stall(5));
  ASSERT_TRUE(eventually([&] { return upstream.count("/images/stalled5.png") == 1; }));
  auto waiting = std::async(std::launch::async, [port] { return Page(port).get("/images/late.png"); });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(page.get("/api/call/" + std::to_string(i)), 200);
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "a seventh picture ran beside six";
  EXPECT_EQ(upstream.count("/images/late.png"), 0u);
  for (auto& h : held) EXPECT_EQ(h.wait_for(0s), std::future_status::timeout) << "a stalled picture was answered";
  relay.reset();
  for (auto& h : held) EXPECT_EQ(h.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
}

TEST(RelayPooling, PictureChecksHoldOnPooledConnectionsAndAfterRedirects) {
  KeptAliveUpstream forbidden([](const Seen&) { return Reply{keep_alive_answer("secret", "image/png")}; });
  int relay_port = 0;
  KeptAliveUpstream images([&](const Seen& s) {
    auto redirect = [](const std::string& to) {
      return Reply{"HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n"};
    };
    if (s.target == "/to-forbidden") return redirect("http://127.0.0.1:" + std::to_string(forbidden.port()) + "/x.png");
    if (s.target == "/to-relay") return redirect("http://127.0.0.1:" + std::to_string(relay_port) + "/api/x");
    if (s.target == "/to-self") return redirect("/images/ok.png");
    return Reply{keep_alive_answer("picture", "image/png")};
  });
  RelayHarness relay(config_for(images));
  relay_port = relay.port();
  Page page(relay.port());

  // Warm the picture thread's connections to the allowed origin, then ask
  // through them for places they must never reach.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(page.get(image_url(images, "/images/ok.png")), 200);
  struct Case {
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {
      {image_url(images, "/to-forbidden"), 502},
      {image_url(images, "/to-relay"), 502},
      {image_url(forbidden, "/x.png"), 403},
      {"/proxy/image?url=http://localhost:" + std::to_string(images.port()) + "/a.png", 403},
      {image_url(images, "/to-self"), 200},
      {image_url(images, "/to-forbidden"), 502},
  };
  for (const auto& c : cases) EXPECT_EQ(page.get(c.target), c.status) << c.target;
  EXPECT_TRUE(forbidden.seen().empty());
  EXPECT_EQ(images.count("/to-forbidden"), 2u);
  EXPECT_EQ(images.count("/to-relay"), 1u);
  for (const auto& line : relay.log_lines())
    EXPECT_FALSE(line.starts_with("proxy request: GET /api/x")) << "the relay fetched itself: " << line;
}

TEST(RelayPooling, AConnectionTheServerLetGoIsReplacedWithoutTheCallFailing) {
  struct Case {
    const char* name;
    Reply first;
  };
  const std::vector<Case> cases = {
      {"closed after its answer", Reply{keep_alive_answer("{}"), 0ms, false, true}},
      {"reset after its answer", Reply{keep_alive_answer("{}"), 0ms, false, false, true}},
      {"said it would close",
       Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}", 0ms, false, true}},
  };
  for (const auto& c : cases) {
    KeptAliveUpstream upstream([&](const Seen& s) {
      if (s.target == "/api/first") return c.first;
      return Reply{keep_alive_answer("{}")};
    });
    RelayHarness relay(config_for(upstream));
    Page page(relay.port());
    int let_go = 0;
    for (const char* target : {"/api/first", "/api/second", "/api/first", "/api/third"}) {
      EXPECT_EQ(page.get(target), 200) << c.name << ": " << target;
      // Let go between calls: the next call starts once the server has
      // closed. (One that closes just as a call goes out cannot be told
      // from a service that died reading it; that call is not sent again.)
      if (std::string_view(target) == "/api/first")
        EXPECT_TRUE(eventually([&] { return upstream.closed() > let_go; })) << c.name;
      let_go = upstream.closed();
    }
    EXPECT_EQ(upstream.count("/api/first"), 2u) << c.name;
    EXPECT_EQ(upstream.count("/api/second"), 1u) << c.name;
    EXPECT_EQ(upstream.count("/api/third"), 1u) << c.name;
    // A fresh connection after each one that was let go, and only then.
    EXPECT_EQ(upstream.connections(), 3) << c.name;
  }
}

TEST(RelayPooling, ARequestThatMayHaveReachedTheServiceIsNeverSentTwice) {
  // The second call goes out on the kept connection of the first; the
  // service then reads it and dies (closes or resets) before answering in
  // full. libcurl would send it again on a fresh connection.
  struct Case {
    const char* name;
    bool post;
    Reply death;
  };
  const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\"";
  const std::vector<Case> cases = {
      {"POST, closed without a byte", true, Reply{"", 0ms, false, true}},
      {"POST, reset without a byte", true, Reply{"", 0ms, false, false, true}},
      {"GET, closed without a byte", false, Reply{"", 0ms, false, true}},
      {"POST, died mid-answer", true, Reply{partial, 0ms, false, true}},
      {"GET, reset mid-answer", false, Reply{partial, 0ms, false, false, true}},
  };
  for (const auto& c : cases) {
    KeptAliveUpstream upstream([&](const Seen& s) {
      if (s.target == "/api/submit") return c.death;
      return Reply{keep_alive_answer("{}")};
    });
    RelayHarness relay(config_for(upstream));
    Page page(relay.port());
    ASSERT_EQ(page.get("/api/before"), 200) << c.name;
    EXPECT_EQ(c.post ? page.post("/api/submit") : page.get("/api/submit"), 502) << c.name;
    EXPECT_EQ(upstream.count("/api/submit"), 1u) << c.name;
    // The relay carries on with a fresh connection.
    EXPECT_EQ(page.get("/api/after"), 200) << c.name;
    EXPECT_EQ(upstream.count("/api/submit"), 1u) << c.name;
  }
}

// h2_upstream.mjs under Node, for as long as the object lives; its stdin
// is a pipe, so it also ends when the test process dies.
class NodeH2Upstream {
 public:
  NodeH2Upstream(const TestPki& pki, std::string log_file) : log_file_(std::move(log_file)) {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) return;
    const std::string script = std::string(KAVIO_RELAY_TEST_DIR) + "/h2_upstream.mjs";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(in[0], 0);
      ::execl(KAVIO_NODE_BINARY, KAVIO_NODE_BINARY, script.c_str(), pki.server_cert.c_str(), pki.server_key.c_str(),
              log_file_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    stdin_ = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~NodeH2Upstream() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
  }
  int port() const { return port_; }
  // Every stream so far: its connection, the streams open at its start,
  // its path.
  struct Stream {
    int connection = 0, open = 0;
    std::string path;
  };
  std::vector<Stream> streams() const {
    std::vector<Stream> out;
    std::ifstream in(log_file_);
    for (Stream s; in >> s.connection >> s.open >> s.path;) out.push_back(s);
    return out;
  }

 private:
  std::string log_file_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

TEST(RelayPooling, PicturesOverHttp2ShareOneConnectionAndEachStreamIsChecked) {
  if (std::string(KAVIO_NODE_BINARY).empty()) GTEST_SKIP() << "node was not found when building";
  auto pki = make_test_pki();
  ASSERT_TRUE(pki) << "openssl could not make the test certificates";
  NodeH2Upstream images(*pki, pki->dir + "/streams.log");
  ASSERT_GT(images.port(), 0) << "the HTTP/2 upstream did not start";
  KeptAliveUpstream forbidden([](const Seen&) { return Reply{keep_alive_answer("secret", "image/png")}; });

  RelayConfig config;
  config.upstream = "https://127.0.0.1:" + std::to_string(images.port());
  config.image_hosts = {"127.0.0.1"};
  config.image_loopback_ports = {static_cast<uint16_t>(images.port())};
  config.extra_ca_file = pki->ca_cert;
  RelayHarness relay(config);
  const int port = relay.port();
  const std::string origin = config.upstream;

  // The first page: twelve pictures at once, from as many page
  // connections, through the image relay and the static picture path.
  constexpr int kPictures = 12;
  std::vector<std::future<std::pair<int, size_t>>> pictures;
  for (int i = 0; i < kPictures; ++i)
    pictures.push_back(std::async(std::launch::async, [&, i] {
      const std::string path = "/images/p" + std::to_string(i) + ".png";
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      auto r = client.Get(i % 2 ? path : "/proxy/image?url=" + origin + path);
      return r ? std::pair{r->status, r->body.size()} : std::pair{-1, size_t{0}};
    }));
  for (auto& p : pictures) EXPECT_EQ(p.get(), (std::pair<int, size_t>{200, 30 * 1024}));

  // Then places it must never reach, asked over the same kept connection.
  auto via = [&](const std::string& to) {
    std::string encoded;
    for (unsigned char c : to) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
        encoded += static_cast<char>(c);
      else
        encoded += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    // Encoded twice: once for the relay's url parameter, once for the
    // upstream's `to`.
    std::string twice;
    for (char c : encoded) twice += c == '%' ? std::string("%25") : std::string(1, c);
    return "/proxy/image?url=" + origin + "/redirect?to=" + twice;
  };
  struct Case {
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {
      {via("http://127.0.0.1:" + std::to_string(forbidden.port()) + "/x.png"), 502},
      {via("http://127.0.0.1:" + std::to_string(port) + "/api/x"), 502},
      {"/proxy/image?url=http://127.0.0.1:" + std::to_string(forbidden.port()) + "/x.png", 403},
      {via(origin + "/images/again.png"), 200},
  };
  Page page(port);
  for (const auto& c : cases) EXPECT_EQ(page.get(c.target), c.status) << c.target;
  EXPECT_TRUE(forbidden.seen().empty());
  for (const auto& line : relay.log_lines())
    EXPECT_FALSE(line.starts_with("proxy request: GET /api/x")) << "the relay fetched itself: " << line;

  // One connection, one handshake, for every stream; several streams at
  // once on it, never more than six.
  const auto streams = images.streams();
  // The pictures, two refused redirects, and a redirect with its picture;
  // the refused address never went out.
  ASSERT_EQ(streams.size(), kPictures + 4u);
  int most_open = 0;
  for (const auto& s : streams) {
    EXPECT_EQ(s.connection, 1) << s.path;
    most_open = std::max(most_open, s.open);
  }
  EXPECT_GE(most_open, 2);
  EXPECT_LE(most_open, 6);
  std::filesystem::remove_all(pki->dir);
}

}  // namespace
}  // namespace kavio::relay::test
