// Shared fixture: a seeded service in a temporary data folder, called
// in-process.
#pragma once

#include "api.h"
#include "seed.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace kavio::service::test {

// A throw-away key for tests; the build's key never appears in tests.
inline constexpr const char* kTestKey = "t3stk3y8";

std::filesystem::path make_temp_dir();
// The query of an address (app:// or http) as a parameter record, values
// percent-decoded, as the client passes it on to the service.
nlohmann::json query_of(const std::string& url);
// A well-formed device number from a fixed seed text.
std::string test_device_number(int n = 0);

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void configure(ServiceConfig&) {}

  nlohmann::json call(Family family, const std::string& endpoint, nlohmann::json params = nlohmann::json::object(),
                      const std::string& method = "POST");
  nlohmann::json api(const std::string& endpoint, nlohmann::json params = nlohmann::json::object()) {
    return call(Family::Api, endpoint, std::move(params));
  }
  nlohmann::json wxcx(const std::string& endpoint, nlohmann::json params = nlohmann::json::object()) {
    return call(Family::Wxcx, endpoint, std::move(params));
  }
  // The device's guest session.
  std::string activate(int device = 0);
  // Signs a fresh device in through the QR flow, confirmed by a phone.
  std::string sign_in(const std::string& phone = "13800000001");
  // The common payload the app API receives, with a session id.
  nlohmann::json with_sid(const std::string& sid, nlohmann::json params = nlohmann::json::object(), int device = 0);

  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::int64_t now_ = 1'800'000'000;
};

}  // namespace kavio::service::test
