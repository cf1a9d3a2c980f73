#include "test_support.h"

#include "device.h"
#include "session_flow.h"

#include <cctype>
#include <random>

namespace kavio::service::test {

std::filesystem::path make_temp_dir() {
  std::random_device rd;
  auto dir =
      std::filesystem::temp_directory_path() / ("kavio-service-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

nlohmann::json query_of(const std::string& url) {
  nlohmann::json out = nlohmann::json::object();
  std::size_t mark = url.find('?');
  if (mark == std::string::npos) return out;
  std::string q = url.substr(mark + 1);
  auto decode = [](const std::string& s) {
    std::string text;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        text += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += s[i] == '+' ? ' ' : s[i];
      }
    }
    return text;
  };
  std::size_t at = 0;
  while (at <= q.size()) {
    std::size_t end = q.find('&', at);
    if (end == std::string::npos) end = q.size();
    std::string pair = q.substr(at, end - at);
    std::size_t eq = pair.find('=');
    if (eq != std::string::npos) out[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return out;
}

std::string test_device_number(int n) {
  std::string seed = "0123456789abcdef0123456789abcde" + std::string(1, "0123456789abcdef"[n % 16]);
  return device_number_for_seed(seed);
}

void ServiceTest::SetUp() {
  dir_ = make_temp_dir();
  store_ = std::make_unique<Store>((dir_ / "db.sqlite").string());
  seed_if_needed(*store_, dir_.string(), false);
  ServiceConfig config;
  config.data_dir = dir_.string();
  config.response_key = kTestKey;
  config.origin = "http://127.0.0.1:8720";
  configure(config);
  service_ = std::make_unique<Service>(*store_, config);
  service_->set_clock([this] { return now_; });
  register_all_endpoints(*service_);
}

void ServiceTest::TearDown() {
  service_.reset();
  store_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

nlohmann::json ServiceTest::call(Family family, const std::string& endpoint, nlohmann::json params,
                                 const std::string& method) {
  ApiRequest req;
  req.family = family;
  req.endpoint = endpoint;
  req.method = method;
  req.params = std::move(params);
  return service_->call(req);
}

nlohmann::json ServiceTest::with_sid(const std::string& sid, nlohmann::json params, int device) {
  params["code"] = "kavio";
  params["pf"] = "windows";
  params["dno"] = test_device_number(device);
  if (!sid.empty()) params["sid"] = sid;
  return params;
}

std::string ServiceTest::activate(int device) {
  auto out = api("devices/active", with_sid("", {}, device));
  EXPECT_EQ(out["error_code"], 0) << out.dump();
  return out.value("sid", "");
}

std::string ServiceTest::sign_in(const std::string& phone) {
  std::string guest = activate();
  auto qr = api("home_uni/scan_login_qrcode", with_sid(guest, {{"type", 4}}));
  std::string token = qr.value("scan_key", "");
  EXPECT_EQ(qr_scan(*service_, token), QrStep::Done);
  EXPECT_EQ(qr_confirm(*service_, token, phone), QrStep::Done);
  auto result = api("home_uni/scan_login_result", with_sid(guest, {{"scan_key", token}, {"type", 4}}));
  EXPECT_EQ(result["error_code"], 0) << result.dump();
  return result.value("sid", "");
}

}  // namespace kavio::service::test
