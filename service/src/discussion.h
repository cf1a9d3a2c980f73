// The learners' discussion, notes and feedback on questions: what the
// discussion endpoints share with the other lists and pages.
#pragma once

#include "api.h"

namespace kavio::service {

// Per-page sizes of the lists (the client pages by scrolling).
inline constexpr std::int64_t kCommentsPerPage = 5;
inline constexpr std::int64_t kRepliesPerPage = 3;
inline constexpr std::int64_t kNotesPerPage = 5;

// The passage a note or comment quotes (refer_type 1: the question's
// analysis, 3: its mnemonic) as {content, image_url}; null when it quotes none.
nlohmann::json quoted_passage(std::int64_t refer_type, const std::string& explain);

// The key points behind a question as the key-point panel lists them,
// without the learner's kept marks: the first from the question's own
// key-point text (can be kept), the second a general one (cannot:
// e_book_point_id 0). An empty list for a question that does not exist.
nlohmann::json key_points_of(Store& store, std::int64_t question_id);

// The after-reading page of a question's key points, the address behind the
// panel's "看完知识点再答题", and that page itself: its HTML, or "" for a
// question without key points.
std::string key_points_address(std::int64_t question_id);
std::string key_points_page(Store& store, std::int64_t question_id);

}  // namespace kavio::service
