// Helpers shared by the lists of the learner's own records (notes, comments,
// replies, exam sittings): service times, text search, question addresses.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace kavio::service {

// "YYYY-MM-DD HH:MM" on the service's clock (UTC+8), the calendar whose days
// the lists filter by.
std::string service_time_text(std::int64_t unix_seconds);

// A LIKE pattern (ESCAPE '\') that finds `keyword` anywhere in a text, its
// own % and _ matched literally.
std::string contains_pattern(const std::string& keyword);

// The address that opens a question at its place in its chapter's or
// paper's practice. `question` is a row with the columns qid, chapter_id,
// paper_id, position and course_id; empty when qid is missing.
std::string question_address(Store& store, const nlohmann::json& question);

}  // namespace kavio::service
