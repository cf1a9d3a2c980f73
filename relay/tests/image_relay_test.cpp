// The image relay's edge cases as one table, against real local hosts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace kavio::relay::test {
namespace {

// The length is passed because the literal holds four NUL bytes: built from the bare pointer, the
// string would end after "RIFF", 4 bytes instead of 16. Comparing bodies with it also shows that
// the relay passes NULs through unchanged.
const std::string kWebp = std::string("RIFF\0\0\0\0WEBPVP8 ", 16);

// One row of the table. A row with status 200 is checked against content_type, any other row
// against reason. target and reason go through fill() first; upstream_target is compared as
// written, so a placeholder there would not be replaced.
struct ImageCase {
  std::string name;
  std::string target;  // "{P}" is the image host's port, "{Q}" the other host's
  int status;
  std::string reason;           // for error answers; "*" prefix-only match with the rest
  std::string content_type;     // for 200 answers
  std::string upstream_target;  // what the image host must have been asked ("" = not asked)
};

std::string fill(std::string s, int p, int q) {
  for (auto [key, value] : {std::pair{std::string("{P}"), p}, std::pair{std::string("{Q}"), q}}) {
    size_t at;
    while ((at = s.find(key)) != std::string::npos) s.replace(at, key.size(), std::to_string(value));
  }
  return s;
}

TEST(ImageRelay, HandlesEveryEdgeCase) {
  // The handler refers to images inside images' own initializer. That works because port() is read
  // only when a request arrives, after the object has been constructed.
  ScriptedUpstream images([&](const SeenRequest& r) {
    if (r.target == "/304") return Script{http_answer(304, {}, "")};
    if (r.target == "/204") return Script{http_answer(204, {}, "")};
    if (r.target == "/404") return Script{http_answer(404, {{"Content-Type", "text/html"}}, "<h1>no</h1>")};
    if (r.target == "/500") return Script{http_answer(500, {}, "")};
    // Sent without a Content-Type, so the image/jpeg expected for this row has to be supplied by
    // the relay.
    if (r.target == "/bare") return Script{http_answer(200, {}, "jpeg-bytes")};
    // localhost is not on this allow-list: a redirect there is refused; the
    // other allowed name is followed.
    if (r.target == "/away")
      return Script{
          http_answer(302, {{"Location", "http://localhost:" + std::to_string(images.port()) + "/elsewhere.png"}}, "")};
    if (r.target == "/along")
      return Script{http_answer(
          301, {{"Location", "http://img2.kavio.localhost:" + std::to_string(images.port()) + "/elsewhere.png"}}, "")};
    if (r.target == "/elsewhere.png")
      return Script{http_answer(200, {{"Content-Type", "image/png"}}, "other-host-png")};
    // Promises 50 bytes, sends the 5 of "short" and closes. The status line says 200, yet the
    // relay must answer 502, so it cannot pass the status on before the body is complete.
    if (r.target == "/truncated")
      return Script{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\nshort"};
    // Any path not named above gets the WebP picture, so a new row that expects success can use a
    // path of its own without a change here. The check of upstream_target then tells such rows
    // apart.
    return Script{http_answer(200, {{"Content-Type", "image/webp"}}, kWebp)};
  });
  // Fills {Q}. The row that uses it expects 403; an attempted connection that failed would give
  // 502, as ReportsAServiceThatDoesNotAnswerAs502 shows. So the port is refused by rule, not found
  // closed.
  const int dead = unused_port();
  RelayConfig config;
  config.upstream = "http://127.0.0.1:1";
  config.image_hosts = {"127.0.0.1", "img.kavio.localhost", "img2.kavio.localhost"};
  config.image_loopback_ports = {static_cast<uint16_t>(images.port())};
  RelayHarness relay(config);

  // Also the answer when there is a query but no usable address in it: the empty text fails the
  // scheme check. The "缺少 url 参数" answer is for a target with no question mark at all.
  const std::string bad_scheme = "url 参数必须是 http 或 https 协议";
  const std::vector<ImageCase> cases = {
      // Query forms.
      {"no question mark", "/proxy/image", 400, "缺少 url 参数", "", ""},
      {"empty query", "/proxy/image?", 400, bad_scheme, "", ""},
      {"empty url", "/proxy/image?url=", 400, bad_scheme, "", ""},
      {"raw address as query, not decoded", "/proxy/image?http://127.0.0.1:{P}/a%20b.webp", 200, "", "image/webp",
       "/a%20b.webp"},
      {"first url= part wins", "/proxy/image?w=1&url=http%3A%2F%2F127.0.0.1%3A{P}%2Ffirst.webp&url=http://evil/", 200,
       "", "image/webp", "/first.webp"},
      {"URL= is not url=", "/proxy/image?URL=http://127.0.0.1:{P}/x.webp", 400, bad_scheme, "", ""},
      {"longer route name", "/proxy/imagery?url=http://127.0.0.1:{P}/long.webp", 200, "", "image/webp", "/long.webp"},
      // Decoding.
      {"encoded Chinese", "/proxy/image?url=http%3A%2F%2F127.0.0.1%3A{P}%2F%E5%9B%BE%E7%89%87.png", 200, "",
       "image/webp", "/%E5%9B%BE%E7%89%87.png"},
      {"percent without hex stays", "/proxy/image?url=http%3A%2F%2F127.0.0.1%3A{P}%2F100%zz.png", 200, "", "image/webp",
       "/100%zz.png"},
      {"plus stays plus", "/proxy/image?url=http://127.0.0.1:{P}/a+b.png", 200, "", "image/webp", "/a+b.png"},
      // Scheme.
      {"capital scheme", "/proxy/image?url=HTTP://127.0.0.1:{P}/x.png", 400, bad_scheme, "", ""},
      {"ftp", "/proxy/image?url=ftp://127.0.0.1/x.png", 400, bad_scheme, "", ""},
      {"protocol-relative", "/proxy/image?url=//127.0.0.1/x.png", 400, bad_scheme, "", ""},
      // Parsing.
      {"broken IPv6", "/proxy/image?url=http://[::1/x.png", 400, "无效的 URL: invalid IPv6 address", "", ""},
      {"bad port", "/proxy/image?url=http://127.0.0.1:99999/x.png", 400, "无效的 URL: invalid port number", "", ""},
      {"empty host", "/proxy/image?url=http:///", 400, "无效的 URL: empty host", "", ""},
      {"space in host", "/proxy/image?url=http://img%20x/a.png", 400, "无效的 URL: invalid domain character", "", ""},
      // A NUL in an international name must not cut the name short.
      {"NUL after a full-width name", "/proxy/image?url=http://%EF%BD%89mg.kavio.localhost%2500:{P}/nul.png", 400,
       "无效的 URL: invalid domain character", "", ""},
      // Allow-list on the parsed host.
      {"other host", "/proxy/image?url=http://evil.example/x.png", 403, "不允许代理此域名", "", ""},
      {"allowed name as a prefix", "/proxy/image?url=http://127.0.0.1.evil.example/x.png", 403, "不允许代理此域名", "",
       ""},
      {"backslash before at", "/proxy/image?url=http://evil\\@127.0.0.1:{P}/x.png", 403, "不允许代理此域名", "", ""},
      {"allowed name as user info", "/proxy/image?url=http://127.0.0.1@evil.example/x.png", 403, "不允许代理此域名", "",
       ""},
      {"user info before an allowed host", "/proxy/image?url=http://someone@127.0.0.1:{P}/u.png", 200, "", "image/webp",
       "/u.png"},
      {"capital host lower-cased", "/proxy/image?url=http://IMG.KAVIO.LOCALHOST:{P}/caps.png", 200, "", "image/webp",
       "/caps.png"},
      {"hexadecimal IPv4", "/proxy/image?url=http://0x7f.1:{P}/hex.png", 200, "", "image/webp", "/hex.png"},
      {"trailing dot is another name", "/proxy/image?url=http://img.kavio.localhost.:{P}/dot.png", 403,
       "不允许代理此域名", "", ""},
      {"full-width letters map to the allowed name", "/proxy/image?url=http://%EF%BD%89mg.kavio.localhost:{P}/fw.png",
       200, "", "image/webp", "/fw.png"},
      {"the service's port", "/proxy/image?url=http://127.0.0.1:{P}/port.png", 200, "", "image/webp", "/port.png"},
      {"another port of this machine", "/proxy/image?url=http://127.0.0.1:{Q}/dead.png", 403, "不允许代理此域名", "",
       ""},
      // Answers of the image host.
      {"no content type", "/proxy/image?url=http://127.0.0.1:{P}/bare", 200, "", "image/jpeg", "/bare"},
      {"304", "/proxy/image?url=http://127.0.0.1:{P}/304", 502, "上游返回错误: 304", "", "/304"},
      {"204", "/proxy/image?url=http://127.0.0.1:{P}/204", 502, "上游返回错误: 204", "", "/204"},
      {"404", "/proxy/image?url=http://127.0.0.1:{P}/404", 502, "上游返回 HTTP 404", "", "/404"},
      {"500", "/proxy/image?url=http://127.0.0.1:{P}/500", 502, "上游返回 HTTP 500", "", "/500"},
      {"redirect to another allowed host is followed", "/proxy/image?url=http://127.0.0.1:{P}/along", 200, "",
       "image/png", "/elsewhere.png"},
      {"redirect to a host off the list is not", "/proxy/image?url=http://127.0.0.1:{P}/away", 502,
       "请求图片失败: refused redirect to http://localhost:{P}/elsewhere.png: 不允许代理此域名", "", "/away"},
      {"truncated body", "/proxy/image?url=http://127.0.0.1:{P}/truncated", 502, "*读取图片数据失败: ", "",
       "/truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The image host's record grows over the whole table, so each row is judged by the difference
    // from this count. It has to be taken before the row's request is sent.
    size_t asked_before = images.requests().size();
    const std::string target = fill(c.target, images.port(), dead);
    // The page's headers go along with every row for two reasons: Origin must come back in
    // Access-Control-Allow-Origin, on errors too, and Cookie and Referer must not turn up at the
    // image host.
    RawResponse r =
        request(relay.port(), "GET", target,
                {{"Cookie", "page=secret"}, {"Referer", "shell://localhost/"}, {"Origin", "shell://localhost"}});
    EXPECT_EQ(r.status, c.status) << r.raw;
    // ASSERT rather than EXPECT, since the next line dereferences the pointer. A failure here ends
    // the whole test, not just this row.
    ASSERT_NE(r.header("Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin")->value, "shell://localhost");
    if (c.status == 200) {
      EXPECT_EQ(r.header("Content-Type")->value, c.content_type);
      // The expected body follows from the content type: image/png is sent only by /elsewhere.png,
      // image/jpeg stands for /bare, and the remaining rows get kWebp. A new 200 row with another
      // body needs a branch here.
      EXPECT_EQ(r.body, c.content_type == "image/png"    ? "other-host-png"
                        : c.content_type == "image/jpeg" ? "jpeg-bytes"
                                                         : kWebp);
    } else {
      auto body = nlohmann::json::parse(r.body);
      // The code in the JSON is the HTTP status negated, so a 403 carries -403.
      EXPECT_EQ(body["error_code"], -c.status);
      const std::string reason = body["error_reason"];
      if (c.reason.starts_with("*")) {
        EXPECT_TRUE(reason.starts_with(c.reason.substr(1))) << reason;
        // The prefix without its "*" has c.reason.size() - 1 bytes. Being strictly longer means
        // that some detail must follow the prefix, whose exact wording is left open.
        EXPECT_GT(reason.size(), c.reason.size() - 1);
      } else {
        // The reason is filled in as well, because the refused redirect quotes the address with
        // the image host's port.
        EXPECT_EQ(reason, fill(c.reason, images.port(), dead));
      }
    }
    auto asked = images.requests();
    if (c.upstream_target.empty()) {
      // A row without upstream_target must leave the count unchanged: the relay has to turn the
      // address down before it contacts the host, not after.
      EXPECT_EQ(asked.size(), asked_before);
    } else {
      // A followed redirect asks twice.
      if (c.name.starts_with("redirect") && c.status == 200) ++asked_before;
      // ASSERT keeps back() from being called on an empty list. For /along the host sees two
      // requests, /along and /elsewhere.png, and the second is the one compared below. The
      // allowance for it goes by the row's name, so a new row that follows a redirect needs a name
      // starting with "redirect".
      ASSERT_EQ(asked.size(), asked_before + 1);
      // Compared as sent on the wire. The encoded Chinese path was decoded from the url= value and
      // must be escaped again here, while "/100%zz.png" must keep its lone percent sign.
      EXPECT_EQ(asked.back().target, c.upstream_target);
      EXPECT_EQ(asked.back().method, "GET");
      // Nothing of the page's request goes to the image host.
      EXPECT_EQ(asked.back().header("Cookie"), nullptr);
      EXPECT_EQ(asked.back().header("Referer"), nullptr);
    }
  }
}

// With the default build's allow-list (127.0.0.1, localhost, ...) the image
// relay must not become a reader of every local service: this machine is
// fetched only at the service's own port, redirects included, and never at
// the relay's own address.
TEST(ImageRelay, ReachesThisMachineOnlyAtTheServicePort) {
  ScriptedUpstream secret([](const SeenRequest&) {
    return Script{http_answer(200, {{"Content-Type", "text/plain"}}, "private-data")};
  });
  // Breaks a circle: the relay's configuration needs the service's port, while the service's
  // redirect needs the relay's. The handler holds a reference to this variable, which is set once
  // the relay exists and before the first request.
  int relay_port = 0;
  ScriptedUpstream service([&](const SeenRequest& r) {
    if (r.target == "/to-secret")
      return Script{
          // localhost is on this test's allow-list, so only the port can be the ground for
          // refusing this redirect.
          http_answer(302, {{"Location", "http://localhost:" + std::to_string(secret.port()) + "/x.png"}}, "")};
    if (r.target == "/to-relay")
      return Script{http_answer(302, {{"Location", "http://127.0.0.1:" + std::to_string(relay_port) + "/api/x"}}, "")};
    return Script{http_answer(200, {{"Content-Type", "image/png"}}, "png")};
  });
  RelayConfig config;
  config.upstream = service.origin();
  config.image_hosts = {"127.0.0.1", "localhost", "img.kavio.localhost"};
  config.image_loopback_ports = {static_cast<uint16_t>(service.port())};
  RelayHarness relay(config);
  relay_port = relay.port();

  struct Case {
    std::string name, url;
    int status;
    std::string reason;  // prefix
  };
  const std::string s = std::to_string(secret.port()), p = std::to_string(service.port()),
                    own = std::to_string(relay.port());
  // The same refusal shows up in two ways. An address the page asks for directly gives 403 with
  // the bare reason; one reached through a redirect gives 502, with the refused address in front
  // of that reason. An address without a port counts as port 80, which is not the service's.
  const std::vector<Case> cases = {
      {"the service's port", "http://127.0.0.1:" + p + "/a.png", 200, ""},
      {"localhost at the service's port", "http://localhost:" + p + "/a.png", 200, ""},
      {"another port", "http://127.0.0.1:" + s + "/a.png", 403, "不允许代理此域名"},
      {"localhost at another port", "http://localhost:" + s + "/a.png", 403, "不允许代理此域名"},
      {"a localhost sub-domain at another port", "http://img.kavio.localhost:" + s + "/a.png", 403, "不允许代理此域名"},
      {"no port: 80 of this machine", "http://localhost/a.png", 403, "不允许代理此域名"},
      {"the relay itself", "http://127.0.0.1:" + own + "/api/x", 403, "不允许代理此域名"},
      {"redirect to another port", "http://127.0.0.1:" + p + "/to-secret", 502,
       "请求图片失败: refused redirect to http://localhost:" + s + "/x.png: 不允许代理此域名"},
      {"redirect to the relay itself", "http://127.0.0.1:" + p + "/to-relay", 502,
       "请求图片失败: refused redirect to http://127.0.0.1:" + own + "/api/x: 不允许代理此域名"},

  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    RawResponse r = request(relay.port(), "GET", "/proxy/image?url=" + c.url);
    // Asking the relay for itself used to wait out the 20 s stall bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.status, c.status) << r.raw;
    if (c.status == 200) {
      EXPECT_EQ(r.body, "png");
    } else {
      // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
      // throw. The raw body then stands in as the reason, so the failure message shows what really
      // came back.
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      const std::string reason = body.is_object() ? body.value("error_reason", "") : r.body;
      EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
    }
  }
  EXPECT_TRUE(secret.requests().empty()) << "a private service was asked";
  // A listed host refused for its port is logged together with that port, which tells this case
  // apart from a name that is not on the list.
  EXPECT_TRUE(relay.logged("域名不在白名单: 127.0.0.1:" + s));
  // Every request the relay saw came from this test, none from itself.
  for (const auto& line : relay.log_lines()) EXPECT_FALSE(line.starts_with("proxy request: GET /api/x")) << line;
}

// Every hop of a picture is held to the allow-list, and every address
// connected to the ranges: a name on the list that resolves to a private,
// link-local or unique-local address is refused before any packet goes
// there (the test resolver points such names at addresses that must never
// be contacted). Answers are bounded.
TEST(ImageRelay, HoldsEveryHopAndEveryAddressToTheRules) {
  ScriptedUpstream secret([](const SeenRequest&) {
    return Script{http_answer(200, {{"Content-Type", "image/png"}}, "private-data")};
  });
  // One byte over the limit: 20 * 1024 * 1024 + 1 = 20971521. Dropping the first byte with
  // substr(1) gives the 20971520 of /just-fits, so the two paths test both sides of the boundary.
  const std::string big(20 * 1024 * 1024 + 1, 'x');
  const std::string s = std::to_string(secret.port());
  ScriptedUpstream images([&](const SeenRequest& r) {
    auto to = [](const std::string& where) { return Script{http_answer(302, {{"Location", where}}, "")}; };
    if (r.target == "/off-list") return to("http://evil.example/x.png");
    if (r.target == "/private") return to("http://private.kavio.test/x.png");
    if (r.target == "/metadata") return to("http://meta.kavio.test/latest/meta-data/");
    if (r.target == "/loopback-name") return to("http://loop.kavio.test:" + s + "/x.png");
    if (r.target == "/scheme") return to("file:///etc/passwd");
    if (r.target.starts_with("/chain/")) {
      // substr(7) cuts off "/chain/", leaving the number of redirects still to come. /chain/5
      // passes through 4, 3, 2 and 1 to 0, which is five redirects and then the picture; /chain/6
      // needs a sixth. The Location is a bare path, so the relay must resolve it against the
      // current address.
      const int left = std::stoi(r.target.substr(7));
      return left == 0 ? Script{http_answer(200, {{"Content-Type", "image/png"}}, "end")}
                       : to("/chain/" + std::to_string(left - 1));
    }
    // Declares 21 MiB (22020096 bytes) but sends four, so the size answer can come only from the
    // declared length, not from counting what arrived.
    if (r.target == "/declared-huge")
      return Script{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 22020096\r\n\r\nxxxx"};
    // No Content-Length: the body ends when the connection closes, so the relay has to count bytes
    // as they come in.
    if (r.target == "/endless")
      return Script{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + big};
    if (r.target == "/just-fits") return Script{http_answer(200, {{"Content-Type", "image/png"}}, big.substr(1))};
    return Script{http_answer(200, {{"Content-Type", "image/png"}}, "png")};
  });
  RelayConfig config;
  config.upstream = images.origin();
  // The .test names are listed on purpose. Were one missing, the relay would refuse it by name and
  // the address check would go untested. Each name also needs an override below for the exact port
  // its row uses, such as 80 or the other server's port.
  config.image_hosts = {"127.0.0.1",     "private.kavio.test", "meta.kavio.test",
                        "v6.kavio.test", "mapped.kavio.test",  "loop.kavio.test"};
  config.image_loopback_ports = {static_cast<uint16_t>(images.port())};
  // None of these addresses is ever contacted: the check comes first.
  config.resolve_overrides = {"private.kavio.test:80:10.255.255.1", "meta.kavio.test:80:169.254.169.254",
                              "v6.kavio.test:80:[fd00::1]", "mapped.kavio.test:80:[::ffff:192.168.0.1]",
                              "loop.kavio.test:" + s + ":127.0.0.1"};
  RelayHarness relay(config);
  const std::string p = std::to_string(images.port());
  const std::string refused = "请求图片失败: refused ";

  struct Case {
    std::string name, url;
    int status;
    std::string reason;  // for errors
  };
  const std::vector<Case> cases = {
      {"a plain picture", "http://127.0.0.1:" + p + "/a.png", 200, ""},
      {"to a host off the list", "http://127.0.0.1:" + p + "/off-list", 502,
       refused + "redirect to http://evil.example/x.png: 不允许代理此域名"},
      {"to a name that resolves to a private address", "http://127.0.0.1:" + p + "/private", 502,
       refused + "private.kavio.test:80: a private or local address (10.255.255.1)"},
      {"to the cloud metadata address", "http://127.0.0.1:" + p + "/metadata", 502,
       refused + "meta.kavio.test:80: a private or local address (169.254.169.254)"},
      {"to a name that resolves to this machine", "http://127.0.0.1:" + p + "/loopback-name", 502,
       refused + "loop.kavio.test:" + s + ": a port of this machine other than the service's"},
      {"to another scheme", "http://127.0.0.1:" + p + "/scheme", 502,
       refused + "redirect to file:///etc/passwd: url 参数必须是 http 或 https 协议"},
      {"first hop resolving to unique-local", "http://v6.kavio.test/a.png", 502,
       refused + "v6.kavio.test:80: a private or local address (fd00::1)"},
      {"first hop resolving to a mapped private address", "http://mapped.kavio.test/a.png", 502,
       refused + "mapped.kavio.test:80: a private or local address (::ffff:192.168.0.1)"},
      {"five redirects", "http://127.0.0.1:" + p + "/chain/5", 200, ""},
      {"six redirects", "http://127.0.0.1:" + p + "/chain/6", 502, "请求图片失败: Maximum (5) redirects followed"},
      {"declared larger than 20 MiB", "http://127.0.0.1:" + p + "/declared-huge", 502, "图片超过 20 MiB"},
      {"larger than 20 MiB without a length", "http://127.0.0.1:" + p + "/endless", 502, "图片超过 20 MiB"},
      {"exactly 20 MiB", "http://127.0.0.1:" + p + "/just-fits", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponse r = request(relay.port(), "GET", "/proxy/image?url=" + c.url);
    // Only the first 300 bytes are printed, as a failing row could otherwise put a 20 MiB picture
    // into the test output.
    EXPECT_EQ(r.status, c.status) << r.raw.substr(0, 300);
    if (c.status != 200) {
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      // (Not the whole body: an oversized picture let through would be 20 MiB.)
      EXPECT_EQ(body.is_object() ? body.value("error_reason", "") : r.body.substr(0, 100), c.reason);
    }
  }
  EXPECT_TRUE(secret.requests().empty()) << "a private service was asked";
}

TEST(ImageRelay, ReachesNoLoopbackPortWhenTheServiceIsElsewhere) {
  ScriptedUpstream images([](const SeenRequest&) { return Script{http_answer(200, {}, "jpeg")}; });
  RelayConfig config;
  config.upstream = "https://api.example";
  config.image_hosts = {"127.0.0.1", "localhost", "img.example"};
  RelayHarness relay(config);
  RawResponse r =
      request(relay.port(), "GET", "/proxy/image?url=http://127.0.0.1:" + std::to_string(images.port()) + "/a.png");
  EXPECT_EQ(r.status, 403);
  EXPECT_TRUE(images.requests().empty());
}

TEST(ImageRelay, ReportsAServiceThatDoesNotAnswerAs502) {
  RelayConfig config;
  config.upstream = "http://127.0.0.1:1";
  config.image_hosts = {"127.0.0.1", "localhost", "img.example"};
  const int dead = unused_port();
  // The port is listed so that the address passes the rules and a connection is really tried.
  // Without this line the answer would be 403 and the failed fetch would go untested.
  config.image_loopback_ports = {static_cast<uint16_t>(dead)};
  RelayHarness relay(config);
  RawResponse r = request(relay.port(), "GET", "/proxy/image?url=http://127.0.0.1:" + std::to_string(dead) + "/a.png");
  EXPECT_EQ(r.status, 502);
  const std::string reason = nlohmann::json::parse(r.body)["error_reason"];
  EXPECT_TRUE(reason.starts_with("请求图片失败: ")) << reason;
  // The reason must go beyond the fixed prefix, so that the cause of the failed fetch reaches the
  // caller. Both sizes are in bytes, so the Chinese text does not upset the comparison.
  EXPECT_GT(reason.size(), std::string("请求图片失败: ").size());
}

TEST(ImageRelay, WritesItsDiagnosticLines) {
  ScriptedUpstream images([](const SeenRequest& r) {
    if (r.target == "/missing.png") return Script{http_answer(404, {}, "")};
    return Script{http_answer(200, {{"Content-Type", "image/png"}}, "12345")};
  });
  RelayConfig config;
  config.upstream = "http://127.0.0.1:1";
  config.image_hosts = {"127.0.0.1", "a.example", "b.example"};
  config.image_loopback_ports = {static_cast<uint16_t>(images.port())};
  RelayHarness relay(config);
  const std::string p = std::to_string(images.port());
  // Sent percent-encoded to show the two forms in the log: the first line keeps the target as
  // received, the later ones show the decoded address, with %E5%9B%BE as 图.
  request(relay.port(), "GET", "/proxy/image?url=http%3A%2F%2F127.0.0.1%3A" + p + "%2F%E5%9B%BE.png");
  request(relay.port(), "GET", "/proxy/image?url=http://127.0.0.1:" + p + "/missing.png");
  // The mixed case matters: the address is logged as written, while the refusal names the parsed
  // host in lower case, evil.example.
  request(relay.port(), "GET", "/proxy/image?url=http://Evil.Example/x.png");
  const std::vector<std::string> expected = {
      "proxy request: GET /proxy/image?url=http%3A%2F%2F127.0.0.1%3A" + p + "%2F%E5%9B%BE.png",
      "代理第三方图片: http://127.0.0.1:" + p + "/图.png",
      "图片代理成功: http://127.0.0.1:" + p + "/图.png (5 bytes)",
      "proxy request: GET /proxy/image?url=http://127.0.0.1:" + p + "/missing.png",
      "代理第三方图片: http://127.0.0.1:" + p + "/missing.png",
      "图片代理失败: HTTP 404",
      "proxy request: GET /proxy/image?url=http://Evil.Example/x.png",
      "代理第三方图片: http://Evil.Example/x.png",
      "域名不在白名单: evil.example",
  };
  // Compares the whole log, so order and number count as well: three lines for each of the three
  // requests. Any line added to the relay's log on this path, or while it starts, has to be added
  // to the list.
  EXPECT_EQ(relay.log_lines(), expected);
}

// Decoding is a single pass. In "%%41" the first percent has no two hex digits after it and stays,
// then %41 gives A; "%2541" becomes "%41" and is not decoded again. Broken UTF-8 is replaced per
// sequence: E4 B8 is the start of a valid character and counts once, whereas C0 AF gives two marks
// and ED A0 80 three, as none of those bytes can begin or continue one there. The literal before
// "b" is split because b is a hex digit and would be read into the \xBD escape.
TEST(PercentDecode, DecodesBytesAndKeepsWhatIsNotAnEscape) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {"plain", "plain"},
           {"a%20b", "a b"},
           {"%E4%B8%AD%E6%96%87", "中文"},
           {"%e4%b8%ad", "中"},
           {"a+b", "a+b"},
           {"100%", "100%"},
           {"%zz", "%zz"},
           {"%4", "%4"},
           {"%%41", "%A"},
           {"%2541", "%41"},
           {"中%41", "中A"},
           // Not UTF-8 after decoding: replaced, one U+FFFD per broken sequence.
           {"%FF", "\xEF\xBF\xBD"},
           {"a%E4%B8b",
            "a\xEF\xBF\xBD"
            "b"},
           {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
           {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
       }) {
    EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kavio::relay::test
