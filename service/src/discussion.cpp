/*
 * Assembles the two key points of a question, as JSON and as an HTML page rendered from that same
 * JSON, and picks the passage that a note or comment quotes. The page follows any change to
 * key_points_of, so a question without a row gives an empty list and then an empty page.
 */
#include "discussion.h"

#include "http_server.h"
#include "store_discussion.h"

namespace kavio::service {

using nlohmann::json;

json key_points_of(Store& store, std::int64_t question_id) {
  json row = discussion_store::key_point_question(store, question_id);
  if (row.is_null()) return json::array();
  std::string chapter = text_of(row, "chapter");
  // The ids are computed from the question id, so question 42 gets 421 and 422 and no two
  // questions share one.
  std::int64_t first = question_id * 10 + 1, second = question_id * 10 + 2;
  return json::array({{{"id", first},
                       {"name", chapter.empty() ? "本题考点" : chapter + "考点"},
                       {"demand", int_of(row, "chapter_point_demand")},
                       {"demand_content", "掌握"},
                       {"years_content", "近5年考过3次"},
                       {"content", text_of(row, "chapter_point_content")},
                       {"source", "考试大纲"},
                       {"e_book_point_id", first}},
                      {{"id", second},
                       {"name", "相关知识"},
                       {"demand", 2},
                       {"demand_content", "熟悉"},
                       {"years_content", ""},
                       {"content", "<p>与本题相关的基础知识，理解即可。</p>"},
                       {"source", ""},
                       {"e_book_point_id", 0}}});
}

std::string key_points_address(std::int64_t question_id) {
  return "/m/chapter_points/detail?chapter_question_id=" + std::to_string(question_id);
}

// The key-point texts are the service's own seeded HTML; names are escaped.
std::string key_points_page(Store& store, std::int64_t question_id) {
  json points = key_points_of(store, question_id);
  if (points.empty()) return "";
  std::string body;
  for (const auto& point : points) {
    body += "<section><h2>" + html_escape(text_of(point, "name")) + "</h2><p>考纲要求：" +
            html_escape(text_of(point, "demand_content")) + "</p>" + text_of(point, "content") + "</section>";
  }
  return web_page("考点详情", body + "<section><p>看完知识点，回到题目继续作答。</p></section>");
}

// Type 1 hands back the caller's text, while type 3 returns a fixed mnemonic and ignores it. Any
// other type gives null, which comment_item takes as the sign to leave refer_data out.
json quoted_passage(std::int64_t refer_type, const std::string& explain) {
  if (refer_type == 1) return {{"content", explain}, {"image_url", ""}};
  if (refer_type == 3) return {{"content", "口诀速记 先看题干关键词，再排除绝对化表述。"}, {"image_url", ""}};
  return nullptr;
}

}  // namespace kavio::service
