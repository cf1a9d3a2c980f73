// The catalogue area's records: categories, examinations, courses, chapters,
// papers, the home page's entries and offers, app versions, the daily
// exercise's courses, and the progress figures read from the answers.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kavio::service {

struct Progress {
  std::int64_t total = 0;  // questions
  std::int64_t done = 0;   // answered by the learner
  std::int64_t right = 0;  // answered right
};

}  // namespace kavio::service

namespace kavio::service::catalogue_store {

// ---- progress (answers of the "home" scope)
Progress chapter_progress(Store& store, std::int64_t uid, std::int64_t chapter_id);  // whole subtree
Progress course_progress(Store& store, std::int64_t uid, std::int64_t course_id);
Progress paper_progress(Store& store, std::int64_t uid, std::int64_t paper_id);
bool owns_examination(Store& store, std::int64_t uid, std::int64_t exam);

// ---- categories and examinations
// id, name of an examination; null when unknown.
nlohmann::json examination(Store& store, std::int64_t id);
bool examination_exists(Store& store, std::int64_t id);
std::int64_t first_examination(Store& store);                                   // 0 when there is none
nlohmann::json user_examinations(Store& store, std::int64_t user_id);           // id, name
nlohmann::json top_categories(Store& store);                                    // id, name
nlohmann::json category_groups(Store& store, std::int64_t category_id);         // id, name, sort
nlohmann::json ungrouped_examinations(Store& store, std::int64_t category_id);  // id, name, sort
nlohmann::json group_examinations(Store& store, std::int64_t group_id);         // id, name
// Examinations whose name holds the LIKE pattern (ESCAPE '\'); id, name.
nlohmann::json examinations_like(Store& store, const std::string& pattern);

// ---- courses, chapters and papers (all in sort order)
nlohmann::json courses(Store& store, std::int64_t examination_id);  // every column
// id, name of the courses of one kind ("practice", "old_exam").
nlohmann::json courses_of_kind(Store& store, std::int64_t examination_id, const std::string& kind);
// The course when it is of that kind; null otherwise.
nlohmann::json course(Store& store, std::int64_t id, const std::string& kind);
// Chapters directly under `parent_id` (0: the top level); every column.
nlohmann::json chapters(Store& store, std::int64_t course_id, std::int64_t parent_id);
bool chapter_in_course(Store& store, std::int64_t chapter_id, std::int64_t course_id);
bool has_sub_chapters(Store& store, std::int64_t chapter_id);
nlohmann::json papers(Store& store, std::int64_t course_id);  // every column
// id, name, course_id of a chapter or a paper; null when unknown.
nlohmann::json chapter(Store& store, std::int64_t id);
nlohmann::json paper(Store& store, std::int64_t id);
// The questions of a chapter and its sub-chapters, in the order the
// chapter list shows them.
std::vector<std::int64_t> chapter_question_ids(Store& store, std::int64_t chapter_id);
std::vector<std::int64_t> paper_question_ids(Store& store, std::int64_t paper_id);  // in paper order
bool chapter_within(Store& store, std::int64_t root_id, std::int64_t chapter_id);   // the root itself included
bool paper_course_without_exam(Store& store, std::int64_t course_id);
struct Attempts {
  std::int64_t count = 0, best = 0;
};
Attempts paper_attempts(Store& store, std::int64_t user_id, std::int64_t paper_id);
// The chapters holding the learner's collected questions (type 1 favourites,
// 2 wrong questions, 3 none yet), of one course or all (0): id, name,
// course_id, num.
nlohmann::json collected_chapters(Store& store, std::int64_t user_id, std::int64_t type, std::int64_t course_id);

// ---- the home page
nlohmann::json home_entries(Store& store, std::int64_t examination_id);   // the examination's and the common ones
nlohmann::json first_product(Store& store, std::int64_t examination_id);  // every column; null when none
nlohmann::json product(Store& store, std::int64_t id);                    // every column; null when unknown
nlohmann::json app_version(Store& store, const std::string& pf);          // null when none is known
// id, name, question_num of the examination's daily courses.
nlohmann::json daily_course_list(Store& store, std::int64_t examination_id);
std::set<std::int64_t> chosen_daily_courses(Store& store, const std::string& owner);
// Replaces the owner's choice among `offered` by `chosen`, in one transaction.
void choose_daily_courses(Store& store, const std::string& owner, const std::set<std::int64_t>& offered,
                          const std::vector<std::int64_t>& chosen);
void set_min_supported_version(Store& store, const std::string& pf, std::int64_t version_code);

}  // namespace kavio::service::catalogue_store
