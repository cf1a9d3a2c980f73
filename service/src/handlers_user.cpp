// The learner's account: details, profile changes, sign-out, the mine tab's
// menus and the order list.
#include "api.h"
#include "store_session.h"

namespace kavio::service {

using nlohmann::json;

namespace {

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the form
// 10xxxxxx. The text "昵称" is six bytes and counts as 2. Malformed input is not detected.
std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool has_control(const std::string& s) {
  // The unsigned type matters: where char is signed, the bytes of Chinese text would be negative,
  // fall below 0x20 and be refused as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Hides the middle four digits of an 11-character number: 12345678901 becomes 123****8901. A text
// of another length, including an empty one, is returned unchanged.
std::string mask_phone(const std::string& phone) {
  if (phone.size() != 11) return phone;
  return phone.substr(0, 3) + "****" + phone.substr(7);
}

json users_detail(Context& ctx) {
  json u = session_store::user(ctx.service.store(), ctx.caller.user_id);
  // A session can name a user whose row is gone; the answer then sends the client back to the
  // sign-in page.
  if (u.is_null()) return fail(-100, "账号不存在，请重新登录", "app://users/login");
  json info = {{"uid", int_of(u, "id")},
               {"id", int_of(u, "id")},
               {"nickname", text_of(u, "nickname")},
               {"mobile", mask_phone(text_of(u, "phone"))},
               {"avatar_url", ctx.service.absolute(text_of(u, "avatar"))},
               {"sex", int_of(u, "sex")},
               {"unit", text_of(u, "unit")},
               {"school", text_of(u, "school")},
               {"department", text_of(u, "department")},
               {"student_id", text_of(u, "student_id")}};
  return ok({{"user_info", info}, {"uid", info["uid"]}});
}

// Checks everything that was sent before the single update_profile call, so one bad field means
// nothing is saved, not even the valid fields before it.
json users_update(Context& ctx) {
  struct Field {
    const char* name;
    std::size_t max;
    session_store::ProfileField column;
  };
  static const Field fields[] = {{"nickname", 20, session_store::ProfileField::Nickname},
                                 {"unit", 50, session_store::ProfileField::Unit},
                                 {"school", 50, session_store::ProfileField::School},
                                 {"department", 50, session_store::ProfileField::Department}};
  std::vector<std::pair<session_store::ProfileField, std::string>> changes;
  for (const auto& f : fields) {
    // A field that was not sent is left alone, whereas one sent empty is stored as empty and so
    // clears unit, school or department.
    if (!ctx.has(f.name)) continue;
    std::string v = ctx.text(f.name);
    if (std::string(f.name) == "nickname" && v.empty()) continue;  // an empty nickname keeps the old one
    if (utf8_length(v) > f.max)
      return fail(1, std::string(f.name == std::string("nickname") ? "昵称" : "资料") + "不能超过" +
                         std::to_string(f.max) + "个字");
    if (has_control(v)) return fail(1, "资料中含有不可用的字符");
    changes.emplace_back(f.column, v);
  }
  // Lies outside the accepted 0 to 2, so it tells update_profile that no sex was sent.
  std::int64_t sex = -1;
  if (ctx.has("sex")) {
    sex = ctx.integer("sex", 0);
    if (sex < 0 || sex > 2) return fail(1, "性别取值错误");
  }
  session_store::update_profile(ctx.service.store(), ctx.caller.user_id, changes, sex);
  return ok({{"error_reason", "保存成功"}});
}

// Ends the current session and at once opens a guest one, user id 0, for the same device, so the
// client still has an id to work with. A caller without a device number gets a plain ok and no
// sid.
json users_logout(Context& ctx) {
  if (ctx.caller.known) session_store::end_session(ctx.service.store(), ctx.caller.sid);
  if (ctx.caller.device_no.empty()) return ok();
  return ok({{"sid", ctx.service.create_session(ctx.caller.device_no, 0, 0)}});
}

json home_menu(Context& ctx) {
  // Both lists are created up front so the client finds arrays even when the store has no entries
  // for them.
  json out = {{"menu1", json::array()}, {"menu2", json::array()}};
  for (const auto& m : session_store::menus(ctx.service.store())) {
    json entry = {{"id", int_of(m, "id")},
                  {"name", text_of(m, "name")},
                  {"url", text_of(m, "url")},
                  {"icon", text_of(m, "icon")},
                  {"is_message", int_of(m, "is_message")}};
    // The row's menu text picks the list. A name other than menu1 or menu2 would not fail: the
    // json library creates the key and push_back turns its null into an array.
    out[text_of(m, "menu")].push_back(entry);
  }
  return ok({{"data", out}});
}

// Builds the learner's orders in full and leaves it to paged to apply the page number and the size
// of 10.
json orders_list(Context& ctx) {
  const std::int64_t per_page = 10;
  std::int64_t page = ctx.page();
  json rows = session_store::orders(ctx.service.store(), ctx.caller.user_id);
  json orders = json::array();
  for (const auto& o : rows) {
    const std::int64_t id = int_of(o, "id");
    json order = {{"id", id},
                  {"order_no", text_of(o, "order_no")},
                  {"ship_status_text", text_of(o, "status_text")},
                  {"title", text_of(o, "title")},
                  {"cover_image_small_url", text_of(o, "cover")},
                  {"market_amount", text_of(o, "price")},
                  {"num", int_of(o, "num")},
                  {"amount", text_of(o, "amount")},
                  {"subject_text", text_of(o, "subject_text")},
                  {"paid_at_text", text_of(o, "paid_at")},
                  {"valid_text", text_of(o, "valid_text")},
                  {"url", "/m/products/detail?product_id=" + std::to_string(int_of(o, "product_id"))}};
    // The real service's order records come in several generations; serve
    // each shape the client has to read: a bare-number price, a price text
    // that already carries "￥", and an order number only in created_at_text.
    if (id % 4 == 1) order["market_amount"] = std::stod(text_of(o, "price"));
    if (id % 4 == 2) order["market_amount"] = "￥" + text_of(o, "price");
    if (id % 5 == 0) {
      order["created_at_text"] = "订单号：" + text_of(o, "order_no");
      order.erase("order_no");
    }
    orders.push_back(std::move(order));
  }
  return paged(orders, page, per_page, "orders");
}

// A study setting changed in a question page's settings panel: the five
// events and the values each takes. Kept per signed-in learner; a guest's
// stays on the device (the client keeps its own copy and never reads the
// answer, so a guest is not sent to sign in for changing a setting).
json users_app_setting(Context& ctx) {
  struct Range {
    const char* event;
    std::int64_t low, high;
  };
  static const Range ranges[] = {
      {"font", 1, 3}, {"light_model", 0, 1}, {"reading_model", 0, 1}, {"auto_next", 0, 1}, {"node_explain", 0, 1}};
  std::string event = ctx.required_text("event");
  // Points into the static table, so it stays valid after the loop; null means the event name
  // matched no entry.
  const Range* range = nullptr;
  for (const auto& r : ranges)
    if (event == r.event) range = &r;
  if (!range) throw ParamError("设置项不存在");
  std::int64_t value = ctx.required_integer("value");
  // Both ends are included: font takes 1, 2 or 3, and 4 is refused. This comes before the guest
  // check, so a guest sending a bad value gets the error as well.
  if (value < range->low || value > range->high) throw ParamError("设置值无效");
  if (ctx.caller.user_id <= 0) return ok();
  session_store::save_setting(ctx.service.store(), ctx.caller.user_id, event, value, ctx.now());
  return ok();
}

// What a share of the practice would carry; sharing itself is the phone's.
json shares_applet_detail(Context& ctx) {
  // The default of 0 makes a missing share_type fail the same way as a zero or negative one.
  if (ctx.integer("share_type", 0) <= 0) throw ParamError("分享类型无效");
  return ok({{"share_title", "我在Kavio刷题，一起来备考吧"},
             {"share_path", "/pages/home/index"},
             {"share_image", ctx.service.absolute("/uploads/images/cover-1.png")}});
}

}  // namespace

// The detail, update and order handlers use caller.user_id without testing it, so they depend on
// SignedIn here. The setting handler is open to guests through Device and tests the id itself.
// Logout is Open and copes with an unknown caller.
void register_user_endpoints(Service& service) {
  service.add({Family::Api}, "users/user_app_setting", {users_app_setting, Access::Device});
  service.add({Family::Wxcx}, "shares/applet_detail", {shares_applet_detail, Access::Device});
  service.add({Family::Api}, "users/detail", {users_detail, Access::SignedIn, Protection::Cipher});
  service.add({Family::Api}, "users/update", {users_update, Access::SignedIn});
  service.add({Family::Api}, "users/logout", {users_logout, Access::Open});
  service.add({Family::Api}, "home_uni/menu", {home_menu, Access::Device, Protection::CipherJson});
  service.add({Family::Api}, "orders/list_v4", {orders_list, Access::SignedIn});
}

}  // namespace kavio::service
