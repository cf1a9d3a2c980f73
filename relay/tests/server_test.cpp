// The relay's front: one request at a time, connections that do not block
// each other, and bad input kept out while the relay keeps serving.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace kavio::relay::test {
namespace {

// Only the fields the tests depend on are set here. RelayHarness overwrites the listen address,
// port and log, so a test that calls run_relay itself has to set the port on the result.
RelayConfig config_for(const std::string& upstream) {
  RelayConfig c;
  c.upstream = upstream;
  c.image_hosts = {"127.0.0.1", "a.example", "b.example"};
  return c;
}

// Sends the request back as JSON just as the upstream received it, so a test can read from the
// client's answer what the relay forwarded. Method, target and body must be valid UTF-8: dump()
// throws on other bytes, and here that would happen on an upstream worker thread with nothing to
// catch it.
Script echo(const SeenRequest& r) {
  nlohmann::json j = {{"method", r.method}, {"target", r.target}, {"body", r.body}};
  return {http_answer(200, {{"Content-Type", "application/json"}}, j.dump())};
}

// Still serving: a plain call goes through.
void expect_serving(int port) {
  // request() opens a fresh connection, so this also proves that the relay still accepts. Without
  // an answer the status is 0 and the body empty, and parse() below then throws, which ends the
  // test.
  RawResponse r = request(port, "GET", "/api/alive");
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(nlohmann::json::parse(r.body)["target"], "/api/alive");
}

TEST(RelayServer, HandlesOneRequestAtATimeAndNeverMixesAnswers) {
  ScriptedUpstream upstream([](const SeenRequest& r) {
    Script s = echo(r);
    // The upstream holds this answer back for 600 ms, which leaves the first exchange open long
    // enough for the second request to arrive in the middle of it.
    if (r.target == "/api/slow") s.delay = 600ms;
    return s;
  });
  RelayHarness relay(config_for(upstream.origin()));
  // request() blocks until its answer is complete, so each client needs a thread of its own;
  // launch::async rules out deferring the call to get().
  auto slow = std::async(std::launch::async, [&] { return request(relay.port(), "POST", "/api/slow", {}, "first"); });
  // The second client starts once the relay has taken the first request.
  for (int i = 0; i < 500 && !relay.logged("proxy request: POST /api/slow"); ++i) std::this_thread::sleep_for(10ms);
  // The loop gives up after 500 waits of 10 ms, about 5 s. Going on without the log line would
  // leave the order of the two requests to chance and make the checks below meaningless.
  ASSERT_TRUE(relay.logged("proxy request: POST /api/slow"));
  auto fast = std::async(std::launch::async, [&] { return request(relay.port(), "POST", "/api/fast", {}, "second"); });
  RawResponse a = slow.get(), b = fast.get();
  EXPECT_EQ(nlohmann::json::parse(a.body)["body"], "first");
  EXPECT_EQ(nlohmann::json::parse(b.body)["body"], "second");
  auto seen = upstream.requests();
  // The upstream records a request after its delay, just before answering. Had the exchanges
  // overlapped, the fast one would have been recorded first, so the order of the targets is itself
  // evidence. The assertion also guards the two index accesses.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/slow");
  EXPECT_EQ(seen[1].target, "/api/fast");
  // The second exchange began only after the first one was answered.
  EXPECT_GE(seen[1].received, seen[0].answered);
}

TEST(RelayServer, IdleKeptAliveConnectionsDoNotBlockOthers) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // More idle connections than a small worker pool would have threads,
  // each having made one request and kept the connection open.
  std::vector<int> idle;
  for (int i = 0; i < 24; ++i) {
    int fd = connect_to(relay.port());
    ASSERT_GE(fd, 0);
    // HTTP/1.1 without a Connection header means keep-alive, so the relay has to expect another
    // request on this socket. The answers are never read; they are small enough to wait in the
    // socket buffers.
    const std::string req = "GET /api/k" + std::to_string(i) + " HTTP/1.1\r\n" + host_line(relay.port()) + "\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
    idle.push_back(fd);
  }
  // Far below the 60 s that an idle connection may hold its thread.
  auto start = std::chrono::steady_clock::now();
  expect_serving(relay.port());
  // request() itself stops reading after 10 s by default, so a blocked relay shows up both as a
  // missing answer and as a missed limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  for (int fd : idle) ::close(fd);
}

