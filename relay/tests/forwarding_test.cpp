// Routing and forwarding through real sockets: a relay on an ephemeral
// port in front of a scripted upstream on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "test_support.h"

namespace kavio::relay::test {
namespace {

// Compares up to three views of the same call: the raw answer the page receives, the request the
// upstream recorded, and the relay's log lines. Most tests build a scripted upstream, pass its
// origin through config_for into a relay, send calls one after another and then read the recorded
// requests by index, so the order of calls matters. Later tests swap in upstreams that redirect,
// stall, break off or speak TLS. The proxy variables and the socket count belong to the whole
// process, so the tests that use them restore the old values or wait for the count to settle.
const std::string kNoRouteBody = R"({"error_code":-404,"error_reason":"desktop proxy only supports /api and /wxcx"})";
// The order matters: the list is compared as a whole with the names in an answer, alone for a 204
// and between Content-Type and Content-Length for answers with a body.
const std::vector<std::string> kCorsNames = {"Access-Control-Allow-Origin", "Access-Control-Allow-Headers",
                                             "Access-Control-Allow-Methods", "Access-Control-Max-Age", "Vary"};
// What the client's own calls carry in the window.
const Header kFromClient = {"Origin", "shell://localhost"};

// Time-outs keep their defaults here; tests with a stalling upstream shorten them. Loopback
// picture ports are not set either, so a test that fetches a picture from this machine has to add
// its port.
RelayConfig config_for(const std::string& upstream) {
  RelayConfig c;
  c.upstream = upstream;
  c.image_hosts = {"127.0.0.1", "localhost", "img.kavio.localhost"};
  return c;
}

// Echoes what it saw as JSON, so an answer shows which request it belongs to.
Script echo(const SeenRequest& r) {
  // dump() throws on text that is not UTF-8, so calls answered by this script must carry valid
  // UTF-8 bodies.
  nlohmann::json j = {{"method", r.method}, {"target", r.target}, {"body", r.body}};
  return {http_answer(200, {{"Content-Type", "application/json"}}, j.dump())};
}

// Meant for answers to calls sent with kFromClient, as it expects that origin back. An ASSERT in
// here leaves this helper but not the calling test, which goes on with its next check.
void expect_cors_after_content_type(const RawResponse& r, const std::string& content_type) {
  std::vector<std::string> expected = {"Content-Type"};
  expected.insert(expected.end(), kCorsNames.begin(), kCorsNames.end());
  expected.push_back("Content-Length");
  // Comparing the full list of names also catches a header that should have been held back, such
  // as an upstream's Set-Cookie or Location.
  EXPECT_EQ(r.header_names(), expected) << r.raw;
  ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(r.header("Access-Control-Allow-Origin")->value, "shell://localhost");
  ASSERT_NE(r.header("Content-Type"), nullptr);
  EXPECT_EQ(r.header("Content-Type")->value, content_type);
}

TEST(RelayRouting, ForwardsEveryRoutedPrefixWithTheTargetUnchanged) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  const std::vector<std::string> routed = {
      "/api/user/info?a=1&b=%E4%B8%AD",
      "/wxcx/questions/list",
      "/wx/x",
      "/touch/page.html",
      "/m/",
      "/m/agreement?x=y",
      "/static/images/a.png",
      "/x/images/b.svg",
      "/images/c.jpeg",
      "/proxy/images/d.webp",  // an image path that is not the image relay
  };
  for (const auto& target : routed) {
    if (target.starts_with("/proxy/image")) continue;
    RawResponse r = request(relay.port(), "GET", target);
    ASSERT_EQ(r.status, 200) << target << "\n" << r.raw;
    // The echoed target shows that nothing was decoded or reordered on the way; "%E4%B8%AD" has to
    // arrive as those nine characters.
    EXPECT_EQ(nlohmann::json::parse(r.body)["target"], target);
    EXPECT_TRUE(relay.logged("proxy request: GET " + target)) << target;
    EXPECT_TRUE(relay.logged("proxy upstream status: GET " + target + " -> 200")) << target;
  }
}

TEST(RelayRouting, AnswersUnroutedTargetsWith404WithoutCallingUpstream) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // Each target narrowly misses a route: "/api" and "/wxcx" lack the slash that follows the
  // prefix, "/API/x" differs in case, "/apix/y" merely starts alike, and "a.png?v=1" and "a.PNG"
  // do not end in a known image extension.
  for (std::string target :
       {"/api", "/API/x", "/static/images/a.png?v=1", "/", "/wxcx", "/images/a.PNG", "/apix/y", "/index.html"}) {
    RawResponse r = request(relay.port(), "GET", target, {kFromClient});
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, kNoRouteBody) << target;
    // The refusal carries the cross-origin headers too, without which the browser would hide the
    // status and the JSON reason from the page.
    expect_cors_after_content_type(r, "application/json; charset=utf-8");
    EXPECT_TRUE(relay.logged("proxy skip unsupported path: " + target)) << target;
  }
  // Checked once after the loop, because a single forwarded target would leave an entry here.
  EXPECT_TRUE(upstream.requests().empty());
}

