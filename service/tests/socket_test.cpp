// Through a real socket: the HTTP layer, the request log, pictures, QR
// images, web pages, uploads and the executable's options.
#include "http_server.h"
#include "images.h"
#include "service_process.h"
#include "test_support.h"
#include "uploads.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

namespace kavio::service::test {
namespace {

using nlohmann::json;

class Socket : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    log_ = dir_ / "requests.jsonl";
    server_ = std::make_unique<HttpServer>(*service_, log_.string());
    port_ = server_->bind(0);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    for (int i = 0; i < 100 && !client_->Get("/m/download"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void TearDown() override {
    server_->stop();
    if (thread_.joinable()) thread_.join();
    ServiceTest::TearDown();
  }
  std::string form(const json& params) {
    std::string out;
    for (auto& [k, v] : params.items()) {
      if (!out.empty()) out += "&";
      out += url_encode(k) + "=" + url_encode(v.is_string() ? v.get<std::string>() : v.dump());
    }
    return out;
  }

  std::filesystem::path log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(Socket, FormAndJsonFamiliesAndTheRequestLog) {
  httplib::Headers headers = {{"Country", "4"}};
  auto res = client_->Post("/api/devices/active", headers, form(with_sid("", {{"code", "kavio"}})),
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  auto body = json::parse(res->body);
  ASSERT_EQ(body["error_code"], 0);
  std::string sid = body["sid"];
  auto menu = client_->Post("/wxcx/categories/menu_v2", headers, json({{"sid", sid}, {"code", "kavio"}}).dump(),
                            "application/json");
  ASSERT_TRUE(menu);
  EXPECT_EQ(json::parse(menu->body)["menus"].size(), 3u);
  auto get = client_->Get("/api/home/exam_menu_v6?sid=" + sid);
  EXPECT_EQ(json::parse(get->body)["error_code"], 0);

  std::ifstream in(log_);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  ASSERT_GE(lines.size(), 3u);
  const json* active = nullptr;
  for (const auto& l : lines)
    if (l["path"] == "/api/devices/active") active = &l;
  ASSERT_TRUE(active);
  EXPECT_EQ((*active)["method"], "POST");
  EXPECT_EQ((*active)["body"]["code"], "kavio");
  EXPECT_EQ((*active)["headers"]["Country"], "4");
  EXPECT_EQ((*active)["headers"]["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_TRUE((*active)["time"].is_string());
  bool saw_query = false;
  for (const auto& l : lines)
    saw_query = saw_query || (l["path"] == "/api/home/exam_menu_v6" && l["query"]["sid"] == sid);
  EXPECT_TRUE(saw_query);
}

TEST_F(Socket, GarbageHugeAndUnknownRequestsGetEnvelopes) {
  struct Case {
    std::string path, body, type;
    int status;
  } cases[] = {
      {"/wxcx/categories/menu_v2", "{not json", "application/json", 200},
      {"/wxcx/categories/menu_v2", "[1,2]", "application/json", 200},
      {"/api/users/update", std::string("\xff\xfe%zz=%%&&=", 10), "application/x-www-form-urlencoded", 200},
      {"/api/devices/active", std::string(kMaxBodyBytes + 10, 'a'), "application/x-www-form-urlencoded", 413},
      {"/api/no/such", "", "application/x-www-form-urlencoded", 404},
      {"/nothing/here", "", "text/plain", 404},
  };
  for (const auto& c : cases) {
    auto res = client_->Post(c.path, c.body, c.type);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    auto body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.path << " " << res->body.substr(0, 100);
    EXPECT_NE(body["error_code"], 0) << c.path;
    EXPECT_FALSE(body["error_reason"].get<std::string>().empty()) << c.path;
  }
}

TEST_F(Socket, PagesHaveTitlesAndThePhoneConfirmsTheCode) {
  for (const char* path : {"/m/agreement/service", "/m/agreement/privacy_policies", "/touch/complaint_suggestions",
                           "/m/products/detail?product_id=1", "/m/download"}) {
    auto res = client_->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_NE(res->body.find("<title>"), std::string::npos) << path;
  }
  EXPECT_EQ(client_->Get("/m/products/detail?product_id=99")->status, 404);
  // the key points of a question, read before answering it
  json question = store_->row(
      "SELECT id, chapter_point_content FROM questions WHERE chapter_id > 0 AND position = 1 ORDER BY id LIMIT 1");
  auto points = client_->Get("/m/chapter_points/detail?chapter_question_id=" + std::to_string(int_of(question, "id")));
  ASSERT_TRUE(points);
  EXPECT_EQ(points->status, 200);
  EXPECT_NE(points->body.find("<title>考点详情</title>"), std::string::npos);
  EXPECT_NE(points->body.find(text_of(question, "chapter_point_content")), std::string::npos);
  for (const char* id : {"987654321", "", "12a", "99999999999"})
    EXPECT_EQ(client_->Get(std::string("/m/chapter_points/detail?chapter_question_id=") + id)->status, 404) << id;
  auto fb =
      client_->Post("/touch/complaint_suggestions", "content=%E5%A5%BD&sid=x", "application/x-www-form-urlencoded");
  EXPECT_EQ(fb->status, 200);
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM feedback"), "n"), 1);

  std::string guest = activate();
  auto code = api("home_uni/scan_login_qrcode", with_sid(guest, {{"type", 4}}));
  std::string token = code["scan_key"];
  auto svg = client_->Get("/qr/" + token + ".svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_EQ(svg->body.rfind("<svg", 0), 0u);
  EXPECT_EQ(client_->Get("/qr/" + std::string(32, 'b') + ".svg")->status, 404);

  auto scan = client_->Get("/m/qr_login?token=" + token);
  EXPECT_EQ(scan->status, 200);
  EXPECT_EQ(api("home_uni/scan_login_result", with_sid(guest, {{"scan_key", token}}))["status"], "scanned");
  auto confirm = client_->Post("/m/qr_login/confirm", "token=" + token + "&phone=13800000001",
                               "application/x-www-form-urlencoded");
  EXPECT_EQ(confirm->status, 200);
  auto done = api("home_uni/scan_login_result", with_sid(guest, {{"scan_key", token}}));
  EXPECT_EQ(done["status"], "confirmed");
  EXPECT_EQ(client_->Post("/m/qr_login/confirm", "token=" + token, "application/x-www-form-urlencoded")->status, 410);
}

TEST_F(Socket, UploadsAreCheckedAndStoredUnderGeneratedNames) {
  std::string sid = sign_in();
  std::string png = make_png(8, 8, 0xff0000, 0x00ff00);
  httplib::MultipartFormDataItems good = {{"file", png, "../../etc/passwd.png", "image/png"}, {"sid", sid, "", ""}};
  auto res = client_->Post("/api/uploads/image", good);
  ASSERT_TRUE(res);
  auto body = json::parse(res->body);
  ASSERT_EQ(body["error_code"], 0) << res->body;
  std::string url = body["url"];
  EXPECT_EQ(url.rfind("/uploads/images/", 0), 0u);
  EXPECT_EQ(url.find("passwd"), std::string::npos);
  auto fetched = client_->Get(url);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->body, png);
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/png");

  httplib::MultipartFormDataItems script = {{"file", "<script>1</script>", "a.png", "image/png"}, {"sid", sid, "", ""}};
  EXPECT_EQ(json::parse(client_->Post("/api/uploads/image", script)->body)["error_code"], 1);
  httplib::MultipartFormDataItems big = {
      {"file", "\x89PNG\r\n\x1a\n" + std::string(kMaxUploadBytes, 'x'), "b.png", "image/png"}, {"sid", sid, "", ""}};
  EXPECT_EQ(json::parse(client_->Post("/api/uploads/image", big)->body)["error_code"], 1);
  EXPECT_EQ(client_->Get("/uploads/images/..%2Fdb.sqlite")->status, 404);
}

TEST_F(Socket, ConcurrentRequestsAreServed) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port_);
      for (int i = 0; i < 15; ++i) {
        auto act =
            c.Post("/api/devices/active", form(with_sid("", {}, t * 16 + i)), "application/x-www-form-urlencoded");
        if (!act) continue;
        auto body = json::parse(act->body, nullptr, false);
        if (!body.is_object() || body["error_code"] != 0) continue;
        auto menu = c.Post("/api/home/exam_menu_v6", form({{"sid", body["sid"]}}), "application/x-www-form-urlencoded");
        if (menu && json::parse(menu->body, nullptr, false).value("error_code", -1) == 0) ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 60);
  EXPECT_EQ(int_of(store_->row("SELECT COUNT(*) AS n FROM sessions"), "n"), 60);
}

int run(const std::string& args) {
  int rc = std::system((std::string(KAVIO_SERVICE_BINARY) + " " + args + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(Socket, SampleMediaPlayAndSeek) {
  auto audio = client_->Get("/media/question-audio.wav");
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->status, 200);
  EXPECT_EQ(audio->get_header_value("Content-Type"), "audio/wav");
  ASSERT_GT(audio->body.size(), 44u);
  EXPECT_EQ(audio->body.substr(0, 4), "RIFF");
  EXPECT_EQ(audio->body.substr(8, 8), "WAVEfmt ");
  // 2 s of 8 kHz 8-bit mono after the 44-byte header
  EXPECT_EQ(audio->body.size(), 44u + 16000u);

  auto video = client_->Get("/media/question-video.webm");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->get_header_value("Content-Type"), "video/webm");
  ASSERT_GT(video->body.size(), 1000u);
  EXPECT_EQ(video->body.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4));  // EBML
  // players ask for ranges when they seek
  auto part = client_->Get("/media/question-video.webm", {{"Range", "bytes=100-199"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, video->body.substr(100, 100));

  std::ifstream log(log_);
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("/media/question-audio.wav"), std::string::npos);
}

TEST(Executable, RefusesBadOptionsAndUnusableDataFolders) {
  auto dir = make_temp_dir();
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(run("--help"), 0);
  EXPECT_EQ(run("--bogus"), 2);
  EXPECT_EQ(run("--port"), 2);
  EXPECT_EQ(run("--port 70000"), 2);
  EXPECT_EQ(run("--port abc"), 2);
  EXPECT_EQ(run("--plain --data " + (dir / "file").string()), 1);
  EXPECT_EQ(run("--plain --data " + (dir / "file" / "sub").string()), 1);
  std::filesystem::remove_all(dir);
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 asks the kernel for a free one; 0 back means none could be had.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  return bound ? ntohs(addr.sin_port) : 0;
}

// A process killed without warning keeps what it had committed (WAL).
TEST(Executable, KilledServiceKeepsCommittedProgress) {
  auto dir = make_temp_dir();
  int port = free_port();
  const std::vector<std::string> args = {"--plain", "--auto-confirm", "--port", std::to_string(port),
                                         "--data",  dir.string()};
  std::string seen;
  auto first = std::make_unique<ServiceProcess>(KAVIO_SERVICE_BINARY, args);
  ASSERT_TRUE(first->wait_listening(kServiceStartBound, seen)) << seen;
  httplib::Client c("127.0.0.1", port);
  auto post = [&](const std::string& path, const std::string& body) {
    auto r = c.Post(path, body, "application/x-www-form-urlencoded");
    return r ? json::parse(r->body, nullptr, false) : json();
  };
  std::string dno = test_device_number();
  std::string guest = post("/api/devices/active", "dno=" + dno)["sid"];
  std::string token = post("/api/home_uni/scan_login_qrcode", "type=4&dno=" + dno + "&sid=" + guest)["scan_key"];
  post("/api/home_uni/scan_login_result", "scan_key=" + token + "&sid=" + guest);
  std::string sid = post("/api/home_uni/scan_login_result", "scan_key=" + token + "&sid=" + guest)["sid"];
  ASSERT_FALSE(sid.empty());
  EXPECT_EQ(post("/api/users/update", "nickname=%E6%96%B0%E5%90%8D&sid=" + sid)["error_code"], 0);
  first->kill_now();

  ServiceProcess second(KAVIO_SERVICE_BINARY, args);
  ASSERT_TRUE(second.wait_listening(kServiceStartBound, seen)) << seen;
  httplib::Client again("127.0.0.1", port);
  auto detail = again.Post("/api/users/detail", "sid=" + sid, "application/x-www-form-urlencoded");
  ASSERT_TRUE(detail);
  EXPECT_EQ(json::parse(detail->body)["user_info"]["nickname"], "新名");
  second.kill_now();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kavio::service::test
