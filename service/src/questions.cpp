#include "questions.h"

#include "seed.h"

namespace kavio::service {

using nlohmann::json;

json question_record(const Service& service, const json& row, std::int64_t index) {
  const ServiceConfig& config = service.config();
  auto rich = [&](const char* column) { return expand_origins(text_of(row, column), config); };
  json items = json::parse(expand_origins(text_of(row, "selected_items"), config), nullptr, false);
  json tests = json::parse(expand_origins(text_of(row, "test_items"), config), nullptr, false);
  return {{"id", int_of(row, "id")},
          {"index", index},
          {"style_type", text_of(row, "style_type")},
          {"style_name", text_of(row, "style_name")},
          {"chapter_menu_id", int_of(row, "chapter_id")},
          {"examination_paper_id", int_of(row, "paper_id")},
          {"front_title", rich("front_title")},
          {"title", rich("title")},
          {"selected_items", items.is_array() ? items : json::array()},
          {"test_items", tests.is_array() ? tests : json::array()},
          {"answer", rich("answer")},
          {"pure_explain", rich("pure_explain")},
          {"chapter_point_content", rich("chapter_point_content")},
          {"chapter_point_demand", int_of(row, "chapter_point_demand")},
          {"score", int_of(row, "score")}};
}

}  // namespace kavio::service