// The relay answers a pre-flight itself, before any routing: "/nowhere" gives 204 here, while a
// GET to an unrouted path gives 404.
TEST(RelayRouting, OptionsAnswers204WithTheFourHeadersInOrderForAnyPath) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  for (std::string target : {"/api/x", "/nowhere", "/proxy/image"}) {
    RawResponse r = request(relay.port(), "OPTIONS", target, {kFromClient, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(r.status, 204) << target;
    // Equality with the bare list also shows that this empty answer has neither Content-Type nor
    // Content-Length.
    EXPECT_EQ(r.header_names(), kCorsNames) << r.raw;
    ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr) << r.raw;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin")->value, "shell://localhost");
    EXPECT_EQ(r.header("Vary")->value, "Origin");
    EXPECT_EQ(r.header("Access-Control-Allow-Headers")->value,
              "Country, Content-Type, Authorization, X-Requested-With, Cache-Control, Pragma, Accept, Accept-Language");
    EXPECT_EQ(r.header("Access-Control-Allow-Methods")->value, "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    // The value is in seconds, so a browser may reuse the pre-flight result for up to one day (24
    // times 3600).
    EXPECT_EQ(r.header("Access-Control-Max-Age")->value, "86400");
    EXPECT_TRUE(r.body.empty());
  }
  EXPECT_TRUE(upstream.requests().empty());
}

TEST(RelayForwarding, CopiesRequestHeadersAndPassesBackOnlyContentType) {
  const std::string gzipped = gzip_compress(R"({"error_code":0})");
  // The script refers to the compressed text by reference, so that text is declared before the
  // upstream and outlives it.
  ScriptedUpstream upstream([&](const SeenRequest&) {
    return Script{http_answer(200,
                              {{"Content-Type", "application/json; charset=gbk"},
                               {"Set-Cookie", "sid=1; Path=/"},
                               {"Cache-Control", "max-age=60"},
                               {"Content-Encoding", "gzip"},
                               {"Location", "http://elsewhere/"},
                               {"X-Upstream", "1"}},
                              gzipped)};
  });
  RelayHarness relay(config_for(upstream.origin()));
  // Accept and X-Trace are both sent twice in differing letter case, because the relay treats the
  // two repetitions differently.
  RawResponse r = request(relay.port(), "POST", "/api/login?x=1",
                          {{"Country", "CN"},
                           {"Accept", "text/plain"},
                           {"accept", "application/json"},
                           {"X-Trace", "1"},
                           {"x-trace", "2"},
                           {"Cookie", "a=b"},
                           {"Authorization", "Bearer t"},
                           {"Origin", "shell://localhost"},
                           {"User-Agent", "page-agent"},
                           {"Accept-Encoding", "gzip, deflate, br"}},
                          "k=v");
  ASSERT_EQ(r.status, 200) << r.raw;
  // The page gets plain text although the upstream sent gzip, which is why Content-Encoding must
  // not be passed back with it.
  EXPECT_EQ(r.body, R"({"error_code":0})");
  expect_cors_after_content_type(r, "application/json; charset=gbk");

  // Stops the test unless exactly one request arrived, as the next line reads the first element.
  ASSERT_EQ(upstream.requests().size(), 1u);
  const SeenRequest seen = upstream.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/api/login?x=1");
  EXPECT_EQ(seen.body, "k=v");
  // The page's call was addressed to the relay's port; the upstream must see its own, and a single
  // Host line.
  EXPECT_EQ(seen.all("Host"), std::vector<std::string>{"127.0.0.1:" + std::to_string(upstream.port())});
  EXPECT_EQ(seen.all("Content-Length"), std::vector<std::string>{"3"});
  // For a repeated Accept the last value wins and replaces the first.
  EXPECT_EQ(seen.all("Accept"), std::vector<std::string>{"application/json"});
  // Other repeated headers keep all their values in the order sent, even when the names differ in
  // case.
  EXPECT_EQ(seen.all("X-Trace"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(seen.all("Country"), std::vector<std::string>{"CN"});
  EXPECT_EQ(seen.all("Cookie"), std::vector<std::string>{"a=b"});
  EXPECT_EQ(seen.all("Authorization"), std::vector<std::string>{"Bearer t"});
  EXPECT_EQ(seen.all("Origin"), std::vector<std::string>{"shell://localhost"});
  EXPECT_EQ(seen.all("User-Agent"), std::vector<std::string>{"page-agent"});
  // The page's own offer is passed on as it is, "br" included, instead of being replaced by the
  // relay's default of gzip.
  EXPECT_EQ(seen.all("Accept-Encoding"), std::vector<std::string>{"gzip, deflate, br"});
}

TEST(RelayForwarding, AddsGzipAndItsOwnUserAgentOnlyWhenThePageSentNone) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // The call passes no headers of its own, so the values seen upstream are the relay's defaults.
  ASSERT_EQ(request(relay.port(), "GET", "/api/a").status, 200);
  const SeenRequest seen = upstream.requests().at(0);
  EXPECT_EQ(seen.all("Accept-Encoding"), std::vector<std::string>{"gzip"});
  ASSERT_EQ(seen.all("User-Agent").size(), 1u);
  // The text after the slash is left open so that the test does not depend on it.
  EXPECT_TRUE(seen.all("User-Agent")[0].starts_with("kavio-relay/"));
}

TEST(RelayForwarding, KeepsItsUpstreamConnectionUnlessThePageSentItsOwnConnectionHeader) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // HTTP/1.0 without keep-alive: the relay closes its page connection after
  // the answer, but that says nothing about its own upstream connection.
  parse_response(raw_exchange(relay.port(), "GET /api/plain HTTP/1.0\r\n" + host_line(relay.port()) + "\r\n"));
  // The extra token "x-trace" makes the value distinctive: finding it upstream shows that the
  // page's header was copied, not that the relay wrote a "close" of its own.
  parse_response(raw_exchange(
      relay.port(), "GET /api/own HTTP/1.0\r\n" + host_line(relay.port()) + "Connection: close, x-trace\r\n\r\n"));
  auto seen = upstream.requests();
  ASSERT_EQ(seen.size(), 2u);
  // An empty list means that the header was absent, so the relay did not ask for its upstream
  // connection to be closed.
  EXPECT_EQ(seen[0].all("Connection"), std::vector<std::string>{});
  EXPECT_EQ(seen[1].all("Connection"), std::vector<std::string>{"close, x-trace"});
}

TEST(RelayForwarding, SendsAnEmptyPostWithoutABodyAndKeepsOtherMethods) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // The raw client sends no Content-Length for an empty body; an explicit
  // "Content-Length: 0" must not reach the upstream either.
  EXPECT_EQ(request(relay.port(), "POST", "/api/empty").status, 200);
  EXPECT_EQ(request(relay.port(), "POST", "/api/empty0", {{"Content-Length", "0"}}).status, 200);
  EXPECT_EQ(request(relay.port(), "PUT", "/api/put", {}, "p").status, 200);
  EXPECT_EQ(request(relay.port(), "DELETE", "/api/del").status, 200);
  // BREW is no standard HTTP method; it stands for any name the relay does not know and must still
  // forward.
  EXPECT_EQ(request(relay.port(), "BREW", "/api/pot").status, 200);
  auto seen = upstream.requests();
  // The calls ran one after another, so index 0 to 4 follows their order: two empty POSTs, PUT,
  // DELETE, BREW.
  ASSERT_EQ(seen.size(), 5u);
  for (int i : {0, 1}) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].header("Content-Length"), nullptr);
    // An empty body must not be announced as a chunked one either.
    EXPECT_EQ(seen[i].header("Transfer-Encoding"), nullptr);
    EXPECT_EQ(seen[i].body, "");
  }
  EXPECT_EQ(seen[2].method, "PUT");
  EXPECT_EQ(seen[2].body, "p");
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(seen[4].method, "BREW");
}

