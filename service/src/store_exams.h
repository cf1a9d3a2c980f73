// The exams area's records: what a sitting is drawn from, the sittings
// themselves with their answers, and the hand-in.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kavio::service::exams_store {

// ---- what sittings are drawn from
// Every column of the paper plus course_name; null when unknown.
nlohmann::json paper_with_course(Store& store, std::int64_t paper_id);
// The first `limit` questions of a course, chapter by chapter in sort order.
std::vector<std::int64_t> course_question_ids(Store& store, std::int64_t course_id, std::int64_t limit);
std::int64_t question_score(Store& store, std::int64_t question_id);
std::string question_style_name(Store& store, std::int64_t question_id);
// A question as the exam page shows it: every column plus menu_name and
// mine (the learner's favourite).
nlohmann::json exam_question(Store& store, std::int64_t user_id, std::int64_t question_id);
// style_name, score, chapter_point_content and chapter of a question.
nlohmann::json result_question(Store& store, std::int64_t question_id);

// ---- sittings
struct NewSitting {
  std::int64_t user_id = 0;
  std::string config;
  std::int64_t course_id = 0, year = 0;
  std::string title, subject_name, question_ids;  // ids comma-separated
  std::int64_t duration = 0, total_scores = 0, pass_scores = 0, started_at = 0, deadline = 0;
};
std::int64_t insert_sitting(Store& store, const NewSitting& sitting);  // the new id
// Every column of the learner's sitting; null when unknown or another's.
nlohmann::json sitting(Store& store, std::int64_t id, std::int64_t user_id);
// The learner's latest sitting of the config not yet handed in; null when none.
nlohmann::json running_sitting(Store& store, std::int64_t user_id, const std::string& config);
nlohmann::json sittings_of_config(Store& store, std::int64_t user_id, const std::string& config);  // newest first
struct Best {
  std::int64_t count = 0, best = 0;
};
Best handed_in_best(Store& store, std::int64_t user_id, const std::string& config);
// Past-paper sittings of a course started at or after `since`.
std::int64_t paper_sittings_since(Store& store, std::int64_t user_id, std::int64_t course_id, std::int64_t since);

nlohmann::json sitting_answers(Store& store, std::int64_t sitting_id);  // question_id, answer, is_right
// Keeps the answer and the sitting's last position, in one transaction.
void save_sitting_answer(Store& store, std::int64_t sitting_id, std::int64_t question_id, const std::string& answer,
                         bool right, std::int64_t position, std::int64_t now);
void delete_sitting_answer(Store& store, std::int64_t sitting_id, std::int64_t question_id);
// Hands the sitting in with its score and, for a past paper (paper_id > 0),
// records the attempt; false, changing nothing, when it was handed in already.
bool hand_in(Store& store, std::int64_t sitting_id, std::int64_t user_id, std::int64_t score, std::int64_t paper_id,
             std::int64_t now);

}  // namespace kavio::service::exams_store
