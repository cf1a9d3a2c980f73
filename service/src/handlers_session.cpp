// Device activation, QR sign-in and the choice between several accounts.
#include <iostream>
#include "api.h"
#include "crypto.h"
#include "device.h"
#include "session_flow.h"
#include "store_session.h"

namespace kavio::service {

using nlohmann::json;

// The token is appended without URL escaping, which works because issued tokens are plain hex; a
// token format with other characters would need encoding here.
std::string qr_confirm_address(const Service& service, const std::string& token) {
  return service.absolute("/m/qr_login?token=" + token);
}

namespace {

json qr_row(Service& s, const std::string& token) { return session_store::qr_login(s.store(), token); }

// Accepts exactly 32 lowercase hex characters, so uppercase or a shorter text is refused before
// the store is asked. Tokens made by random_hex(32) in scan_login_qrcode have to fit this form, or
// their own checks would report them as unknown.
bool is_token(const std::string& t) {
  if (t.size() != 32) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Moves a code from waiting to scanned. Scanning again while it is still scanned answers Done
// without another write, and a code in a later state gives AlreadyUsed.
QrStep qr_scan(Service& s, const std::string& token) {
  // Held from the read to the write so the state cannot change in between. scan_login_result calls
  // in here with the same mutex already locked, so the mutex has to allow relocking by its own
  // thread.
  std::lock_guard lock(s.store().mutex());
  if (!is_token(token)) return QrStep::Unknown;
  json row = qr_row(s, token);
  if (row.is_null()) return QrStep::Unknown;
  // The expiry second itself still counts as valid: with expires_at 1000, a scan at 1000 passes
  // and one at 1001 is Expired. This runs before the state check, so an old confirmed code reports
  // Expired rather than AlreadyUsed.
  if (int_of(row, "expires_at") < s.now()) return QrStep::Expired;
  std::string state = text_of(row, "state");
  if (state == "waiting")
    session_store::mark_qr_scanned(s.store(), token);
  else if (state != "scanned")
    return QrStep::AlreadyUsed;
  return QrStep::Done;
}

// Ends the phone's side of the sign-in. One account on the phone number confirms the code
// directly; several put it into a choice that multiple_account_login finishes. No session is
// created here, since the polling screen collects it through scan_login_result.
QrStep qr_confirm(Service& s, const std::string& token, const std::string& phone) {
  std::lock_guard lock(s.store().mutex());
  if (!is_token(token)) return QrStep::Unknown;
  json row = qr_row(s, token);
  if (row.is_null()) return QrStep::Unknown;
  if (int_of(row, "expires_at") < s.now()) return QrStep::Expired;
  std::string state = text_of(row, "state");
  // A code still waiting is accepted too, so confirming does not depend on an earlier qr_scan.
  if (state != "waiting" && state != "scanned") return QrStep::AlreadyUsed;
  json users = session_store::users_with_phone(s.store(), phone);
  // Returns before any write, so the code keeps its state and can be confirmed again with another
  // number.
  if (users.empty()) return QrStep::UnknownPhone;
  if (users.size() == 1) {
    session_store::confirm_qr_login(s.store(), token, int_of(users[0], "id"), phone);
  } else {
    std::string key = random_hex(32);
    // The choice is stored before the code is pointed at its key, so the key handed out later
    // already has a row behind it. The device is taken from the session that asked for the code,
    // not from the phone, and the lifetime starts afresh at this moment.
    session_store::insert_account_choice(s.store(), key, phone,
                                         session_store::session_device(s.store(), text_of(row, "creator_sid")),
                                         s.now() + s.config().qr_lifetime_seconds);
    session_store::start_qr_choice(s.store(), token, phone, key);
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
  session_store::touch_device(store, dno, now, ctx.text("pf"), ctx.text("ver"));
  // A live session of this very device is kept; anything else gets a new
  // guest session.
  std::string sid;
  if (ctx.caller.known && session_store::session_device(store, ctx.caller.sid) == dno) sid = ctx.caller.sid;
  // User id 0 is what makes this a guest session; the last 0 is the examination, which a guest has
  // not chosen.
  if (sid.empty()) sid = ctx.service.create_session(dno, 0, 0);
  return ok({{"sid", sid}, {"device_sid", sid}});
}

json scan_login_qrcode(Context& ctx) {
  std::int64_t type = ctx.integer("type", 4);
  if (type != 4) return fail(1, "不支持的登录终端类型");
  // The caller's session id is stored with the code and later tells which device gets signed in,
  // so a code cannot be issued without a known session.
  if (!ctx.caller.known) return fail(1, "设备未激活，请重新打开应用");
  std::string token = random_hex(32);
  std::int64_t now = ctx.now();
  session_store::insert_qr_login(ctx.service.store(), token, ctx.caller.sid, now,
                                 now + ctx.service.config().qr_lifetime_seconds);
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

// The screen polls this with its scan_key until the answer is confirmed, expired or a choice of
// account. Expiry is an ordinary ok answer with a status, while an unknown or malformed key is a
// failure.
json scan_login_result(Context& ctx) {
  std::string token = ctx.required_text("scan_key");
  Service& s = ctx.service;
  // Covers the test for an issued id and the storing of a new one, so two polls arriving together
  // cannot each create a session.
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
      // The row is a snapshot from before the confirmation, so it is read again. The new state may
      // be confirmed or choosing, or still scanned if the demo phone has no account, and the lines
      // below handle all three.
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
    std::int64_t uid = int_of(row, "user_id");
    // The new session belongs to the device that requested the code, found through creator_sid,
    // whoever sends this poll.
    sid = s.create_session(session_store::session_device(s.store(), text_of(row, "creator_sid")), uid,
                           session_store::user_examination(s.store(), uid));
    session_store::set_qr_issued_sid(s.store(), token, sid);
  }
  return ok({{"status", "confirmed"}, {"sid", sid}, {"data", {{"sid", sid}}}});
}

// Called in two steps with the same login_key: without a uid it lists the accounts to choose from,
// and with one it signs that account in.
json multiple_account_login(Context& ctx) {
  std::string key = ctx.required_text("login_key");
  Service& s = ctx.service;
  json choice = session_store::account_choice(s.store(), key);
  if (choice.is_null() || int_of(choice, "expires_at") < ctx.now())
    return fail(-100, "账号选择已失效，请重新扫码登录", "app://users/login");
  // Accounts are looked up again from the stored phone, and the uid sent must be among them, so a
  // key cannot open an account bound to another number.
  json users = session_store::users_with_phone(s.store(), text_of(choice, "phone"));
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
    std::int64_t exam = session_store::user_examination(s.store(), uid);
    std::string device = text_of(choice, "device_no");
    // The choice may hold no device number, in which case the caller's own is used.
    if (device.empty()) device = ctx.caller.device_no;
    std::string sid = s.create_session(device, uid, exam);
    // Spends the key after a successful sign-in, so using it again gets the expired answer. A uid
    // that matches nothing leaves the key in place for another try.
    session_store::delete_account_choice(s.store(), key);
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
