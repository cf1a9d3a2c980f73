// The library area's records: the learner's collections (favourites, wrong
// questions, noted questions) grouped by course, chapter, paper and day, and
// the notes search.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kavio::service::library_store {

enum class Collection { Favourites = 1, Wrong = 2, Noted = 3 };

// One group of a collection; 0 or "" means no filter.
struct Filter {
  std::int64_t user_id = 0, examination_id = 0;
  std::string course_kind;                                   // "practice", "old_exam"
  std::int64_t course = 0, chapter = 0, paper = 0, day = 0;  // day: service day (UTC+8)
};

struct Counts {
  std::int64_t done = 0, total = 0;  // done: answered again in the collection's own practice
};

Counts counts(Store& store, Collection collection, const Filter& filter);
// id, name, kind of the courses holding questions of the filter, chapter
// courses first, in sort order.
nlohmann::json courses(Store& store, Collection collection, const Filter& filter);
std::optional<std::string> chapter_name(Store& store, std::int64_t chapter_id);
std::optional<std::string> paper_name(Store& store, std::int64_t paper_id);

// The learner's notes of an examination, newest first, each with its
// question (id, describe, image, created_at, qid, title, chapter_id,
// paper_id, position, course_id); course and day 0 mean all.
nlohmann::json examination_notes(Store& store, std::int64_t user_id, std::int64_t examination_id, std::int64_t course,
                                 std::int64_t day, const std::string& pattern);
// The 1-based place of a question in its chapter (or paper).
std::int64_t place_of_question(Store& store, bool in_paper, std::int64_t owner_id, std::int64_t position,
                               std::int64_t question_id);

}  // namespace kavio::service::library_store
