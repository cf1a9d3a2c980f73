// The relay under a misbehaving upstream and misbehaving clients: each fault
// gets a clear failure answer, and the next ordinary call goes through.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace kavio::relay::test {
namespace {

RelayConfig config_for(const std::string& upstream) {
  RelayConfig c;
  c.upstream = upstream;
  c.image_hosts = {"127.0.0.1"};
  // Short bounds so that a stall costs the test a few hundred milliseconds.
  c.upstream_stall_timeout = 300ms;
  c.upstream_total_timeout = 2s;
  return c;
}

Script echo(const SeenRequest& r) {
  nlohmann::json j = {{"target", r.target}};
  return {http_answer(200, {{"Content-Type", "application/json"}}, j.dump())};
}

void expect_serving(int port) {
  RawResponse r = parse_response(
      raw_exchange(port, "GET /api/alive HTTP/1.1\r\n" + host_line(port) + "Connection: close\r\n\r\n", 3s));
  EXPECT_EQ(r.status, 200) << r.raw;
  if (r.status == 200) {
    EXPECT_EQ(nlohmann::json::parse(r.body)["target"], "/api/alive");
  }
}

struct UpstreamFault {
  const char* name;
  Script script;
  const char* reason_prefix;
};

TEST(RelayFaults, UpstreamResetsStallsAndBrokenAnswersEndInA502AndTheRelayKeepsServing) {
  const std::string cut_body = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial";
  const std::vector<UpstreamFault> faults = {
      {"reset before answering", {"", {}, false, true}, "proxy upstream failed: "},
      {"reset inside the head", {"HTTP/1.1 200 OK\r\nContent-Le", {}, false, true}, "proxy upstream failed: "},
      {"reset inside the body", {cut_body, {}, false, true}, "read upstream response failed: "},
      {"closed inside the body", {cut_body}, "read upstream response failed: "},
      {"silent", {"", {}, true}, "proxy upstream failed: upstream stalled"},
      {"stalled inside the body", {cut_body, {}, true}, "read upstream response failed: upstream stalled"},
      {"not HTTP", {"SSH-2.0-OpenSSH_9.2\r\n\r\n"}, "proxy upstream failed: "},
  };
  for (const UpstreamFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    ScriptedUpstream upstream([&](const SeenRequest& r) { return r.target == "/api/fault" ? fault.script : echo(r); });
    RelayHarness relay(config_for(upstream.origin()));
    // A call queued behind the faulty one waits its turn and is then served.
    auto broken = std::async(std::launch::async, [&] { return request(relay.port(), "GET", "/api/fault"); });
    for (int i = 0; i < 300 && !relay.logged("proxy request: GET /api/fault"); ++i) std::this_thread::sleep_for(5ms);
    auto queued = std::async(std::launch::async, [&] { return request(relay.port(), "GET", "/api/queued"); });
    RawResponse r = broken.get();
    EXPECT_EQ(r.status, 502) << r.raw;
    if (r.status == 502) {
      std::string reason = nlohmann::json::parse(r.body)["error_reason"];
      EXPECT_EQ(reason.rfind(fault.reason_prefix, 0), 0u) << reason;
    }
    EXPECT_EQ(queued.get().status, 200);
    expect_serving(relay.port());
  }
}

void send_text(int fd, std::string_view text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Sockets that connect and never finish a request head (or say nothing at
// all, or half-close) must not lock the web client out.
TEST(RelayFaults, AFloodOfHalfOpenConnectionsDoesNotShutOutTheNextCall) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  std::vector<int> flood;
  for (int i = 0; i < 300; ++i) {
    int fd = connect_to(relay.port());
    ASSERT_GE(fd, 0);
    switch (i % 3) {
      case 0: break;  // silent
      case 1: send_text(fd, "GET /api/x HTTP/1.1\r\nHo"); break;
      case 2: send_text(fd, "POST /api/x HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"); break;
    }
    flood.push_back(fd);
  }
  expect_serving(relay.port());
  // Half-closed ones are let go, and the relay still answers afterwards.
  for (size_t i = 0; i < flood.size(); i += 2) ::shutdown(flood[i], SHUT_WR);
  expect_serving(relay.port());
  for (int fd : flood) ::close(fd);
  expect_serving(relay.port());
}

// Pages that made a call and keep their connection open idle: at the cap
// they make room too, oldest first, rather than holding every slot until
// their idle time-out.
TEST(RelayFaults, IdleKeptAliveConnectionsAtTheCapMakeRoomForTheNextCall) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = connect_to(relay.port());
    ASSERT_GE(fd, 0);
    timeval wait_at_most{5, 0};  // far below the 60 s idle time-out
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait_at_most, sizeof wait_at_most);
    send_text(fd, "GET /api/k HTTP/1.1\r\n" + host_line(relay.port()) + "\r\n");
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << "call " << i << " was not answered";
    ASSERT_TRUE(std::string_view(buf, static_cast<size_t>(n)).starts_with("HTTP/1.1 200")) << "call " << i;
    idle.push_back(fd);
  }
  expect_serving(relay.port());
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace kavio::relay::test
