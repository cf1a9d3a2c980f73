/*
 * Formats service times, builds search patterns and composes the addresses that lead from a
 * learner's record back to its question.
 */
#include "library.h"

#include "service_day.h"
#include "store_library.h"

#include <ctime>

namespace kavio::service {

using nlohmann::json;

// The offset is added first and the sum read as UTC, so the host's own time zone has no effect; 0
// gives 1970-01-01 08:00.
std::string service_time_text(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds + kServiceUtcOffsetSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
  return when;
}

std::string contains_pattern(const std::string& keyword) {
  std::string pattern = "%";
  for (char c : keyword) {
    // The backslash is escaped as well, since it is the escape character: 5%_a becomes %5\%\_a%.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

std::string question_address(Store& store, const json& question) {
  if (int_of(question, "qid") <= 0) return "";
  // A chapter_id of 0 marks a question that belongs to a paper; the owner id and the address form
  // follow from that.
  bool in_paper = int_of(question, "chapter_id") == 0;
  std::int64_t owner = in_paper ? int_of(question, "paper_id") : int_of(question, "chapter_id");
  std::int64_t place =
      library_store::place_of_question(store, in_paper, owner, int_of(question, "position"), int_of(question, "qid"));
  std::string url =
      in_paper ? "app://questions/list?method=paper_questions&exam_mode=1&examination_paper_id=" + std::to_string(owner)
               : "app://questions/list?method=chapter_questions&exam_mode=1&course_id=" +
                     std::to_string(int_of(question, "course_id")) + "&chapter_menu_id=" + std::to_string(owner);
  return url + "&answer_position=" + std::to_string(place);
}

}  // namespace kavio::service
