// The learners' discussion, notes and feedback on questions: their tables,
// the seeded discussion, and the records as the client reads them.
#pragma once

#include "api.h"

namespace kavio::service {

// Seeds the discussion of the first questions when it is empty: comments
// and replies from several learners, enough to fill more than one page.
void prepare_discussion_store(Store& store);

// Per-page sizes of the lists (the client pages by scrolling).
inline constexpr std::int64_t kCommentsPerPage = 5;
inline constexpr std::int64_t kRepliesPerPage = 3;
inline constexpr std::int64_t kNotesPerPage = 5;

// The passage a note or comment quotes (refer_type 1: the question's
// analysis, 3: its mnemonic) as {content, image_url}; null when it quotes none.
nlohmann::json quoted_passage(std::int64_t refer_type, const std::string& explain);

void register_discussion_endpoints(Service& service);

}  // namespace kavio::service
