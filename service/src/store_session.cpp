/*
 * Accounts and sign-in state are read and written here, mostly one SQL statement per function. A
 * QR login row starts as waiting and is moved to scanned, then to confirmed or choosing, by
 * updates that look only at the token. Expiry times are stored and returned but not compared with
 * the clock, so callers must check both state and expiry before acting on a row. Updates and
 * deletes for an unknown key change nothing and report nothing.
 */
#include "store_session.h"

namespace kavio::service::session_store {

using nlohmann::json;

// On a repeat visit first_seen is left out of the update. A device seen at 100 and again at 250
// ends with first_seen 100 and last_seen 250, plus the newest pf and ver.
void touch_device(Store& store, const std::string& device_no, std::int64_t now, const std::string& pf,
                  const std::string& ver) {
  store.exec(
      "INSERT INTO devices (device_no, first_seen, last_seen, pf, ver) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT(device_no) DO UPDATE SET last_seen = excluded.last_seen, pf = excluded.pf, ver = excluded.ver",
      {device_no, now, now, pf, ver});
}

// The ended column is not set here and takes its default; open_session finds the row only while
// that value is 0.
void insert_session(Store& store, const std::string& sid, const std::string& device_no, std::int64_t user_id,
                    std::int64_t examination_id, std::int64_t now, std::int64_t expires_at) {
  store.exec(
      "INSERT INTO sessions (sid, device_no, user_id, current_examination_id, created_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {sid, device_no, user_id, examination_id, now, expires_at});
}

// Filters ended sessions but not expired ones, which is why expires_at is among the columns
// returned.
json open_session(Store& store, const std::string& sid) {
  return store.row(
      "SELECT sid, device_no, user_id, current_examination_id, expires_at FROM sessions "
      "WHERE sid = ? AND ended = 0",
      {sid});
}

// Unlike open_session this does not test ended, so the device of a closed session can still be
// found.
std::string session_device(Store& store, const std::string& sid) {
  return text_of(store.row("SELECT device_no FROM sessions WHERE sid = ?", {sid}), "device_no");
}

// Marks the row and does not delete it, which keeps the device lookup above working afterwards.
void end_session(Store& store, const std::string& sid) {
  store.exec("UPDATE sessions SET ended = 1 WHERE sid = ?", {sid});
}

void set_session_examination(Store& store, const std::string& sid, std::int64_t examination_id) {
  store.exec("UPDATE sessions SET current_examination_id = ? WHERE sid = ?", {examination_id, sid});
}

// The state is written as a literal, so every code begins as waiting, with no user, phone or
// issued session supplied yet.
void insert_qr_login(Store& store, const std::string& token, const std::string& creator_sid, std::int64_t now,
                     std::int64_t expires_at) {
  store.exec("INSERT INTO qr_logins (token, creator_sid, state, created_at, expires_at) VALUES (?, ?, 'waiting', ?, ?)",
             {token, creator_sid, now, expires_at});
}

json qr_login(Store& store, const std::string& token) {
  return store.row("SELECT * FROM qr_logins WHERE token = ?", {token});
}

bool qr_login_exists(Store& store, const std::string& token) {
  return !store.row("SELECT token FROM qr_logins WHERE token = ?", {token}).is_null();
}

// Sets the state whatever it was before. Calling it on a confirmed row would move that row back to
// scanned, so the caller must check the state first.
void mark_qr_scanned(Store& store, const std::string& token) {
  store.exec("UPDATE qr_logins SET state = 'scanned' WHERE token = ?", {token});
}

void confirm_qr_login(Store& store, const std::string& token, std::int64_t user_id, const std::string& phone) {
  store.exec("UPDATE qr_logins SET state = 'confirmed', user_id = ?, phone = ? WHERE token = ?",
             {user_id, phone, token});
}

// Used in place of confirm_qr_login while the account is still open: the phone is recorded but
// user_id is not. The choice_key ties the row to the entry that account_choice looks up.
void start_qr_choice(Store& store, const std::string& token, const std::string& phone, const std::string& choice_key) {
  store.exec("UPDATE qr_logins SET state = 'choosing', phone = ?, choice_key = ? WHERE token = ?",
             {phone, choice_key, token});
}

// Records the session only and leaves the state alone. The values are bound as sid, then token,
// the reverse of the parameter order.
void set_qr_issued_sid(Store& store, const std::string& token, const std::string& sid) {
  store.exec("UPDATE qr_logins SET issued_sid = ? WHERE token = ?", {sid, token});
}

void insert_account_choice(Store& store, const std::string& key, const std::string& phone, const std::string& device_no,
                           std::int64_t expires_at) {
  store.exec("INSERT INTO account_choices (choice_key, phone, device_no, expires_at) VALUES (?, ?, ?, ?)",
             {key, phone, device_no, expires_at});
}

json account_choice(Store& store, const std::string& key) {
  return store.row("SELECT phone, device_no, expires_at FROM account_choices WHERE choice_key = ?", {key});
}

// Reading a choice does not consume it; only this delete makes account_choice return null for the
// key.
void delete_account_choice(Store& store, const std::string& key) {
  store.exec("DELETE FROM account_choices WHERE choice_key = ?", {key});
}

json user(Store& store, std::int64_t user_id) { return store.row("SELECT * FROM users WHERE id = ?", {user_id}); }

json users_with_phone(Store& store, const std::string& phone) {
  return store.rows("SELECT id, avatar, nickname FROM users WHERE phone = ? ORDER BY id", {phone});
}

std::int64_t insert_user(Store& store, std::int64_t id, const std::string& phone, const std::string& nickname) {
  // Held across the insert and the id lookup, because the last insert id belongs to the connection
  // and another thread's insert in between would change it.
  std::lock_guard lock(store.mutex());
  // An id of zero or below is left out of the statement so that SQLite assigns one.
  if (id > 0)
    store.exec("INSERT INTO users (id, phone, nickname) VALUES (?, ?, ?)", {id, phone, nickname});
  else
    store.exec("INSERT INTO users (phone, nickname) VALUES (?, ?)", {phone, nickname});
  return store.last_insert_id();
}

std::int64_t user_examination(Store& store, std::int64_t user_id) {
  return int_of(store.row("SELECT current_examination_id FROM users WHERE id = ?", {user_id}),
                "current_examination_id");
}

// Setting examination 3, then 5, then 3 again leaves 3 as current and both in the user's list once
// each; IGNORE absorbs the repeat.
void set_user_examination(Store& store, std::int64_t user_id, std::int64_t examination_id) {
  store.exec("UPDATE users SET current_examination_id = ? WHERE id = ?", {examination_id, user_id});
  store.exec("INSERT OR IGNORE INTO user_examinations (user_id, examination_id) VALUES (?, ?)",
             {user_id, examination_id});
}

// Changes are applied in order, so if a field appears twice the later value wins. If any statement
// throws, none of the changes should remain, which is why the loop and the sex update share one
// transaction. A sex of 0 is written as a value; only a negative one means leave it alone.
void update_profile(Store& store, std::int64_t user_id,
                    const std::vector<std::pair<ProfileField, std::string>>& changes, std::int64_t sex) {
  store.transaction([&] {
    for (const auto& [field, value] : changes) {
      // Fixed statements per column: no column name is ever built from input.
      const char* sql = field == ProfileField::Nickname ? "UPDATE users SET nickname = ? WHERE id = ?"
                        : field == ProfileField::Unit   ? "UPDATE users SET unit = ? WHERE id = ?"
                        : field == ProfileField::School ? "UPDATE users SET school = ? WHERE id = ?"
                                                        : "UPDATE users SET department = ? WHERE id = ?";
      store.exec(sql, {value, user_id});
    }
    if (sex >= 0) store.exec("UPDATE users SET sex = ? WHERE id = ?", {sex, user_id});
  });
}

json menus(Store& store) { return store.rows("SELECT * FROM menus ORDER BY menu, sort, id"); }

json orders(Store& store, std::int64_t user_id) {
  return store.rows("SELECT * FROM orders WHERE user_id = ? ORDER BY id DESC", {user_id});
}

void insert_feedback(Store& store, const std::string& sid, const std::string& content, std::int64_t now) {
  store.exec("INSERT INTO feedback (sid, content, created_at) VALUES (?, ?, ?)", {sid, content, now});
}

// Keeps one row per user and event, so a setting holds its latest value and no history.
void save_setting(Store& store, std::int64_t user_id, const std::string& event, std::int64_t value, std::int64_t now) {
  store.exec(
      "INSERT INTO user_settings (user_id, event, value, updated_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (user_id, event) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
      {user_id, event, value, now});
}

}  // namespace kavio::service::session_store