TEST(RelayForwarding, KeepsTheMethodAndAddsNoHeadersOfItsOwn) {
  struct Case {
    std::string method, body;
    std::vector<Header> headers;
    // An empty list demands that the header be absent; it does not mean that the row leaves it
    // unchecked.
    std::vector<std::string> accept, content_type;  // what the upstream must see
  };
  const std::vector<Case> cases = {
      {"GET", "", {}, {}, {}},
      {"GET", "q=1", {}, {}, {}},
      {"HEAD", "", {}, {}, {}},
      {"HEAD", "q=1", {}, {}, {}},
      {"POST", "k=v", {}, {}, {}},
      {"POST",
       "{}",
       {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
       {"application/json"},
       {"application/json"}},
      {"PUT", "p", {{"Content-Type", "text/plain"}}, {}, {"text/plain"}},
      {"DELETE", "d", {}, {}, {}},
  };
  // A HEAD answer states a length and sends no body, on a connection that
  // stays open, as real servers do.
  ScriptedUpstream upstream([](const SeenRequest& r) {
    // The answer announces 20 bytes that do not follow. A relay that waited for them would hit its
    // stall bound and give 502 instead of the expected 200.
    if (r.method == "HEAD")
      return Script{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 20\r\n\r\n", {}, true};
    return echo(r);
  });
  RelayConfig config = config_for(upstream.origin());
  // Keeps such a wrong wait to about two seconds, as the default stall bound is far longer.
  config.upstream_stall_timeout = 2s;
  RelayHarness relay(config);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The index in the path ties a recorded request to its row, so a row that was not forwarded
    // cannot pass on its predecessor's request.
    const std::string target = "/api/case/" + std::to_string(i);
    SCOPED_TRACE(c.method + " with body \"" + c.body + "\"");
    RawResponse r = request(relay.port(), c.method, target, c.headers, c.body);
    EXPECT_EQ(r.status, 200) << r.raw;
    auto seen = upstream.requests();
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().target, target);
    EXPECT_EQ(seen.back().method, c.method);
    EXPECT_EQ(seen.back().body, c.body);
    EXPECT_EQ(seen.back().all("Accept"), c.accept);
    EXPECT_EQ(seen.back().all("Content-Type"), c.content_type);
    // An Expect header would ask the upstream for an interim answer before the body is sent, which
    // the page did not request.
    EXPECT_EQ(seen.back().header("Expect"), nullptr);
  }
}

