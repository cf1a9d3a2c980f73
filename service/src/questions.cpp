/*
 * Builds the client's JSON record from one stored question row: text columns have their origins
 * expanded, the two list columns are parsed into arrays, and numbers are copied across. The base
 * keys are present for every row, while the study keys are added only for chapter questions at
 * stored positions 1 and 2.
 */
#include "questions.h"

#include "seed.h"

namespace kavio::service {

using nlohmann::json;

json question_record(const Service& service, const json& row, std::int64_t index) {
  const ServiceConfig& config = service.config();
  auto rich = [&](const char* column) { return expand_origins(text_of(row, column), config); };
  // Origins are expanded in the raw text, before parsing, so they are resolved at any depth of the
  // list. With exceptions off, malformed text gives a discarded value, which the is_array test
  // below turns into an empty list.
  json items = json::parse(expand_origins(text_of(row, "selected_items"), config), nullptr, false);
  json tests = json::parse(expand_origins(text_of(row, "test_items"), config), nullptr, false);
  json record = {{"id", int_of(row, "id")},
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
  // The study tools' seed content: the first question of every chapter has a
  // stem audio and video, the second a mnemonic, an extension and a video
  // analysis.
  if (int_of(row, "chapter_id") > 0) {
    // The stored position decides, not `index`: a question at position 1 keeps its audio and video
    // even when a sequence shows it fifth, with index 4.
    std::int64_t position = int_of(row, "position");
    if (position == 1) {
      record["question_audio_url"] = config.origin + "/media/question-audio.wav";
      record["question_video_url"] = config.origin + "/media/question-video.webm";
    } else if (position == 2) {
      record["recite_book_point"] = {{"id", int_of(row, "id")}, {"title", "口诀速记"}};
      record["mnemonic_content"] = "<p>先看题干关键词，再排除绝对化表述。</p>";
      record["expand_title"] = "知识延伸";
      record["expand_content"] = "<p>本知识点在历年考试中常与相关章节综合出题，复习时注意前后联系。</p>";
      record["explain_video"] = config.origin + "/media/question-video.webm";
    }
  }
  return record;
}

}  // namespace kavio::service
