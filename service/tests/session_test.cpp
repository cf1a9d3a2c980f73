#include "device.h"
#include "session_flow.h"
#include "test_support.h"

namespace kavio::service::test {
namespace {

using nlohmann::json;

class Sessions : public ServiceTest {
 protected:
  json qr(const std::string& sid) { return api("home_uni/scan_login_qrcode", with_sid(sid, {{"type", 4}})); }
  json result(const std::string& sid, const std::string& token) {
    return api("home_uni/scan_login_result", with_sid(sid, {{"scan_key", token}, {"type", 4}}));
  }
};

TEST_F(Sessions, DeviceActivationChecksTheDeviceNumber) {
  std::string good = test_device_number();
  std::string wrong_check = good;
  wrong_check[33] = wrong_check[33] == '0' ? '1' : '0';
  struct Case {
    json dno;
    int code;
    const char* reason;
  } cases[] = {
      {good, 0, ""},
      {good.substr(0, 32), 1, "设备号长度错误"},
      {wrong_check, 1, "设备号校验失败"},
      {std::string(34, 'z'), 1, "设备号格式错误"},
      {nullptr, 1, "缺少设备号"},
  };
  for (const auto& c : cases) {
    json params = {{"code", "kavio"}};
    if (!c.dno.is_null()) params["dno"] = c.dno;
    auto out = api("devices/active", params);
    EXPECT_EQ(out["error_code"], c.code) << c.dno;
    EXPECT_EQ(out["error_reason"], c.reason);
    if (c.code == 0) {
      std::string sid = out["sid"];
      EXPECT_FALSE(is_signed_in_sid(sid));
      EXPECT_EQ(out["device_sid"], sid);
    } else {
      EXPECT_FALSE(out.contains("sid"));
    }
  }
}

TEST_F(Sessions, ActivationKeepsTheDevicesLiveSession) {
  std::string sid = activate();
  auto again = api("devices/active", with_sid(sid));
  EXPECT_EQ(again["sid"], sid);
  auto other_device = api("devices/active", with_sid(sid, {}, 1));
  EXPECT_NE(other_device["sid"], sid);
}

TEST_F(Sessions, QrCodeMovesFromWaitingToScannedToSignedIn) {
  std::string guest = activate();
  auto code = qr(guest);
  ASSERT_EQ(code["error_code"], 0);
  std::string token = code["scan_key"];
  EXPECT_EQ(code["token"], token);
  EXPECT_EQ(code["qr_code_url"], "http://127.0.0.1:8720/qr/" + token + ".svg");
  EXPECT_EQ(qr_confirm_address(*service_, token), "http://127.0.0.1:8720/m/qr_login?token=" + token);

  EXPECT_EQ(result(guest, token)["status"], "waiting");
  EXPECT_EQ(qr_scan(*service_, token), QrStep::Done);
  auto scanned = result(guest, token);
  EXPECT_EQ(scanned["status"], "scanned");
  EXPECT_FALSE(scanned.contains("sid"));
  EXPECT_EQ(qr_confirm(*service_, token, kDemoPhone), QrStep::Done);
  auto done = result(guest, token);
  ASSERT_EQ(done["error_code"], 0);
  std::string sid = done["sid"];
  EXPECT_EQ(sid.rfind("10001s", 0), 0u);
  EXPECT_EQ(done["data"]["sid"], sid);
  // Asking again gives the same session, and the code cannot be reused.
  EXPECT_EQ(result(guest, token)["sid"], sid);
  EXPECT_EQ(qr_confirm(*service_, token, kDemoPhone), QrStep::AlreadyUsed);
  auto detail = api("users/detail", with_sid(sid));
  EXPECT_EQ(detail["user_info"]["uid"], 10001);
}

TEST_F(Sessions, QrCodesExpire) {
  std::string guest = activate();
  std::string token = qr(guest)["scan_key"];
  now_ += 179;
  EXPECT_EQ(result(guest, token)["status"], "waiting");
  now_ += 2;
  EXPECT_EQ(result(guest, token)["status"], "expired");
  EXPECT_EQ(qr_scan(*service_, token), QrStep::Expired);
  EXPECT_EQ(qr_confirm(*service_, token, kDemoPhone), QrStep::Expired);
  EXPECT_EQ(qr_scan(*service_, "not-a-token"), QrStep::Unknown);
  auto unknown = result(guest, std::string(32, 'a'));
  EXPECT_EQ(unknown["error_code"], 1);
  EXPECT_EQ(unknown["error_reason"], "二维码不存在，请重新获取");
  // A stale session id is not answered with a new guest id here: the
  // client would take any id in this answer for a successful sign-in.
  auto stale = result("gdeadbeef", token);
  EXPECT_EQ(stale["status"], "expired");
  EXPECT_FALSE(stale.contains("sid"));
}

TEST_F(Sessions, QrCodeNeedsTheDesktopTerminalType) {
  auto out = api("home_uni/scan_login_qrcode", with_sid(activate(), {{"type", 2}}));
  EXPECT_EQ(out["error_code"], 1);
}

TEST_F(Sessions, TwoAccountPhoneLeadsToTheAccountChoice) {
  std::string guest = activate();
  std::string token = qr(guest)["scan_key"];
  ASSERT_EQ(qr_confirm(*service_, token, kTwoAccountPhone), QrStep::Done);
  auto out = result(guest, token);
  EXPECT_EQ(out["error_code"], -99);
  std::string url = out["error_url"];
  const std::string prefix = "app://users/multiple_account_login?login_key=";
  ASSERT_EQ(url.rfind(prefix, 0), 0u);
  std::string key = url.substr(prefix.size());

  auto list = api("users/multiple_account_login", with_sid(guest, {{"login_key", key}}));
  ASSERT_EQ(list["error_code"], 0);
  ASSERT_EQ(list["users"].size(), 2u);
  EXPECT_EQ(list["users"][0]["uid"], "10002");
  EXPECT_EQ(list["users"][1]["uid"], "10003");
  EXPECT_EQ(list["users"][0]["avatar_small_url"], "http://127.0.0.1:8720/uploads/images/avatar-2.png");

  auto stranger = api("users/multiple_account_login", with_sid(guest, {{"login_key", key}, {"uid", "10001"}}));
  EXPECT_EQ(stranger["error_code"], 1);
  auto chosen = api("users/multiple_account_login", with_sid(guest, {{"login_key", key}, {"uid", "10003"}}));
  ASSERT_EQ(chosen["error_code"], 0);
  EXPECT_EQ(chosen["error_url"], "app://home");
  std::string sid = chosen["sid"];
  EXPECT_EQ(sid.rfind("10003s", 0), 0u);
  EXPECT_EQ(api("users/detail", with_sid(sid))["user_info"]["nickname"], "李工");
  // The choice is used up.
  auto again = api("users/multiple_account_login", with_sid(guest, {{"login_key", key}}));
  EXPECT_EQ(again["error_code"], -100);
  EXPECT_EQ(again["error_url"], "app://users/login");
}

TEST_F(Sessions, SignedOutAndExpiredSessions) {
  auto no_sid = api("users/detail", with_sid(""));
  EXPECT_EQ(no_sid["error_code"], -100);
  EXPECT_EQ(no_sid["error_url"], "app://users/login");
  EXPECT_EQ(api("users/detail", with_sid(activate()))["error_code"], -100);

  std::string sid = sign_in();
  now_ += 31LL * 24 * 3600;
  auto expired = api("users/detail", with_sid(sid));
  EXPECT_EQ(expired["error_code"], -200);
  ASSERT_TRUE(expired["sid"].is_string());
  EXPECT_FALSE(is_signed_in_sid(expired["sid"].get<std::string>()));
  // Guest-level lists still answer, without replacing the expired id ...
  auto home = api("home_uni/index", with_sid(sid));
  EXPECT_EQ(home["error_code"], 0);
  EXPECT_FALSE(home.contains("sid"));
  // ... so that the update check can report the expiry with a guest id.
  auto update = api("home_uni/check_update_v2", with_sid(sid));
  EXPECT_EQ(update["is_expired"], 1);
  ASSERT_TRUE(update["sid"].is_string());
  EXPECT_FALSE(is_signed_in_sid(update["sid"].get<std::string>()));
}

TEST_F(Sessions, UnknownSessionIsServedAsANewGuest) {
  auto out = api("home_uni/exam_menu", with_sid("10001sdeadbeef"));
  EXPECT_EQ(out["error_code"], 0);
  ASSERT_TRUE(out["sid"].is_string());
  EXPECT_FALSE(is_signed_in_sid(out["sid"].get<std::string>()));
}

class AutoConfirm : public Sessions {
  void configure(ServiceConfig& c) override { c.auto_confirm = true; }
};

TEST_F(AutoConfirm, ScannedOnFirstCheckSignedInOnSecond) {
  std::string guest = activate();
  std::string token = qr(guest)["scan_key"];
  EXPECT_EQ(result(guest, token)["status"], "scanned");
  auto second = result(guest, token);
  EXPECT_EQ(second["status"], "confirmed");
  EXPECT_TRUE(is_signed_in_sid(second["sid"].get<std::string>()));
}

}  // namespace
}  // namespace kavio::service::test
