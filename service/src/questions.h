// The question record as the client reads it, built from a stored question.
// Shared by every endpoint that hands out questions (lists, collections,
// papers).
#pragma once

#include "api.h"

namespace kavio::service {

// `row` is a row of the questions table (all columns); `index` is the
// question's 0-based position in the whole sequence. Seeded picture
// addresses on the service's own hosts are resolved to its origin.
nlohmann::json question_record(const Service& service, const nlohmann::json& row, std::int64_t index);

}  // namespace kavio::service