TEST(RelayServer, APageThatStopsReadingALargeAnswerHoldsUpNobodyAndStillGetsItWhole) {
  // Far more than loopback socket buffers hold, so most of it waits for
  // the reader.
  std::string big(24 << 20, '\0');
  // A repeating alphabet makes misplaced data visible where a constant fill would not. For
  // example, two swapped 64 KiB pieces would not match, because 65536 % 26 is 16 and each piece
  // starts at a different letter than its neighbour.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  // The responder reads big by reference from worker threads. big is declared before the upstream
  // and so is destroyed after the upstream has joined them; keep that order.
  ScriptedUpstream upstream([&](const SeenRequest& r) {
    if (r.target == "/api/big") return Script{http_answer(200, {{"Content-Type", "application/octet-stream"}}, big)};
    return echo(r);
  });
  RelayHarness relay(config_for(upstream.origin()));
  int fd = connect_to(relay.port());
  ASSERT_GE(fd, 0);
  // Connection: close makes the relay end the stream after the answer, and the read loop below
  // relies on that: it has no time-out and stops only when recv() returns 0 or an error.
  const std::string req = "GET /api/big HTTP/1.1\r\n" + host_line(relay.port()) + "Connection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
  // The log line shows that the relay has taken the big request. Calling expect_serving earlier
  // could let the small call go first, and nothing would be tested.
  for (int i = 0; i < 500 && !relay.logged("proxy request: GET /api/big"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(relay.logged("proxy request: GET /api/big"));
  // The big answer sits half-written while its page does not read; the
  // relay thread has moved on to the next call.
  expect_serving(relay.port());
  std::string raw;
  char chunk[1 << 16];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) raw.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  RawResponse answer = parse_response(raw);
  EXPECT_EQ(answer.status, 200);
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing two strings of 24
  // MiB.
  EXPECT_TRUE(answer.body == big) << "body of " << answer.body.size() << " bytes differs";
}

TEST(RelayServer, KeepsAliveAndAnswersPipelinedRequestsInOrder) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // All three requests leave in one write, before any answer is read. Only the last asks for the
  // connection to close: an earlier close would cut off the rest, and none at all would keep
  // raw_exchange waiting for its full time-out.
  std::string raw = raw_exchange(relay.port(), "GET /api/one HTTP/1.1\r\n" + host_line(relay.port()) +
                                                   "\r\n"
                                                   "HEAD /api/two HTTP/1.1\r\n" +
                                                   host_line(relay.port()) +
                                                   "\r\n"
                                                   "GET /api/three HTTP/1.1\r\n" +
                                                   host_line(relay.port()) + "Connection: close\r\n\r\n");
  RawResponse one = parse_response(raw);
  EXPECT_EQ(nlohmann::json::parse(one.body)["target"], "/api/one");
  // The search starts at the first byte after answer one: the offset of its blank line, plus 4 for
  // the CRLF pair, plus the body length. With the blank line at 100 and a body of 50 bytes, that
  // is 154. The raw field holds the whole stream, so its offsets are valid in raw too.
  size_t second = raw.find("HTTP/1.1", one.raw.find("\r\n\r\n") + 4 + one.body.size());
  ASSERT_NE(second, std::string::npos);
  // The flag tells the parser that no body follows. A HEAD answer may still state a
  // Content-Length, and honouring it would take bytes of the third answer as body.
  RawResponse two = parse_response(std::string_view(raw).substr(second), true);
  EXPECT_EQ(two.status, 200);
  // Starting one byte further on skips the status line just found. The echoed JSON holds no HTTP
  // version, so the next match is the start of answer three.
  size_t third = raw.find("HTTP/1.1", second + 1);
  ASSERT_NE(third, std::string::npos) << raw;
  // The HEAD answer carried no body: the third answer follows its head.
  EXPECT_EQ(raw.substr(second, third - second).find("\r\n\r\n") + 4, third - second);
  RawResponse three = parse_response(std::string_view(raw).substr(third));
  EXPECT_EQ(nlohmann::json::parse(three.body)["target"], "/api/three");
}

