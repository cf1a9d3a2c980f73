// Practice sequences: the ordered runs of questions a learner works through
// (a chapter with its sub-chapters, a past paper, the day's daily exercise,
// the learner's wrong questions or favourites), the signed context
// (`param_data`) that ties later requests to one sequence and one learner,
// and the learner's answers within a sequence.
#pragma once

#include "api.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace kavio::service {

struct Sequence {
  std::string method;  // as the address named it
  std::string kind;    // "chapter", "paper", "daily", "wrong", "collect"
  // Identity carried in param_data: "chapter:9", "paper:3", "daily:20500",
  // "wrong:c0:m0:p0" (course, chapter and paper filters), "collect:c0:m0:p0".
  std::string key;
  // Where the answers live in user_answers: chapters and papers share "home"
  // (the catalogue's progress figures read it); every other sequence keeps
  // its own record, so redoing wrong questions never touches chapter progress.
  std::string scope;
  std::string title;
  std::int64_t exam_mode = 1;
  std::int64_t window = 10;
  bool nodes = true;  // ten-question summaries offered (is_show_node)
  bool show_score = false;
  std::int64_t course_id = 0;
  std::int64_t chapter_id = 0;
  std::int64_t paper_id = 0;
  std::int64_t day = 0;
  std::vector<std::int64_t> question_ids;
  // The identifying query of every address handed out for this sequence.
  std::vector<std::pair<std::string, std::string>> address;

  bool daily() const { return kind == "daily"; }
  std::int64_t total() const { return static_cast<std::int64_t>(question_ids.size()); }
  // 0-based position of a question, -1 when it is not in the sequence.
  std::int64_t position_of(std::int64_t question_id) const;
};

struct StoredAnswer {
  std::string answer;
  bool right = false;
};

// Resolves the sequence a practice request names (`method` and its ids) and
// checks the request's `param_data` when it carries one. Throws ParamError
// for an unknown method or id, a forged param_data or one that belongs to
// another sequence or learner.
Sequence resolve_sequence(Context& ctx);

// The sequence's signed context for the list response.
std::string make_param_data(Service& service, const Sequence& seq, std::int64_t user_id);
// Checks a param_data text that does not come with a method (favourites):
// signed by this service and issued to this learner. Throws ParamError.
void check_param_data_owner(Context& ctx, const std::string& text);

// The learner's answers to the questions of the sequence, by question id.
std::map<std::int64_t, StoredAnswer> answers_of(Service& service, std::int64_t user_id, const Sequence& seq);

// "app://...?" + the sequence's address + extra pairs, percent-encoded.
std::string sequence_address(const Sequence& seq, const std::string& base,
                             const std::vector<std::pair<std::string, std::string>>& extra = {});

// Judges an answer as the client does: letters of multiple choices in any
// order, BTEST item by item, everything else character for character.
bool judge_answer(const std::string& style_type, const std::string& correct, const std::string& given);
// Empty when `given` is a well-formed answer to the question (a row of the
// questions table); otherwise the reason it is refused.
std::string answer_fault(const nlohmann::json& question, const std::string& given);

// The analysis web page of a sequence, /touch/questions/list (practice_pages.cpp).
void register_practice_pages(httplib::Server& server, Service& service);

}  // namespace kavio::service