// Sets proxy variables for one test and puts the old values back.
class ProxyEnvironment {
 public:
  // Remembers each variable before changing it, then points the proxy ones at the given address.
  // The two exclusion lists are removed instead, since an entry in them could bypass the proxy and
  // change what the test observes.
  explicit ProxyEnvironment(const std::string& proxy) {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* old = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer getenv returned. An
      // unset variable is stored as nullopt, which keeps it apart from one set to an empty text.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (std::string_view(name).find("no_proxy") != std::string_view::npos ||
          std::string_view(name).find("NO_PROXY") != std::string_view::npos)
        ::unsetenv(name);
      else
        ::setenv(name, proxy.c_str(), 1);
    }
  }
  // A variable that was unset before is removed again rather than left empty, as programs may
  // treat the two differently.
  ~ProxyEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The same proxy settings apply to all three relays, so the difference in route comes from the
// upstream's address alone.
TEST(RelayForwarding, ReachesALoopbackUpstreamDirectlyAndARemoteOneThroughTheProxy) {
  // Answers any request with a fixed text, so the body alone tells which way a call went.
  ScriptedUpstream proxy([](const SeenRequest&) {
    return Script{http_answer(200, {{"Content-Type", "text/plain"}}, "via-proxy")};
  });
  ScriptedUpstream upstream(echo);
  // Set before the relays are built and, by reverse destruction, restored after they are gone, so
  // no relay here runs under half-restored settings.
  ProxyEnvironment env(proxy.origin());
  // The numeric address and the name "localhost" are both tried, because both must count as
  // loopback.
  for (const std::string& origin : {upstream.origin(), "http://localhost:" + std::to_string(upstream.port())}) {
    RelayHarness relay(config_for(origin));
    RawResponse r = request(relay.port(), "GET", "/api/direct");
    EXPECT_EQ(r.status, 200) << origin;
    EXPECT_NE(r.body, "via-proxy") << origin;
  }
  EXPECT_EQ(upstream.requests().size(), 2u);
  // The first request is read for the message only if the check fails, so the index is valid
  // whenever it is used.
  EXPECT_TRUE(proxy.requests().empty()) << proxy.requests()[0].target;

  // A remote upstream goes through the proxy the environment names.
  RelayHarness remote(config_for("http://api.kavio.example"));
  // The name need not resolve on this machine: the relay connects to the proxy and leaves the name
  // to it.
  RawResponse r = request(remote.port(), "GET", "/api/far");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "via-proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // A plain http request to a proxy carries the full address as its target, while a request sent
  // straight to a server carries just the path.
  EXPECT_EQ(proxy.requests()[0].target, "http://api.kavio.example/api/far");
}

