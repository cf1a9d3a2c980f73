// The session area's records: devices, sessions, QR sign-ins, account
// choices and the learner's own account (profile, menus, orders, settings).
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavio::service::session_store {

// ---- devices and sessions
void touch_device(Store& store, const std::string& device_no, std::int64_t now, const std::string& pf,
                  const std::string& ver);
void insert_session(Store& store, const std::string& sid, const std::string& device_no, std::int64_t user_id,
                    std::int64_t examination_id, std::int64_t now, std::int64_t expires_at);
// The session row (sid, device_no, user_id, current_examination_id,
// expires_at) unless it was ended; null when unknown.
nlohmann::json open_session(Store& store, const std::string& sid);
// The device of a session, "" when the session is unknown.
std::string session_device(Store& store, const std::string& sid);
void end_session(Store& store, const std::string& sid);
void set_session_examination(Store& store, const std::string& sid, std::int64_t examination_id);

// ---- QR sign-in
void insert_qr_login(Store& store, const std::string& token, const std::string& creator_sid, std::int64_t now,
                     std::int64_t expires_at);
// Every column of the code's row; null when unknown.
nlohmann::json qr_login(Store& store, const std::string& token);
bool qr_login_exists(Store& store, const std::string& token);
void mark_qr_scanned(Store& store, const std::string& token);
void confirm_qr_login(Store& store, const std::string& token, std::int64_t user_id, const std::string& phone);
void start_qr_choice(Store& store, const std::string& token, const std::string& phone, const std::string& choice_key);
void set_qr_issued_sid(Store& store, const std::string& token, const std::string& sid);

// ---- choosing between the accounts of one phone
void insert_account_choice(Store& store, const std::string& key, const std::string& phone, const std::string& device_no,
                           std::int64_t expires_at);
// phone, device_no, expires_at; null when unknown.
nlohmann::json account_choice(Store& store, const std::string& key);
void delete_account_choice(Store& store, const std::string& key);

// ---- the account
// Every column of the user; null when unknown.
nlohmann::json user(Store& store, std::int64_t user_id);
// id, avatar, nickname of every account of the phone, by id.
nlohmann::json users_with_phone(Store& store, const std::string& phone);
// Adds a user (tests and tools: the seed has its own); 0 ids are assigned.
std::int64_t insert_user(Store& store, std::int64_t id, const std::string& phone, const std::string& nickname);
std::int64_t user_examination(Store& store, std::int64_t user_id);
// Sets the user's current examination and lists it among theirs.
void set_user_examination(Store& store, std::int64_t user_id, std::int64_t examination_id);

enum class ProfileField { Nickname, Unit, School, Department };
// Applies the changes and, when sex >= 0, the sex, in one transaction.
void update_profile(Store& store, std::int64_t user_id,
                    const std::vector<std::pair<ProfileField, std::string>>& changes, std::int64_t sex);
nlohmann::json menus(Store& store);                         // every menu entry, by menu, sort, id
nlohmann::json orders(Store& store, std::int64_t user_id);  // newest first
// The complaints and suggestions page's text.
void insert_feedback(Store& store, const std::string& sid, const std::string& content, std::int64_t now);
void save_setting(Store& store, std::int64_t user_id, const std::string& event, std::int64_t value, std::int64_t now);

}  // namespace kavio::service::session_store
