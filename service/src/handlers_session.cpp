// Device activation, QR sign-in and the choice between several accounts.
#include <iostream>
#include "api.h"
#include "crypto.h"
#include "device.h"
#include "session_flow.h"

namespace kavio::service {

using nlohmann::json;

std::string qr_confirm_address(const Service& service, const std::string& token) {
  return service.absolute("/m/qr_login?token=" + token);
}

namespace {

json qr_row(Service& s, const std::string& token) {
  return s.store().row("SELECT * FROM qr_logins WHERE token = ?", {token});
}

bool is_token(const std::string& t) {
  if (t.size() != 32) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

QrStep qr_scan(Service& s, const std::string& token) {
  std::lock_guard lock(s.store().mutex());
  if (!is_token(token)) return QrStep::Unknown;
  json row = qr_row(s, token);
  if (row.is_null()) return QrStep::Unknown;
  if (int_of(row, "expires_at") < s.now()) return QrStep::Expired;
  std::string state = text_of(row, "state");
  if (state == "waiting") s.store().exec("UPDATE qr_logins SET state = 'scanned' WHERE token = ?", {token});
  else if (state != "scanned") return QrStep::AlreadyUsed;
  return QrStep::Done;
}

QrStep qr_confirm(Service& s, const std::string& token, const std::string& phone) {
  std::lock_guard lock(s.store().mutex());
  if (!is_token(token)) return QrStep::Unknown;
  json row = qr_row(s, token);
  if (row.is_null()) return QrStep::Unknown;
  if (int_of(row, "expires_at") < s.now()) return QrStep::Expired;
  std::string state = text_of(row, "state");
  if (state != "waiting" && state != "scanned") return QrStep::AlreadyUsed;
  json users = s.store().rows("SELECT id FROM users WHERE phone = ? ORDER BY id", {phone});
  if (users.empty()) return QrStep::UnknownPhone;
  if (users.size() == 1) {
    s.store().exec("UPDATE qr_logins SET state = 'confirmed', user_id = ?, phone = ? WHERE token = ?",
                   {int_of(users[0], "id"), phone, token});
  } else {
    std::string key = random_hex(32);
    json creator = s.store().row("SELECT device_no FROM sessions WHERE sid = ?", {text_of(row, "creator_sid")});
    s.store().exec("INSERT INTO account_choices (choice_key, phone, device_no, expires_at) VALUES (?, ?, ?, ?)",
                   {key, phone, text_of(creator, "device_no"), s.now() + s.config().qr_lifetime_seconds});
    s.store().exec("UPDATE qr_logins SET state = 'choosing', phone = ?, choice_key = ? WHERE token = ?",
                   {phone, key, token});
  }
  return QrStep::Done;
}

namespace {

json devices_active(Context& ctx) {
  std::string dno = ctx.text("dno");
  if (dno.empty()) return fail(1, "缺少设备号");
  switch (check_device_number(dno)) {
    case DeviceNumberFault::Length: return fail(1, "设备号长度错误");
    case DeviceNumberFault::NotHex: return fail(1, "设备号格式错误");
    case DeviceNumberFault::CheckValue: return fail(1, "设备号校验失败");
    case DeviceNumberFault::None: break;
  }
  Store& store = ctx.service.store();
  std::int64_t now = ctx.now();
  store.exec(
      "INSERT INTO devices (device_no, first_seen, last_seen, pf, ver) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT(device_no) DO UPDATE SET last_seen = excluded.last_seen, pf = excluded.pf, ver = excluded.ver",
      {dno, now, now, ctx.text("pf"), ctx.text("ver")});
  // A live session of this very device is kept; anything else gets a new
  // guest session.
  std::string sid;
  if (ctx.caller.known &&
      text_of(store.row("SELECT device_no FROM sessions WHERE sid = ?", {ctx.caller.sid}), "device_no") == dno)
    sid = ctx.caller.sid;
  if (sid.empty()) sid = ctx.service.create_session(dno, 0, 0);
  return ok({{"sid", sid}, {"device_sid", sid}});
}

json scan_login_qrcode(Context& ctx) {
  std::int64_t type = ctx.integer("type", 4);
  if (type != 4) return fail(1, "不支持的登录终端类型");
  if (!ctx.caller.known) return fail(1, "设备未激活，请重新打开应用");
  std::string token = random_hex(32);
  std::int64_t now = ctx.now();
  ctx.service.store().exec(
      "INSERT INTO qr_logins (token, creator_sid, state, created_at, expires_at) VALUES (?, ?, 'waiting', ?, ?)",
      {token, ctx.caller.sid, now, now + ctx.service.config().qr_lifetime_seconds});
  json fields = {{"qr_code_url", ctx.service.absolute("/qr/" + token + ".svg")},
                 {"scan_key", token},
                 {"token", token},
                 {"expires_in", ctx.service.config().qr_lifetime_seconds},
                 {"confirm_url", qr_confirm_address(ctx.service, token)}};
  // The simulated phone is whoever opens this address: show it to the person
  // running the demo, who has no camera pointed at the screen.
  std::cerr << "kavio-service: QR sign-in code issued; scan it by opening " << qr_confirm_address(ctx.service, token)
            << "\n";
  return ok(fields);
}

json scan_login_result(Context& ctx) {
  std::string token = ctx.required_text("scan_key");
  Service& s = ctx.service;
  std::lock_guard lock(s.store().mutex());
  json row = is_token(token) ? qr_row(s, token) : json();
  if (row.is_null()) return fail(1, "二维码不存在，请重新获取");
  if (int_of(row, "expires_at") < ctx.now()) return ok({{"status", "expired"}});
  std::string state = text_of(row, "state");
  if (s.config().auto_confirm) {
    // The simulated phone: scanned on the first check, confirmed on the next.
    if (state == "waiting") {
      qr_scan(s, token);
      return ok({{"status", "scanned"}});
    }
    if (state == "scanned") {
      qr_confirm(s, token, kDemoPhone);
      row = qr_row(s, token);
      state = text_of(row, "state");
    }
  }
  if (state == "waiting" || state == "scanned") return ok({{"status", state}});
  if (state == "choosing") {
    json out = fail(-99, "该手机号绑定了多个账号，请选择要登录的账号",
                    "app://users/multiple_account_login?login_key=" + text_of(row, "choice_key"));
    out["status"] = "choose_account";
    return out;
  }
  // Confirmed: the session is made once; later checks of the same code
  // give the same id until the code expires.
  std::string sid = text_of(row, "issued_sid");
  if (sid.empty()) {
    json creator = s.store().row("SELECT device_no FROM sessions WHERE sid = ?", {text_of(row, "creator_sid")});
    std::int64_t uid = int_of(row, "user_id");
    std::int64_t exam = int_of(s.store().row("SELECT current_examination_id FROM users WHERE id = ?", {uid}),
                               "current_examination_id");
    sid = s.create_session(text_of(creator, "device_no"), uid, exam);
    s.store().exec("UPDATE qr_logins SET issued_sid = ? WHERE token = ?", {sid, token});
  }
  return ok({{"status", "confirmed"}, {"sid", sid}, {"data", {{"sid", sid}}}});
}

json multiple_account_login(Context& ctx) {
  std::string key = ctx.required_text("login_key");
  Service& s = ctx.service;
  json choice = s.store().row("SELECT phone, device_no, expires_at FROM account_choices WHERE choice_key = ?", {key});
  if (choice.is_null() || int_of(choice, "expires_at") < ctx.now())
    return fail(-100, "账号选择已失效，请重新扫码登录", "app://users/login");
  json users = s.store().rows("SELECT id, avatar, nickname FROM users WHERE phone = ? ORDER BY id",
                              {text_of(choice, "phone")});
  if (!ctx.has("uid") || ctx.text("uid").empty()) {
    json list = json::array();
    for (const auto& u : users)
      list.push_back({{"uid", std::to_string(int_of(u, "id"))},
                      {"avatar_small_url", s.absolute(text_of(u, "avatar"))},
                      {"nickname", text_of(u, "nickname")}});
    return ok({{"users", list}});
  }
  std::int64_t uid = ctx.integer("uid", 0);
  for (const auto& u : users) {
    if (int_of(u, "id") != uid) continue;
    std::int64_t exam = int_of(s.store().row("SELECT current_examination_id FROM users WHERE id = ?", {uid}),
                               "current_examination_id");
    std::string device = text_of(choice, "device_no");
    if (device.empty()) device = ctx.caller.device_no;
    std::string sid = s.create_session(device, uid, exam);
    s.store().exec("DELETE FROM account_choices WHERE choice_key = ?", {key});
    return ok({{"sid", sid}, {"error_url", "app://home"}});
  }
  return fail(1, "该账号不属于当前手机号");
}

}  // namespace

void register_session_endpoints(Service& service) {
  service.add({Family::Api, Family::Wxcx}, "devices/active", {devices_active, Access::Open});
  service.add({Family::Api}, "home_uni/scan_login_qrcode", {scan_login_qrcode, Access::Device});
  // Open, not Device: a session id in these answers means "signed in" to
  // the client, so they must never carry a freshly issued guest id.
  service.add({Family::Api}, "home_uni/scan_login_result", {scan_login_result, Access::Open});
  service.add({Family::Api}, "users/multiple_account_login", {multiple_account_login, Access::Open});
}

}  // namespace kavio::service