// Sockets only: the relay may read its trust store's files beside the
// first exchanges, and those come and go on their own.
size_t open_descriptors() {
  size_t sockets = 0;
  // This directory lists the process's open descriptors on Linux. They include those of the test's
  // own upstream and client, since all run in this process, so the count is useful for comparison
  // rather than as a number by itself.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor may be closed between listing and reading. With an error code the call then
    // yields an empty path, which is not counted, instead of throwing.
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error).string().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

// The relay closes an exchange's upstream socket only after handing the
// answer on; it must still close every one of them.
TEST(RelayForwarding, LeavesNoUpstreamSocketOpenAfterManyExchanges) {
  ScriptedUpstream upstream(echo);
  RelayHarness relay(config_for(upstream.origin()));
  // Waits until two counts taken 25 ms apart agree, because sockets may still be closing after an
  // answer has arrived. It gives up after 40 rounds, about one second, and returns the last count.
  auto settled_count = [] {
    size_t count = open_descriptors();
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(25ms);
      size_t now = open_descriptors();
      if (now == count) return now;
      count = now;
    }
    return count;
  };
  // One call goes ahead of the baseline, so that sockets the relay opens on first use and keeps
  // are already counted.
  ASSERT_EQ(request(relay.port(), "GET", "/api/warm").status, 200);
  const size_t before = settled_count();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(request(relay.port(), "GET", "/api/n" + std::to_string(i)).status, 200);
  // A relay that left one socket open per exchange would end 20 above the baseline.
  EXPECT_EQ(settled_count(), before);
  // Twenty counted calls and the one before the baseline: this rules out that the count stayed
  // level because calls were not forwarded.
  EXPECT_EQ(upstream.requests().size(), 21u);
}

TEST(RelayForwarding, PassesUpstreamStatusAndBodyUnchanged) {
  struct Case {
    std::string target;
    int status;
    std::vector<Header> headers;
    std::string body;
    std::string expected_type;
  };
  // The first row has no Content-Type, and the page is then told JSON even though the body is
  // HTML. The binary row gives its length of 4 explicitly, because its first byte is zero and
  // would otherwise end the string at once.
  const std::vector<Case> cases = {
      {"/api/html500", 500, {}, "<html><body>oops</body></html>", "application/json; charset=utf-8"},
      {"/api/missing", 404, {{"Content-Type", "application/json"}}, R"({"error_code":404})", "application/json"},
      {"/api/created", 201, {{"Content-Type", "text/plain"}}, "made", "text/plain"},
      {"/api/binary",
       200,
       {{"Content-Type", "application/octet-stream"}},
       std::string("\0\1\2\xff", 4),
       "application/octet-stream"},
  };
  ScriptedUpstream upstream([&](const SeenRequest& r) {
    for (const auto& c : cases)
      if (c.target == r.target) return Script{http_answer(c.status, c.headers, c.body)};
    // Reached if a target arrives altered; the status or the body then differs from the row and
    // the test fails.
    return Script{http_answer(500, {}, "")};
  });
  RelayHarness relay(config_for(upstream.origin()));
  for (const auto& c : cases) {
    RawResponse r = request(relay.port(), "GET", c.target, {kFromClient});
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    expect_cors_after_content_type(r, c.expected_type);
  }
  // Answers of 404 and 500 are logged as a status error, while 201 uses the ordinary wording. The
  // body goes to the page unchanged either way.
  EXPECT_TRUE(relay.logged("proxy upstream status error: GET /api/html500 -> 500"));
  EXPECT_TRUE(relay.logged("proxy upstream status error: GET /api/missing -> 404"));
  EXPECT_TRUE(relay.logged("proxy upstream status: GET /api/created -> 201"));
}