TEST(RelayServer, SendsInterim100BeforeReadingAnExpectedBody) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  int fd = connect_to(relay.port());
  ASSERT_GE(fd, 0);
  // Only the head is sent, announcing 5 bytes that are held back. A relay that waited for the body
  // before sending the interim answer would leave the recv() below blocked.
  const std::string head = "POST /api/upload HTTP/1.1\r\n" + host_line(relay.port()) +
                           "Expect: 100-continue\r\nContent-Length: 5\r\nConnection: close\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  char buf[256];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  // The exact match also shows that no final answer came along with the interim one. Since these
  // bytes are consumed here, rest starts at the final status line and can be parsed as a normal
  // answer.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  ::send(fd, "hello", 5, MSG_NOSIGNAL);
  std::string rest;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) rest.append(buf, static_cast<size_t>(n));
  ::close(fd);
  RawResponse r = parse_response(rest);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(nlohmann::json::parse(r.body)["body"], "hello");
}

TEST(RelayServer, DecodesChunkedBodiesBeforeForwarding) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // The body has chunks of 5 and 6 bytes, a chunk extension and a trailer field. Only the data may
  // survive: "hello" and " world" join into 11 bytes, which is the Content-Length expected at the
  // upstream.
  RawResponse r =
      parse_response(raw_exchange(relay.port(), "POST /api/chunked HTTP/1.1\r\n" + host_line(relay.port()) +
                                                    "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                                    "5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(nlohmann::json::parse(r.body)["body"], "hello world");
  auto seen = upstream.requests().at(0);
  EXPECT_EQ(seen.header("Transfer-Encoding"), nullptr);
  EXPECT_EQ(seen.header("Content-Length")->value, "11");
}

TEST(RelayServer, KeepsBadInputOutAndKeepsServing) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // bytes go out unchanged, without the help of request(), which could not produce such input.
  // reason must equal the error_reason of the JSON answer exactly.
  struct Case {
    std::string name, bytes;
    int status;
    std::string reason;
  };
  // The value alone is 71680 bytes, all in a single field, so the limit on the head is reached
  // without needing many headers.
  const std::string big_header = "X-Big: " + std::string(70 * 1024, 'a') + "\r\n";
  // Cases that fail in the head mostly leave out Host and still expect the parse error, while
  // those with a bad body name the relay properly so that the body is what fails. "huge chunk" has
  // 18 hex digits, or 72 bits, more than a 64-bit size can hold: it must be reported as too large
  // and not wrap to a small number. "binary line" contains two spaces, so counting fields would
  // not be enough to reject it.
  const std::vector<Case> cases = {
      {"no version", "GET /api/x\r\n\r\n", 400, "malformed request line"},
      {"extra field", "GET /api/x HTTP/1.1 extra\r\n\r\n", 400, "malformed request line"},
      {"bad method token", "G(T /api/x HTTP/1.1\r\n\r\n", 400, "malformed request line"},
      {"control in target", std::string("GET /api/\x01 HTTP/1.1\r\n\r\n"), 400, "malformed request target"},
      {"unknown version", "GET /api/x HTTP/2.0\r\n\r\n", 505, "HTTP version not supported"},
      {"binary line", "\x16\x03\x01\x02\xfc\x03\x03 \x7f\x80 \xff\r\n\r\n", 400, "malformed request line"},
      {"header without colon", "GET /api/x HTTP/1.1\r\nHost x\r\n\r\n", 400, "malformed header field"},
      {"folded header", "GET /api/x HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400, "malformed header field"},
      {"oversized header", "GET /api/x HTTP/1.1\r\n" + big_header + "\r\n", 431, "request head too large"},
      {"two lengths", "POST /api/x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
       "invalid Content-Length"},
      {"negative length", "POST /api/x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, "invalid Content-Length"},
      {"length and chunked", "POST /api/x HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "both Content-Length and Transfer-Encoding"},
      {"gzip transfer coding", "POST /api/x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 400,
       "unsupported Transfer-Encoding"},
      // Bad bodies reach the relay thread as requests whose body failed.
      {"bad chunk size",
       "POST /api/x HTTP/1.1\r\n" + host_line(relay.port()) +
           "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
       400, "read request body failed: invalid chunk size"},
      {"chunk without CRLF",
       "POST /api/x HTTP/1.1\r\n" + host_line(relay.port()) +
           "Transfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n",
       400, "read request body failed: missing CRLF after chunk data"},
      {"huge chunk",
       "POST /api/x HTTP/1.1\r\n" + host_line(relay.port()) +
           "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
       400, "read request body failed: request body larger than 64 MiB"},
      {"huge length", "POST /api/x HTTP/1.1\r\n" + host_line(relay.port()) + "Content-Length: 99999999999\r\n\r\n", 400,
       "read request body failed: request body larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The shorter time-out of 5 s limits the wait if the relay neither answers nor closes.
    RawResponse r = parse_response(raw_exchange(relay.port(), c.bytes, 5s));
    EXPECT_EQ(r.status, c.status) << r.raw;
    // Status 0 means no complete head came back. That has already failed the check above, and
    // parsing an empty body would throw and skip the remaining cases.
    if (r.status != 0) {
      auto body = nlohmann::json::parse(r.body);
      // The JSON code is the negated HTTP status, so an oversized head gives status 431 and
      // error_code -431.
      EXPECT_EQ(body["error_code"], -c.status);
      EXPECT_EQ(body["error_reason"], c.reason);
      ASSERT_NE(r.header("Connection"), nullptr);
      EXPECT_EQ(r.header("Connection")->value, "close");
    }
    // Checking after each case, inside the trace scope, ties a relay that stopped serving to the
    // input that caused it.
    expect_serving(relay.port());
  }
  // None of them reached the upstream.
  for (const auto& seen : upstream.requests()) EXPECT_EQ(seen.target, "/api/alive");
}

TEST(RelayServer, SurvivesClientsThatLeaveEarly) {
  const std::string big(4 * 1024 * 1024, 'z');
  ScriptedUpstream upstream([&](const SeenRequest& r) {
    if (r.target == "/api/big") return Script{http_answer(200, {{"Content-Type", "text/plain"}}, big)};
    return echo(r);
  });
  RelayHarness relay(config_for(upstream.origin()));
  // Sends bytes, reads at least read_bytes unless the stream ends first, then closes without a
  // goodbye. With read_bytes 0 the loop is skipped and the close follows the send directly. The
  // lambda must return void because ASSERT_GE contains a plain return, which leaves only the
  // lambda and not the test.
  auto leave_after = [&](std::string bytes, size_t read_bytes) {
    int fd = connect_to(relay.port());
    ASSERT_GE(fd, 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    while (got.size() < read_bytes) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  };
  leave_after("GET /api/half-a-he", 0);                                             // mid request line
  leave_after("GET /api/x HTTP/1.1\r\n" + host_line(relay.port()) + "X-A: b", 0);   // mid headers
  leave_after("POST /api/x HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly ten..", 0);  // mid body
  // Chunk sizes are hexadecimal, so 10 announces 16 bytes, of which 3 arrive before the close.
  leave_after("POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", 0);
  leave_after("GET /api/big HTTP/1.1\r\n" + host_line(relay.port()) + "\r\n", 1000);  // mid answer
  leave_after("GET /api/big HTTP/1.1\r\n" + host_line(relay.port()) + "\r\n", 0);     // before the answer
  // Gives the relay time to notice the closed connections and to write into the dropped ones
  // before it is checked.
  std::this_thread::sleep_for(200ms);
  expect_serving(relay.port());
  // The answer that two clients abandoned must still reach a patient one in full, all 4194304
  // bytes.
  RawResponse whole = request(relay.port(), "GET", "/api/big");
  EXPECT_EQ(whole.body.size(), big.size());
}

TEST(RelayServer, RunRelayReportsAFailedListen) {
  ScriptedUpstream upstream(echo);
  RelayHarness first(config_for(upstream.origin()));
  RelayConfig config = config_for(upstream.origin());
  // The harness already listens on this port and stays alive to the end of the test, so the second
  // bind is certain to collide.
  config.port = first.port();
  std::vector<std::string> lines;
  config.log = [&](std::string_view line) { lines.emplace_back(line); };
  std::vector<std::optional<std::string>> reports;
  config.on_listen = [&](std::optional<std::string> error) { reports.push_back(std::move(error)); };
  run_relay(config);  // returns at once: the port is taken
  ASSERT_EQ(lines.size(), 1u);
  const std::string why = "Address already in use (127.0.0.1:" + std::to_string(first.port()) + ")";
  // The same reason is delivered twice: with a prefix in the log, and bare through on_listen,
  // where a host can show it in its own words.
  EXPECT_EQ(lines[0], "desktop proxy listen failed: " + why);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], why);
  expect_serving(first.port());
}

// The host learns that listening worked before the first answer: run_relay
// never returns then, so the relay runs in a child process.
TEST(RelayServerDeathTest, RunRelayReportsListeningOnce) {
  // The threadsafe style runs the statement in a freshly executed copy of the test binary, so the
  // child does not inherit a process state forked in the middle of other threads' work.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its result through the exit code, 0 for success and 3 for anything else.
  // _Exit ends it without running destructors while the detached relay thread is still active, so
  // the counters captured by reference stay valid for as long as that thread runs. The expected
  // 404 for /nowhere needs no upstream.
  EXPECT_EXIT(
      {
        RelayConfig config = config_for("http://127.0.0.1:1");
        config.port = unused_port();
        config.log = [](std::string_view) {};
        std::atomic<int> listening{0};
        std::atomic<int> failed{0};
        config.on_listen = [&](std::optional<std::string> error) { ++(error ? failed : listening); };
        std::thread([config] { run_relay(config); }).detach();
        for (int i = 0; i < 200 && listening + failed == 0; ++i) std::this_thread::sleep_for(10ms);
        RawResponse answer = request(config.port, "GET", "/nowhere");
        std::_Exit(listening == 1 && failed == 0 && answer.status == 404 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// Standard error may be a pipe whose reader has gone (a closed terminal, a
// harness that stopped reading): the relay's next diagnostic line must fail
// quietly instead of ending the whole process through SIGPIPE.
TEST(RelayServerDeathTest, KeepsServingWhenStandardErrorHasNoReader) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A write to a pipe without a reader raises SIGPIPE, which kills the process by default. Death
  // by signal is not an exit with code 0, so it fails the test. Code 2 means the pipe could not be
  // made, 3 that an answer was wrong.
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        RelayConfig config = config_for("http://127.0.0.1:1");
        config.port = unused_port();
        std::thread([config] { run_relay(config); }).detach();
        RawResponse first;
        for (int i = 0; i < 200 && first.status == 0; ++i) {
          std::this_thread::sleep_for(10ms);
          // There is no on_listen hook here, so the request itself is the probe: while nothing
          // listens, the connection is refused and the parsed status stays 0.
          first = request(config.port, "GET", "/nowhere");
        }
        // Two answers: the first diagnostic line met the broken pipe.
        RawResponse second = request(config.port, "GET", "/nowhere");
        std::_Exit(first.status == 404 && second.status == 404 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RelayServer, DefaultConfigListensOnTheProductAddress) {
  RelayConfig config = default_relay_config("https://api.example");
  EXPECT_EQ(config.listen_host, "127.0.0.1");
  EXPECT_EQ(config.port, 27777);
  EXPECT_EQ(config.upstream, "https://api.example");
  EXPECT_EQ(config.image_hosts.size(), 3u);
  EXPECT_TRUE(config.extra_ca_file.empty());
  // The default build's upstream is the stand-in on loopback: pictures of
  // this machine come from its port, and from the upstream's when that is
  // on this machine too; a remote upstream adds none.
  if (std::string_view(KAVIO_DEFAULT_UPSTREAM) == "http://127.0.0.1:8720") {
    // The vectors are compared in order and without tolerance for repeats: the built-in port 8720
    // comes first, then the port of a local upstream. An upstream that is itself on 8720 must not
    // add it again, even when written with a trailing slash.
    EXPECT_EQ(config.image_loopback_ports, std::vector<uint16_t>{8720});
    EXPECT_EQ(default_relay_config("http://localhost:34913").image_loopback_ports,
              (std::vector<uint16_t>{8720, 34913}));
    EXPECT_EQ(default_relay_config("http://127.0.0.1:8720/").image_loopback_ports, std::vector<uint16_t>{8720});
  }
}

}  // namespace
}  // namespace kavio::relay::test
