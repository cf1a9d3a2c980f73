// The comment library's records: the learner's own comments, the comments
// they liked and their replies, by service day and searched text.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace kavio::service::comment_library_store {

enum class OwnList { Comments, Likes, Replies };
// Items of the day (0: every day).
std::int64_t own_count(Store& store, OwnList list, std::int64_t user_id, std::int64_t day);
// Items of the day (0: every day) whose text matches the LIKE pattern,
// newest first. Comments and likes: the comment's columns; replies: the
// reply's with replied_text and replied_nickname; all with nickname and the
// question's qid, title, pure_explain, chapter_id, paper_id, position, course_id.
nlohmann::json own_items(Store& store, OwnList list, std::int64_t user_id, std::int64_t day,
                         const std::string& pattern);

}  // namespace kavio::service::comment_library_store