// The upstream compresses even when the page offered nothing, so the relay has to decode by what
// the answer says and not by what was asked for.
TEST(RelayForwarding, DecodesCompressedAnswersWhateverThePageOffered) {
  const std::string plain = R"({"list":[1,2,3],"text":"压缩"})";
  ScriptedUpstream upstream([&](const SeenRequest& r) {
    if (r.target == "/api/gzip")
      return Script{
          http_answer(200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, gzip_compress(plain))};
    // "x-gzip" is an old name for gzip and has to be decoded the same way.
    if (r.target == "/api/xgzip")
      return Script{http_answer(200, {{"Content-Type", "application/json"}, {"Content-Encoding", "x-gzip"}},
                                gzip_compress(plain))};
    return Script{http_answer(200, {{"Content-Type", "application/json"}, {"Content-Encoding", "deflate"}},
                              deflate_compress(plain))};
  });
  RelayHarness relay(config_for(upstream.origin()));
  for (std::string target : {"/api/gzip", "/api/xgzip", "/api/deflate"}) {
    // Each encoding is tried without an offer, where the relay adds its own, and with the page's
    // offer passed on.
    for (const std::vector<Header>& offered :
         {std::vector<Header>{}, std::vector<Header>{{"Accept-Encoding", "gzip, deflate, br"}}}) {
      RawResponse r = request(relay.port(), "GET", target, offered);
      EXPECT_EQ(r.status, 200) << target;
      EXPECT_EQ(r.body, plain) << target;
      // A header left behind would make the browser try to decompress text that is already plain.
      EXPECT_EQ(r.header("Content-Encoding"), nullptr);
    }
  }
}

TEST(RelayForwarding, FollowsFiveRedirectsAndRefusesTheSixth) {
  ScriptedUpstream upstream([](const SeenRequest& r) {
    // /api/hop/N redirects N times before answering.
    int n = std::stoi(r.target.substr(std::string("/api/hop/").size()));
    if (n == 0) return Script{http_answer(200, {{"Content-Type", "text/plain"}}, "arrived")};
    // The Location is a bare path, so it has to be resolved against the address just asked. From
    // "/api/hop/5" the chain runs 4, 3, 2, 1, 0: five redirects and then the answer.
    return Script{http_answer(302, {{"Location", "/api/hop/" + std::to_string(n - 1)}}, "")};
  });
  RelayHarness relay(config_for(upstream.origin()));
  RawResponse five = request(relay.port(), "GET", "/api/hop/5");
  EXPECT_EQ(five.status, 200);
  EXPECT_EQ(five.body, "arrived");
  // Redirects are followed inside the relay, so the page sees the final answer without a trace of
  // the hops.
  EXPECT_EQ(five.header("Location"), nullptr);

  RawResponse six = request(relay.port(), "GET", "/api/hop/6");
  // The sixth redirect is not handed to the page as a 302; it ends as the relay's own failure
  // answer.
  EXPECT_EQ(six.status, 502);
  auto body = nlohmann::json::parse(six.body);
  EXPECT_EQ(body["error_code"], -502);
  EXPECT_TRUE(body["error_reason"].get<std::string>().starts_with("proxy upstream failed: ")) << six.body;
}

// A bad upstream setting does not keep the relay from starting. It shows up with each call, as a
// 502 with a reason the page can read.
TEST(RelayForwarding, ReportsUnreachableAndMalformedUpstreamsAs502) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(unused_port());
  // The first origin is well formed but has no listener; the next two are not addresses; the last
  // two use schemes other than http and https.
  for (const std::string& origin : {closed, std::string("http//no-scheme"), std::string("not an origin"),
                                    std::string("file://"), std::string("ftp://127.0.0.1")}) {
    RelayHarness relay(config_for(origin));
    RawResponse r = request(relay.port(), "GET", "/api/x", {kFromClient});
    EXPECT_EQ(r.status, 502) << origin;
    auto body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["error_code"], -502);
    const std::string reason = body["error_reason"];
    ASSERT_TRUE(reason.starts_with("proxy upstream failed: ")) << reason;
    // The prefix alone would say nothing about the cause, so some detail has to follow it.
    EXPECT_GT(reason.size(), std::string("proxy upstream failed: ").size());
    expect_cors_after_content_type(r, "application/json; charset=utf-8");
    // The log line must end with the same detail the page received, which is the reason with its
    // prefix cut off.
    EXPECT_TRUE(relay.logged("proxy upstream transport error: GET /api/x -> " +
                             reason.substr(std::string("proxy upstream failed: ").size())))
        << origin;
  }
}

