// Who the relay answers: the Host it is asked under, the Origin of the page
// that asks, the form of the target; and what its diagnostic lines keep.
#include <gtest/gtest.h>

#include <cstdlib>

#include "admission.h"
#include "loopback.h"
#include "test_support.h"

namespace kavio::relay::test {
namespace {

// Sends calls over real sockets to a relay whose upstream is scripted, and judges each one twice:
// by the answer the caller gets and by what the upstream was asked. A refusal therefore passes
// only when nothing was forwarded. The remaining tests mostly call helpers directly, for composing
// upstream addresses, reading allowed origins, redacting log text and classifying addresses. One
// test joins both halves: it sends marked session ids along several routes and then searches the
// relay's collected log lines for them.
Script echo_target(const SeenRequest& r) { return {http_answer(200, {{"Content-Type", "text/plain"}}, r.target)}; }

std::string with_port(std::string s, int port) {
  for (size_t at; (at = s.find("{P}")) != std::string::npos;) s.replace(at, 3, std::to_string(port));
  return s;
}

// The status tells which check refused: 421 for a Host that is not the relay's own, 400 for a
// missing or doubled Host or a target that is no path, 403 for an Origin that is not admitted. A
// wrong Host still gives 421 when the Origin is the client's.
TEST(RelayAdmission, ServesTheClientAndRefusesWhatItCannotTellApart) {
  // The upstream comes first because its origin goes into the config. Locals are destroyed in
  // reverse order, so the relay is gone before the upstream it calls.
  ScriptedUpstream upstream(echo_target);
  RelayConfig config;
  config.upstream = upstream.origin();
  config.allowed_origins = {"http://127.0.0.1:5173"};
  RelayHarness relay(config);

  // A row that names no Host relies on request() to send a fitting one, since an empty Host is
  // expected to end in 400.
  struct Case {
    std::string name, method, target;
    std::vector<Header> headers;  // "{P}" in a value is the relay's port
    int status;
    std::string upstream_target;  // what the upstream was asked; "" = nothing
    std::string allow_origin;     // Access-Control-Allow-Origin; "" = none
  };
  // This origin is not in allowed_origins above, yet rows with it are admitted, so the relay has
  // to know it without configuration.
  const std::string client = "shell://localhost";
  // Origins are compared whole: a longer name that starts with the client's origin, or the allowed
  // address on port 5174 instead of 5173, gets 403. Accepted targets reach the upstream as
  // written, "%2F" and double slashes included, except that a fragment is cut:
  // "/api/x?a=1#@evil.example/" arrives as "/api/x?a=1".
  const std::vector<Case> cases = {
      // Host: only the relay's own address and port.
      {"the client", "GET", "/api/x", {{"Origin", client}}, 200, "/api/x", client},
      {"localhost", "GET", "/api/x", {{"Host", "localhost:{P}"}, {"Origin", client}}, 200, "/api/x", client},
      {"host letter case", "GET", "/api/x", {{"Host", "LocalHost:{P}"}}, 200, "/api/x", ""},
      {"rebound name", "GET", "/api/x", {{"Host", "evil.example:{P}"}}, 421, "", ""},
      {"rebound name, client origin",
       "GET",
       "/api/x",
       {{"Host", "evil.example:27777"}, {"Origin", client}},
       421,
       "",
       ""},
      {"no port", "GET", "/api/x", {{"Host", "127.0.0.1"}}, 421, "", ""},
      {"another port", "GET", "/api/x", {{"Host", "127.0.0.1:1{P}"}}, 421, "", ""},
      {"name before the address", "GET", "/api/x", {{"Host", "evil.127.0.0.1:{P}"}}, 421, "", ""},
      {"missing Host", "GET", "/api/x", {{"Host", ""}}, 400, "", ""},
      {"two Hosts", "GET", "/api/x", {{"Host", "127.0.0.1:{P}"}, {"Host", "evil.example"}}, 400, "", ""},
      // Origin: the client's, one named at start, or none.
      {"allowed origin",
       "POST",
       "/api/x",
       {{"Origin", "http://127.0.0.1:5173"}},
       200,
       "/api/x",
       "http://127.0.0.1:5173"},
      {"no origin (a picture, a program)", "GET", "/api/x", {}, 200, "/api/x", ""},
      {"foreign origin", "GET", "/api/x", {{"Origin", "https://evil.example"}}, 403, "", ""},
      {"foreign origin posting", "POST", "/wxcx/x", {{"Origin", "https://evil.example"}}, 403, "", ""},
      {"opaque origin", "GET", "/api/x", {{"Origin", "null"}}, 403, "", ""},
      {"client origin as a prefix", "GET", "/api/x", {{"Origin", "shell://localhost.evil.example"}}, 403, "", ""},
      {"allowed origin on another port", "GET", "/api/x", {{"Origin", "http://127.0.0.1:5174"}}, 403, "", ""},
      {"two origins", "GET", "/api/x", {{"Origin", client}, {"Origin", "https://evil.example"}}, 403, "", ""},
      // Pre-flights alike.
      {"pre-flight of the client", "OPTIONS", "/api/x", {{"Origin", client}}, 204, "", client},
      {"pre-flight of a foreign page", "OPTIONS", "/api/x", {{"Origin", "https://evil.example"}}, 403, "", ""},
      {"pre-flight without origin", "OPTIONS", "/api/x", {}, 204, "", ""},
      {"pre-flight under a rebound name",
       "OPTIONS",
       "/api/x",
       {{"Host", "evil.example:{P}"}, {"Origin", client}},
       421,
       "",
       ""},
      // Targets: paths only, composed onto the upstream's own host.
      {"user info form", "GET", "@127.0.0.2:8080/x?/images/a.png", {}, 400, "", ""},
      {"absolute form", "GET", "http://evil.example/api/x", {}, 400, "", ""},
      {"asterisk", "OPTIONS", "*", {{"Origin", client}}, 400, "", ""},
      {"encoded slash first", "GET", "%2F%2Fevil.example/images/a.png", {}, 400, "", ""},
      {"two slashes stay a path", "GET", "//evil.example/images/a.png", {}, 200, "//evil.example/images/a.png", ""},
      {"at sign in the path", "GET", "/api/x@evil.example/", {}, 200, "/api/x@evil.example/", ""},
      {"encoded slashes in the path", "GET", "/api/%2F%2Fevil.example/x", {}, 200, "/api/%2F%2Fevil.example/x", ""},
      {"fragment", "GET", "/api/x?a=1#@evil.example/", {}, 200, "/api/x?a=1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Header> headers;
    for (const auto& h : c.headers) headers.push_back({h.name, with_port(h.value, relay.port())});
    // One upstream serves the whole table and its list of requests keeps growing, so each row is
    // judged by the difference.
    const size_t asked_before = upstream.requests().size();
    RawResponse r = request(relay.port(), c.method, c.target, headers);
    EXPECT_EQ(r.status, c.status) << r.raw;
    const auto asked = upstream.requests();
    if (c.upstream_target.empty()) {
      // The streamed text is evaluated only when the check fails. By then the list has grown, so
      // back() has an element to return.
      EXPECT_EQ(asked.size(), asked_before) << "forwarded: " << asked.back().target;
    } else {
      // This must stop the test on failure, because the next lines read the last request and would
      // otherwise look at an older row's, or at an empty list.
      ASSERT_EQ(asked.size(), asked_before + 1);
      EXPECT_EQ(asked.back().target, c.upstream_target);
      // The upstream is asked under its own name, whatever the page said.
      ASSERT_NE(asked.back().header("Host"), nullptr);
      EXPECT_EQ(asked.back().header("Host")->value, "127.0.0.1:" + std::to_string(upstream.port()));
    }
    // Refusals carry no such header even when the Origin is the client's, as in the rows with a
    // rebound name, so a browser will not let the page read them.
    const Header* allow = r.header("Access-Control-Allow-Origin");
    if (c.allow_origin.empty()) {
      EXPECT_EQ(allow, nullptr) << r.raw;
    } else {
      ASSERT_NE(allow, nullptr) << r.raw;
      EXPECT_EQ(allow->value, c.allow_origin);
    }
    // Refusals and calls without an Origin need this header as well, since a cache could otherwise
    // hand one origin's answer to another.
    ASSERT_NE(r.header("Vary"), nullptr) << r.raw;
    EXPECT_EQ(r.header("Vary")->value, "Origin");
  }
}

TEST(RelayAdmission, ComposesUpstreamAddressesOnTheUpstreamOnly) {
  struct Case {
    std::string upstream, target;
    std::optional<std::string> address;
  };
  // Apart from one doubled slash at the seam ("/base/" plus "/api/x" gives "/base/api/x"), nothing
  // is normalised: "/a/../b", a backslash and a leading "//" stay as they came. No address at all
  // is the expected result for a bad origin or an empty target.
  for (const auto& c : std::vector<Case>{
           {"http://127.0.0.1:8720", "/api/x?a=1", "http://127.0.0.1:8720/api/x?a=1"},
           {"https://api.example", "//evil.example/x", "https://api.example//evil.example/x"},
           {"https://api.example", "/a/../b", "https://api.example/a/../b"},
           {"https://api.example/base/", "/api/x", "https://api.example/base/api/x"},
           {"https://api.example", "/x?y=http://evil/", "https://api.example/x?y=http://evil/"},
           {"https://api.example", "/x\\@evil.example/", "https://api.example/x\\@evil.example/"},
           {"https://api.example", "@evil.example/x", std::nullopt},
           {"https://api.example", "evil.example/x", std::nullopt},
           {"https://api.example", "", std::nullopt},
           {"not an origin", "/api/x", std::nullopt},
       }) {
    EXPECT_EQ(upstream_address(c.upstream, c.target), c.address) << c.upstream << " + " << c.target;
  }
}

TEST(RelayAdmission, ReadsAllowedOriginsFromTheEnvironmentOnce) {
  // The text splits at commas into four pieces, two of them empty and dropped. Spaces and the
  // closing slash go, and scheme and host are lower-cased, because browsers send an Origin in that
  // form and it has to match.
  EXPECT_EQ(parse_allowed_origins(" http://127.0.0.1:5173/ ,,HTTP://LocalHost:4000,"),
            (std::vector<std::string>{"http://127.0.0.1:5173", "http://localhost:4000"}));
  EXPECT_TRUE(parse_allowed_origins("").empty());
  ::setenv("KAVIO_RELAY_ALLOWED_ORIGINS", "http://127.0.0.1:9000", 1);
  // The variable is removed right after this call, so the check below shows that the config holds
  // its own copy. The removal also keeps the setting out of later tests, as the environment
  // belongs to the whole process.
  RelayConfig config = default_relay_config("http://127.0.0.1:8720");
  ::unsetenv("KAVIO_RELAY_ALLOWED_ORIGINS");
  EXPECT_EQ(config.allowed_origins, std::vector<std::string>{"http://127.0.0.1:9000"});
  EXPECT_TRUE(default_relay_config("http://127.0.0.1:8720").allowed_origins.empty());
}

// Parameter names are compared without regard to case and after percent-decoding, so "s%69d"
// counts as "sid". The name stays readable and its value becomes "***"; a name without "=" has
// nothing to hide and is left alone.
TEST(RelayDiagnostics, RedactsSessionsTokensAndKeys) {
  struct Case {
    std::string in, out;
  };
  // An address nested in a parameter is searched too. It is printed decoded when something in it
  // was hidden, and keeps its encoding otherwise, as the two img.example rows with "url=" show.
  for (const auto& c : std::vector<Case>{
           {"/api/x", "/api/x"},
           {"/api/x?sid=abc&page=2", "/api/x?sid=***&page=2"},
           {"/api/x?page=2&SID=abc&access_token=t&api_key=k&password=p&code=c",
            "/api/x?page=2&SID=***&access_token=***&api_key=***&password=***&code=***"},
           {"/api/x?s%69d=abc", "/api/x?s%69d=***"},
           {"/api/x?flag&sid", "/api/x?flag&sid"},
           {"/proxy/image?url=http%3A%2F%2Fimg.example%2Fa.png%3Ftoken%3Dabc",
            "/proxy/image?url=http://img.example/a.png?token=***"},
           {"/proxy/image?url=http%3A%2F%2Fimg.example%2Fa.png", "/proxy/image?url=http%3A%2F%2Fimg.example%2Fa.png"},
           {"/proxy/image?http://img.example/a.png?sid=abc", "/proxy/image?http://img.example/a.png?sid=***"},
           {"http://user:pw@img.example/a.png?Signature=s", "http://***@img.example/a.png?Signature=***"},
           {"/api/x?a=1#access_token=abc", "/api/x?a=1#***"},
           // Found by the request fuzzer: an address that does not parse as
           // one still has its query read.
           {"/proxy/image?url=http%3A%3F%2Fh%3N1%2Fa.png%3Fsid%3Dabc", "/proxy/image?url=http:?/h%3N1/a.png?sid=***"},
           {"/api/x?a?b?sid=abc", "/api/x?a?b?sid=***"},
       }) {
    EXPECT_EQ(redacted(c.in), c.out) << c.in;
  }
}

// Whatever route a call takes, its session id never reaches a diagnostic
// line: forwarded calls, refused ones, unrouted ones and pictures.
TEST(RelayDiagnostics, NoLineCarriesTheSessionId) {
  // The redirect puts a token into its Location, so the address the image relay follows is a
  // further place from which a secret could reach the log.
  ScriptedUpstream upstream([](const SeenRequest& r) {
    if (r.target.starts_with("/hop")) return Script{http_answer(302, {{"Location", "/a.png?token=SECRET4"}}, "")};
    return Script{http_answer(200, {{"Content-Type", "image/png"}}, "png")};
  });
  RelayConfig config;
  config.upstream = upstream.origin();
  config.image_hosts = {"127.0.0.1"};
  // The scripted upstream also plays the picture server. Being on loopback, it needs its port
  // listed here besides its host name above.
  config.image_loopback_ports = {static_cast<uint16_t>(upstream.port())};
  RelayHarness relay(config);
  const std::string p = std::to_string(upstream.port());
  EXPECT_EQ(request(relay.port(), "GET", "/api/user/info?app=1&sid=SECRET1").status, 200);
  EXPECT_EQ(request(relay.port(), "GET", "/nowhere?sid=SECRET2").status, 404);
  EXPECT_EQ(request(relay.port(), "GET", "/api/x?sid=SECRET3", {{"Origin", "https://evil.example"}}).status, 403);
  EXPECT_EQ(
      request(relay.port(), "GET", "/proxy/image?url=http%3A%2F%2F127.0.0.1%3A" + p + "%2Fhop%3Fsid%3DSECRET5").status,
      200);
  // Redaction concerns the log alone: the upstream must still receive the real session id.
  EXPECT_EQ(upstream.requests().front().target, "/api/user/info?app=1&sid=SECRET1");
  const auto lines = relay.log_lines();
  EXPECT_TRUE(relay.logged("proxy upstream status: GET /api/user/info?app=1&sid=*** -> 200"));
  EXPECT_TRUE(relay.logged("代理第三方图片: http://127.0.0.1:" + p + "/hop?sid=***"));
  // Without a minimum number of lines the loop below would pass on an empty log. The five secrets
  // share the prefix "SECRET", so one search finds any of them.
  ASSERT_GE(lines.size(), 8u);
  for (const auto& line : lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// Text that is not an address counts as local, so a caller that refuses local addresses also
// refuses what it cannot read.
TEST(ImageAddresses, TellsLocalAndPrivateAddressesFromPublicOnes) {
  for (const char* ip : {"127.0.0.1",
                         "127.255.0.9",
                         "0.0.0.0",
                         "10.1.2.3",
                         "100.64.0.1",
                         "100.127.255.255",
                         "169.254.169.254",
                         "172.16.0.1",
                         "172.31.255.255",
                         "192.168.1.1",
                         "192.0.0.8",
                         "198.18.0.1",
                         "224.0.0.1",
                         "255.255.255.255",
                         "::",
                         "::1",
                         "fe80::1",
                         "febf::1",
                         "fc00::1",
                         "fd12::3",
                         "fec0::1",
                         "ff02::1",
                         "::ffff:10.0.0.1",
                         "::ffff:127.0.0.1",
                         "::10.0.0.1",
                         "64:ff9b::a9fe:a9fe",
                         "2002:c0a8:0101::1",
                         "fe80::1%eth0",
                         "not an address",
                         ""})
    EXPECT_TRUE(is_local_or_private_address(ip)) << ip;
  for (const char* ip : {"8.8.8.8", "1.1.1.1", "100.63.255.255", "100.128.0.0", "172.15.255.255", "172.32.0.1",
                         "192.169.0.1", "169.253.0.1", "2606:4700::1111", "::ffff:8.8.8.8", "2002:0808:0808::1"})
    EXPECT_FALSE(is_local_or_private_address(ip)) << ip;
}

}  // namespace
}  // namespace kavio::relay::test
