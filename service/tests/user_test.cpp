#include "device.h"
#include "test_support.h"

namespace kavio::service::test {
namespace {

using nlohmann::json;

class Learner : public ServiceTest {};

TEST_F(Learner, DetailDescribesTheSignedInUser) {
  auto out = api("users/detail", with_sid(sign_in()));
  ASSERT_EQ(out["error_code"], 0);
  const auto& u = out["user_info"];
  EXPECT_EQ(u["nickname"], "考生小安");
  EXPECT_EQ(u["mobile"], "138****0001");
  EXPECT_EQ(u["student_id"], "KV2026001");
  EXPECT_EQ(u["avatar_url"], "http://127.0.0.1:8720/uploads/images/avatar-1.png");
  EXPECT_EQ(out["uid"], 10001);
}

TEST_F(Learner, UpdateSavesValidFieldsAndRefusesBadOnes) {
  std::string sid = sign_in();
  auto saved = api(
      "users/update",
      with_sid(sid,
               {{"nickname", "新名字"}, {"sex", "1"}, {"unit", "单位"}, {"school", "学校"}, {"department", "科室"}}));
  ASSERT_EQ(saved["error_code"], 0);
  auto u = api("users/detail", with_sid(sid))["user_info"];
  EXPECT_EQ(u["nickname"], "新名字");
  EXPECT_EQ(u["sex"], 1);
  EXPECT_EQ(u["department"], "科室");

  struct Case {
    json params;
  } bad[] = {{{{"sex", 3}}},
             {{{"sex", "男"}}},
             {{{"nickname", "一二三四五六七八九十一二三四五六七八九十一"}}},
             {{{"unit", "a\nb"}}},
             {{{"school", {{"x", 1}}}}}};
  for (const auto& c : bad) {
    auto out = api("users/update", with_sid(sid, c.params));
    EXPECT_NE(out["error_code"], 0) << c.params.dump();
  }
  // Nothing of the refused changes landed; an empty nickname keeps the old one.
  EXPECT_EQ(api("users/update", with_sid(sid, {{"nickname", ""}}))["error_code"], 0);
  u = api("users/detail", with_sid(sid))["user_info"];
  EXPECT_EQ(u["nickname"], "新名字");
  EXPECT_EQ(u["sex"], 1);
  EXPECT_EQ(u["unit"], "单位");
}

TEST_F(Learner, LogoutEndsTheSessionAndHandsOutAGuestId) {
  std::string sid = sign_in();
  auto out = api("users/logout", with_sid(sid));
  ASSERT_EQ(out["error_code"], 0);
  ASSERT_TRUE(out["sid"].is_string());
  EXPECT_FALSE(is_signed_in_sid(out["sid"].get<std::string>()));
  EXPECT_EQ(api("users/detail", with_sid(sid))["error_code"], -100);
  EXPECT_EQ(api("users/logout", with_sid(sid))["error_code"], 0);
}

TEST_F(Learner, MenusHaveNamesAndAddresses) {
  auto out = api("home_uni/menu", with_sid(activate()));
  ASSERT_EQ(out["error_code"], 0);
  const auto& data = out["data"];
  ASSERT_GE(data["menu1"].size(), 3u);
  bool settings = false;
  for (const auto* list : {&data["menu1"], &data["menu2"]})
    for (const auto& m : *list) {
      EXPECT_FALSE(m["name"].get<std::string>().empty());
      std::string url = m["url"];
      EXPECT_TRUE(url.rfind("app://", 0) == 0 || url.rfind("/m/", 0) == 0 || url.rfind("/touch/", 0) == 0) << url;
      settings = settings || (m["name"] == "设置" && url == "app://settings/index");
    }
  EXPECT_TRUE(settings);
}

TEST_F(Learner, OrdersArePaged) {
  std::string sid = sign_in();
  auto first = api("orders/list_v4", with_sid(sid));
  ASSERT_EQ(first["error_code"], 0);
  EXPECT_EQ(first["orders"].size(), 10u);
  EXPECT_EQ(first["current_page"], 1);
  EXPECT_EQ(first["total_page"], 2);
  EXPECT_EQ(first["total_entries"], 12);
  auto second = api("orders/list_v4", with_sid(sid, {{"page", "2"}}));
  EXPECT_EQ(second["orders"].size(), 2u);
  EXPECT_EQ(second["current_page"], 2);
  EXPECT_NE(first["orders"][0]["order_no"], second["orders"][0]["order_no"]);
  // Another account sees none of them.
  std::string other_sid = service_->create_session(test_device_number(), 10003, 7);
  auto other = api("orders/list_v4", with_sid(other_sid));
  EXPECT_EQ(other["error_code"], 0);
  EXPECT_TRUE(other["orders"].empty());
  EXPECT_EQ(other["total_page"], 1);
}

// The client reads several generations of order records; the seeded list must
// show it each one.
TEST_F(Learner, OrdersComeInEveryShapeTheClientReads) {
  std::string sid = sign_in();
  nlohmann::json all = nlohmann::json::array();
  for (const char* page : {"1", "2"}) {
    auto answer = api("orders/list_v4", with_sid(sid, {{"page", page}}));
    for (const auto& o : answer["orders"]) all.push_back(o);
  }
  bool number_price = false, fullwidth_price = false, number_only_in_created_at = false;
  for (const auto& o : all) {
    number_price = number_price || o["market_amount"].is_number();
    fullwidth_price =
        fullwidth_price || (o["market_amount"].is_string() && o["market_amount"].get<std::string>().find("￥") == 0);
    if (!o.contains("order_no")) {
      ASSERT_TRUE(o.contains("created_at_text"));
      EXPECT_EQ(o["created_at_text"].get<std::string>().rfind("订单号：KV", 0), 0u);
      number_only_in_created_at = true;
    }
  }
  EXPECT_TRUE(number_price);
  EXPECT_TRUE(fullwidth_price);
  EXPECT_TRUE(number_only_in_created_at);
}

TEST_F(Learner, StudySettingsAreCheckedAndKeptPerLearner) {
  std::string sid = sign_in();
  struct Case {
    json params;
    int code;
  } cases[] = {{{{"event", "font"}, {"value", 3}}, 0},
               {{{"event", "auto_next"}, {"value", "0"}}, 0},
               {{{"event", "auto_next"}, {"value", 1}}, 0},
               {{{"event", "font"}, {"value", 4}}, 1},
               {{{"event", "night"}, {"value", 1}}, 1},
               {{{"event", "light_model"}, {"value", "开"}}, 1},
               {{{"value", 1}}, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(api("users/user_app_setting", with_sid(sid, c.params))["error_code"], c.code) << c.params;
  json kept = store_->rows("SELECT event, value FROM user_settings ORDER BY event");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["event"], "auto_next");
  EXPECT_EQ(kept[0]["value"], 1);
  EXPECT_EQ(kept[1]["event"], "font");
  EXPECT_EQ(kept[1]["value"], 3);

  // a guest's setting is answered without a sign-in address, and not kept
  auto guest = api("users/user_app_setting", with_sid(activate(1), {{"event", "font"}, {"value", 2}}, 1));
  EXPECT_EQ(guest["error_code"], 0);
  EXPECT_EQ(store_->rows("SELECT 1 FROM user_settings").size(), 2u);
}

TEST_F(Learner, ShareDetailAnswersWithWhatAShareCarries) {
  auto out =
      wxcx("shares/applet_detail", with_sid(activate(), {{"share_type", 42}, {"share_source", 3}, {"data", "%7B%7D"}}));
  ASSERT_EQ(out["error_code"], 0);
  EXPECT_FALSE(out["share_title"].get<std::string>().empty());
  EXPECT_EQ(wxcx("shares/applet_detail", with_sid(activate(), {{"share_type", "x"}}))["error_code"], 1);
}

}  // namespace
}  // namespace kavio::service::test