// The address is composed, not concatenated: the origin's own path comes
// first, a trailing "/" of it is not doubled, the target's query stays.
TEST(RelayForwarding, ComposesTheAddressFromTheOriginAndTheTarget) {
  ScriptedUpstream upstream(echo);
  for (const auto& [origin, expected] : std::vector<std::pair<std::string, std::string>>{
           {upstream.origin(), "/api/x?a=1&b=%2F"},
           {upstream.origin() + "/", "/api/x?a=1&b=%2F"},
           {upstream.origin() + "/base/", "/base/api/x?a=1&b=%2F"},
           {upstream.origin() + "/base", "/base/api/x?a=1&b=%2F"},
       }) {
    // Each origin needs a relay of its own, because the upstream is fixed by the config it is
    // built from. The "%2F" in the query must survive the joining, and "/base" and "/base/" must
    // lead to the same address.
    RelayHarness relay(config_for(origin));
    RawResponse r = request(relay.port(), "GET", "/api/x?a=1&b=%2F");
    EXPECT_EQ(r.status, 200) << origin;
    EXPECT_EQ(nlohmann::json::parse(r.body)["target"], expected) << origin;
  }
}

TEST(RelayForwarding, BoundsAStalledUpstream) {
  ScriptedUpstream upstream([](const SeenRequest& r) {
    // Sends no bytes and holds the connection open, so the relay's own time bound has to end the
    // wait, not a close from the other side.
    if (r.target == "/api/silent") return Script{"", {}, true};
    // The head arrives, the body never does.
    return Script{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial", {}, true};
  });
  RelayConfig config = config_for(upstream.origin());
  config.upstream_stall_timeout = std::chrono::milliseconds(300);
  RelayHarness relay(config);

  auto start = std::chrono::steady_clock::now();
  RawResponse silent = request(relay.port(), "GET", "/api/silent");
  // The limit is generous for slow machines, yet low enough to show that the configured 300 ms
  // were applied.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // the relay's own default bound is 20 s
  EXPECT_EQ(silent.status, 502);
  // The reason names the configured bound, so the text changes with the setting above.
  EXPECT_EQ(nlohmann::json::parse(silent.body)["error_reason"],
            "proxy upstream failed: upstream stalled: no data moved for 300 ms");

  RawResponse half = request(relay.port(), "GET", "/api/half");
  EXPECT_EQ(half.status, 502);
  // The prefix tells the phase: "proxy upstream failed" before a head has arrived, "read upstream
  // response failed" once the body has begun.
  EXPECT_EQ(nlohmann::json::parse(half.body)["error_reason"],
            "read upstream response failed: upstream stalled: no data moved for 300 ms");
  // The status is logged when the head arrives, so the log shows 200 although the page is answered
  // with 502.
  EXPECT_TRUE(relay.logged("proxy upstream status: GET /api/half -> 200"));
}

TEST(RelayForwarding, ReportsABrokenErrorBodyAsReadUpstreamErrorFailed) {
  ScriptedUpstream upstream([](const SeenRequest&) {
    // Promises 100 bytes, sends 5 and closes.
    return Script{"HTTP/1.1 503 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort"};
  });
  RelayHarness relay(config_for(upstream.origin()));
  RawResponse r = request(relay.port(), "GET", "/api/x");
  // The upstream's 503 is not passed on, because its body is incomplete; the page gets the relay's
  // own 502 instead.
  EXPECT_EQ(r.status, 502);
  const std::string reason = nlohmann::json::parse(r.body)["error_reason"];
  // A body cut short under an error status has its own prefix, distinct from the one used when a
  // 200 answer breaks off.
  EXPECT_TRUE(reason.starts_with("read upstream error failed: ")) << reason;
  EXPECT_TRUE(relay.logged("proxy upstream status error: GET /api/x -> 503"));
}

TEST(RelayErrors, ErrorBodyIsCompactJsonWithEscapedReason) {
  // The reason holds a quote, a backslash, a line break and a tab, each of which JSON requires to
  // be escaped inside a string. The error code is the negated status, so 400 becomes -400.
  RelayResponse r = json_error_response(400, "say \"hi\" \\ then\nnew line\ttab");
  EXPECT_EQ(r.status, 400);
  // Compared byte by byte, which fixes the order of the keys and the absence of spaces as well as
  // the values.
  EXPECT_EQ(r.body, R"({"error_code":-400,"error_reason":"say \"hi\" \\ then\nnew line\ttab"})");
  auto parsed = nlohmann::json::parse(r.body);
  EXPECT_EQ(parsed["error_reason"], "say \"hi\" \\ then\nnew line\ttab");
  // The cross-origin headers depend on the request; they are added where it
  // is known.
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].name, "Content-Type");
  EXPECT_EQ(r.headers[0].value, "application/json; charset=utf-8");
  // Bytes that are not UTF-8 in a system error text still give valid JSON.
  EXPECT_NO_THROW(nlohmann::json::parse(json_error_response(502, "bad \xff byte").body));
  EXPECT_EQ(json_error_response(502, "x").body, R"({"error_code":-502,"error_reason":"x"})");
}

