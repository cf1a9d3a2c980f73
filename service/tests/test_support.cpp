#include "test_support.h"

#include "device.h"
#include "session_flow.h"

#include <random>

namespace kavio::service::test {

std::filesystem::path make_temp_dir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("kavio-service-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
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
