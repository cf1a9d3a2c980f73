// The practice area's records: questions as practice reads them, the
// learner's answers, favourites, positions, daily sets and alerts.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kavio::service::practice_store {

// ---- questions
nlohmann::json question(Store& store, std::int64_t id);  // every column; null when unknown
bool question_exists(Store& store, std::int64_t id);
// The questions of a practice window with the learner's marks: every
// question column plus menu_name, collects, mine, comments, has_note.
// Unordered; unknown ids are left out.
nlohmann::json window_questions(Store& store, std::int64_t user_id, const std::vector<std::int64_t>& ids);
nlohmann::json paper_question_scores(Store& store, std::int64_t paper_id);  // id, score

// ---- answers (user_answers; a scope keeps one sequence's answers apart)
void save_answer(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t question_id,
                 const std::string& answer, bool right, std::int64_t position, std::int64_t now);
// Several statements: run it inside the caller's transaction.
void delete_answers(Store& store, std::int64_t user_id, const std::string& scope, const std::vector<std::int64_t>& ids);

// ---- positions (the last place reached, per scope)
std::int64_t position(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t none = 0);
void set_position(Store& store, std::int64_t user_id, const std::string& scope, std::int64_t position,
                  std::int64_t now);
void delete_position(Store& store, std::int64_t user_id, const std::string& scope);

// ---- favourites
void collect(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t now);
void uncollect(Store& store, std::int64_t user_id, std::int64_t question_id);
std::int64_t collect_count(Store& store, std::int64_t question_id);

// The questions of the learner's favourites (type 1) or wrong questions
// (type 2) narrowed by chapter, paper, course and the service day they
// entered the collection (0: no filter), chapters first.
std::vector<std::int64_t> collection_question_ids(Store& store, std::int64_t user_id, std::int64_t type,
                                                  std::int64_t course, std::int64_t chapter, std::int64_t paper,
                                                  std::int64_t day);
// question_id, answer, is_right of every answer in the scope.
nlohmann::json answers(Store& store, std::int64_t user_id, const std::string& scope);

// The secret that signs param_data, made once per database.
std::string signing_secret(Store& store, const std::string& fresh);

// ---- daily exercise and alerts
// The kept question ids of the learner's day (comma-separated); "" when none.
std::string daily_set(Store& store, std::int64_t user_id, std::int64_t day);
// Keeps the day's set unless one is kept already; gives the kept one.
std::string keep_daily_set(Store& store, std::int64_t user_id, std::int64_t day, std::int64_t examination_id,
                           const std::string& question_ids);
// The daily courses of the examination the owner chose.
std::vector<std::int64_t> chosen_daily_courses(Store& store, const std::string& owner, std::int64_t examination_id);
// id, course_id of the questions of the examination's daily courses.
nlohmann::json daily_candidates(Store& store, std::int64_t examination_id);
// day, question_ids of the learner's daily sets before `day`, latest first.
nlohmann::json daily_sets_before(Store& store, std::int64_t user_id, std::int64_t day, std::int64_t limit);
// alert_type, title, qr_code_url of a sequence's alert; null when none.
nlohmann::json practice_alert(Store& store, const std::string& sequence);

}  // namespace kavio::service::practice_store