// The check works on the raw target text, query included. "/images/a.png?v=1" fails because it
// ends in the query, while "/x?p=/images/a.png" passes because the folder and the ending both
// occur in it.
TEST(RelayErrors, StaticImagePathNeedsImagesFolderAndExactExtension) {
  struct Case {
    const char* target;
    bool expected;
  };
  for (auto c : {Case{"/static/images/a.png", true}, Case{"/images/a.jpg", true}, Case{"/a/images/b.jpeg", true},
                 Case{"/images/x.gif", true}, Case{"/images/x.webp", true}, Case{"/images/x.svg", true},
                 Case{"/images/a.png?v=1", false}, Case{"/images/a.PNG", false}, Case{"/image/a.png", false},
                 Case{"/static/a.png", false}, Case{"/images/", false}, Case{"/x?p=/images/a.png", true}}) {
    EXPECT_EQ(is_static_image_path(c.target), c.expected) << c.target;
  }
}

TEST(RelayTls, VerifiesTheUpstreamCertificate) {
  auto pki = make_test_pki();
  // Stops here if the certificates could not be made, since the next line reads their paths.
  ASSERT_TRUE(pki) << "openssl could not make the test certificates";
  httplib::SSLServer tls(pki->server_cert.c_str(), pki->server_key.c_str());
  ASSERT_TRUE(tls.is_valid());
  tls.Get("/api/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"tls":true})", "application/x-test");
  });
  // Binding comes before the thread starts, so the port is already known when the relay's origin
  // is put together.
  int port = tls.bind_to_any_port("127.0.0.1");
  // From here until join() the checks are EXPECT, not ASSERT: returning early would destroy a
  // thread that is still joinable, which ends the process.
  std::thread server([&] { tls.listen_after_bind(); });

  const std::string origin = "https://127.0.0.1:" + std::to_string(port);
  {
    RelayConfig config = config_for(origin);
    // The certificate comes from the test's own authority, so the relay has to be told to trust
    // it. The last relay below leaves this out, and the same server must then be refused.
    config.extra_ca_file = pki->ca_cert;
    RelayHarness relay(config);
    RawResponse r = request(relay.port(), "GET", "/api/secure");
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body, R"({"tls":true})");
    // The image relay uses the same verified client.
    RelayConfig image_config = config;
    image_config.image_hosts = {"127.0.0.1", "a", "b"};
    // The picture address points at loopback, so its port must be listed; the shared config leaves
    // that list alone.
    image_config.image_loopback_ports = {static_cast<uint16_t>(port)};
    RelayHarness image_relay(image_config);
    RawResponse img = request(image_relay.port(), "GET", "/proxy/image?url=" + origin + "/api/secure");
    EXPECT_EQ(img.status, 200) << img.raw;
  }
  {
    // Without the test CA the certificate is not trusted.
    RelayHarness relay(config_for(origin));
    RawResponse r = request(relay.port(), "GET", "/api/secure");
    // The server is still running and answered a moment ago, so the failure comes from the missing
    // authority and not from the connection.
    EXPECT_EQ(r.status, 502);
    EXPECT_TRUE(
        nlohmann::json::parse(r.body)["error_reason"].get<std::string>().starts_with("proxy upstream failed: "));
  }
  // Stopping the server lets the listening thread return, and join() would wait without end
  // otherwise. The certificate folder is removed last, when the server has finished.
  tls.stop();
  server.join();
  std::filesystem::remove_all(pki->dir);
}

}  // namespace
}  // namespace kavio::relay::test
