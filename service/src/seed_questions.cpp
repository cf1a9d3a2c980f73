// Seeded questions: every leaf chapter and every past paper gets a run of
// questions cycling through the seven type codes, with rich text and
// pictures (relative addresses and absolute ones on the service's own
// hosts). Deterministic: the same database comes out on every machine.
#include "seed.h"

#include <array>

namespace kavio::service {

using nlohmann::json;

namespace {

// Both picks in generate() step through this list by g * 5 % 12. As 5 and 12 share no factor,
// twelve successive values of g use every concept once.
const std::array<const char*, 12> kConcepts = {"基本原则", "适用范围", "核心要素", "判断标准", "操作流程", "风险控制",
                                               "常见误区", "时限要求", "责任主体", "评价指标", "记录方法", "复核程序"};
// Entry 0 is the correct statement and the other four are wrong ones; the generators rely on that
// position, so a new correct claim can't simply be appended.
const std::array<const char*, 5> kClaims = {
    "应当结合实际情况综合判断，并保留完整记录", "仅在特殊情况下适用，一般情形不予考虑", "不受其他任何条件的限制",
    "可以由经办人员自行决定，无需复核",         "只需口头说明，不必形成书面材料",
};
const std::array<const char*, 6> kFillAnswers = {"依法依规",     "全程留痕", "分级负责",
                                                 "先评估后实施", "定期复核", "及时报告"};

struct TypeInfo {
  const char* code;
  const char* name;
};
// The order matters: kMixedChapter and g % 7 select types by index.
const std::array<TypeInfo, 7> kTypes = {{{"ATEST", "单选题"},
                                         {"XTEST", "多选题"},
                                         {"PDTEST", "判断题"},
                                         {"A3TEST", "共用题干题"},
                                         {"BTEST", "配伍题"},
                                         {"TKTEST", "填空题"},
                                         {"JDTEST", "简答题"}}};

std::string letter(int i) { return std::string(1, static_cast<char>('A' + i)); }

// One question before it is stored. tests is filled only for BTEST and otherwise stays an empty
// array; score keeps its default of 1 unless a type sets another.
struct Generated {
  std::string style_type, style_name, front_title, title, answer, explain, point;
  json items = json::array();
  json tests = json::array();
  int demand = 3;
  int score = 1;
};

// The picture that some questions carry: relative, or absolute on one of
// the service's own hosts (resolved by expand_origins when served).
std::string picture(int g) {
  // The first matching rule wins, so g = 55 takes this one (figure-2.png) although it is also a
  // multiple of 11. g = 11 gives diagram-4.svg, g = 13 gives figure-2.png on the other host, and g
  // = 1 gives no picture.
  if (g % 5 == 0) return "<p><img src=\"/uploads/images/figure-" + std::to_string(g % 6 + 1) + ".png\" alt=\"图\"></p>";
  if (g % 11 == 0)
    return "<p><img src=\"{origin_localhost}/uploads/images/diagram-" + std::to_string(g % 4 + 1) +
           ".svg\" alt=\"示意图\"></p>";
  if (g % 13 == 0)
    return "<p><img src=\"{origin}/uploads/images/figure-" + std::to_string(g % 6 + 1) + ".png\" alt=\"图\"></p>";
  return "";
}

// `type` indexes kTypes; g varies the content.
Generated generate(int g, const std::string& topic, std::size_t type) {
  Generated q;
  const TypeInfo& t = kTypes[type];
  q.style_type = t.code;
  q.style_name = t.name;
  // g must not be negative, or the remainders here and below would become negative indexes. The
  // offset of 7 keeps the second concept different from the first.
  std::string idea = kConcepts[static_cast<std::size_t>((g * 5) % 12)];
  std::string other = kConcepts[static_cast<std::size_t>((g * 5 + 7) % 12)];
  q.point = "<p>" + topic + "：" + idea + "</p>";
  q.demand = g % 5 + 1;
  std::string pic = picture(g);
  if (q.style_type == "ATEST" || q.style_type == "A3TEST") {
    // The position of the correct option moves with g: g = 1 gives 7 % 5 = 2, so the answer is C.
    // The other options draw from claims 1 to 4, never from the correct claim 0.
    int right = (g * 7) % 5;
    for (int i = 0; i < 5; ++i) {
      std::size_t claim = i == right ? 0 : static_cast<std::size_t>(1 + (i + g) % 4);
      std::string content = idea + kClaims[claim];
      if (g % 17 == 0 && i == 4) content += "<img src=\"{origin}/uploads/images/figure-1.png\" alt=\"选项图\">";
      q.items.push_back({{"option", letter(i)}, {"content", content}});
    }
    q.answer = letter(right);
    if (q.style_type == "A3TEST")
      q.front_title = "<p>（共用题干）某单位在开展“" + topic + "”相关工作时，发现" + idea +
                      "执行不到位，部分环节缺少<strong>书面记录</strong>。</p>";
    q.title = "<p>关于“" + topic + "”中" + idea + "的说法，<strong>正确</strong>的是</p>" + pic;
    q.explain =
        "<p>本题考查" + topic + "的" + idea + "。" + idea + kClaims[0] + "；其余选项表述绝对化或与规定不符。</p>";
  } else if (q.style_type == "XTEST") {
    std::string answer;
    for (int i = 0; i < 5; ++i) {
      // Option A is right every time, the others when g + i is divisible by 3. For g = 2 that adds
      // i = 1 and i = 4, giving "ABE".
      bool right = i == 0 || ((g + i) % 3 == 0);
      if (right) answer += letter(i);
      std::string content =
          right ? std::string(kConcepts[static_cast<std::size_t>((g + i) % 12)]) + "需要纳入" + topic + "的管理范围"
                : std::string(kConcepts[static_cast<std::size_t>((g + i) % 12)]) + "可以完全不予考虑";
      q.items.push_back({{"option", letter(i)}, {"content", content}});
    }
    if (answer.size() < 2) {
      answer += "E";
      q.items[4]["content"] =
          std::string(kConcepts[static_cast<std::size_t>((g + 4) % 12)]) + "需要纳入" + topic + "的管理范围";
    }
    q.answer = answer;
    q.title = "<p>下列关于" + topic + "的表述中，属于<u>必须遵守</u>的有</p>" + pic;
    q.explain = "<p>正确答案为" + answer + "。需要纳入管理范围的事项均须遵守，“完全不予考虑”的说法错误。</p>";
    q.score = 2;
  } else if (q.style_type == "PDTEST") {
    // Even values of g give a true statement (answer A), odd ones a false statement built from
    // claim 2 (answer B).
    bool right = g % 2 == 0;
    q.items = json::array({{{"option", "A"}, {"content", "正确"}}, {{"option", "B"}, {"content", "错误"}}});
    q.answer = right ? "A" : "B";
    q.title = "<p>" + topic + "中，" + idea + (right ? kClaims[0] : kClaims[2]) + "。</p>" + pic;
    q.explain = std::string("<p>该说法") + (right ? "正确" : "错误") + "。" + idea + kClaims[0] + "。</p>";
  } else if (q.style_type == "BTEST") {
    for (int i = 0; i < 5; ++i)
      q.items.push_back({{"option", letter(i)}, {"content", kConcepts[static_cast<std::size_t>((g + i) % 12)]}});
    std::string answer;
    for (int k = 0; k < 3; ++k) {
      // The sub-question names the concept of option pick, computed with the same (g + pick) % 12
      // as the option list, so the two must change together. For g = 1 the picks are 1, 3 and 0,
      // stored as "B,D,A" in the order of the sub-questions.
      int pick = (g + k * 2) % 5;
      q.tests.push_back(
          {{"title", "<p>" + topic + "中与“" + std::string(kConcepts[static_cast<std::size_t>((g + pick) % 12)]) +
                         "”直接对应的是</p>"}});
      if (k) answer += ",";
      answer += letter(pick);
    }
    q.answer = answer;
    q.front_title = "<p>（共用备选答案）</p>";
    q.title = "<p>请为下列各小题选择最合适的备选答案。</p>" + pic;
    q.explain = "<p>各小题依次对应" + answer + "，注意区分" + idea + "与" + other + "。</p>";
    q.score = 3;
  } else if (q.style_type == "TKTEST") {
    // Stored as plain text, unlike the JDTEST answer below, which is markup.
    q.answer = kFillAnswers[static_cast<std::size_t>(g % 6)];
    q.title = "<p>" + topic + "中，" + idea + "的首要要求是<span>____</span>。</p>" + pic;
    q.explain = "<p>" + idea + "的首要要求是“" + q.answer + "”。</p>";
    q.score = 2;
  } else {  // JDTEST
    q.answer = "<p>（1）明确" + idea + "；（2）落实" + other + "；（3）" +
               kFillAnswers[static_cast<std::size_t>(g % 6)] + "，形成闭环。</p>";
    q.title = "<p>简述" + topic + "中" + idea + "的主要内容。</p>" + pic;
    q.explain = "<p>答题要点：围绕" + idea + "与" + other + "两方面展开，条理清楚即可得分。</p>";
    q.score = 5;
  }
  return q;
}

// Any seven consecutive values of g yield each type once, which is why a seven-question paper
// shows them all.
Generated generate(int g, const std::string& topic) { return generate(g, topic, static_cast<std::size_t>(g % 7)); }

// A single-choice code whose answer has two letters: answered as a
// multiple choice.
Generated two_answer_atest(int g, const std::string& topic) {
  // Type 0 supplies the ATEST code, the name, the point and the demand; everything tied to a
  // single right answer is overwritten below. The new title leaves out the picture.
  Generated q = generate(g, topic, 0);
  std::string idea = kConcepts[static_cast<std::size_t>((g * 5) % 12)];
  q.items = json::array();
  for (int i = 0; i < 5; ++i) {
    std::size_t claim = i < 2 ? 0 : static_cast<std::size_t>(1 + (i + g) % 4);
    // A and B carry the same correct claim, so B gets another concept, three places on, to keep
    // their texts apart.
    std::string subject = i == 1 ? std::string(kConcepts[static_cast<std::size_t>((g * 5 + 3) % 12)]) : idea;
    q.items.push_back({{"option", letter(i)}, {"content", subject + kClaims[claim]}});
  }
  q.answer = "AB";
  q.title = "<p>关于“" + topic + "”的说法，<strong>正确</strong>的有</p>";
  q.explain = "<p>A、B两项均" + std::string(kClaims[0]) + "，故答案为AB；其余选项表述绝对化。</p>";
  q.score = 2;
  return q;
}

// The practice chapter that shows every way of answering within its first
// window: type indexes of kTypes, 7 standing for the two-letter ATEST.
const std::array<std::size_t, 24> kMixedChapter = {0, 1, 2, 3, 7, 4, 5, 6, 0, 2, 1, 3,
                                                   0, 4, 5, 2, 7, 6, 0, 1, 2, 3, 4, 5};
constexpr int kLongChapter = 1000;  // the benchmark's sequence
constexpr int kLongPaper = 60;      // more than one page of the answer card

// Callers set either chapter or paper and pass 0 for the other. Options and sub-questions are
// stored as JSON text, and the origin placeholders go in unresolved.
void insert(Store& st, std::int64_t chapter, std::int64_t paper, int position, const Generated& q) {
  st.exec(
      "INSERT INTO questions (chapter_id, paper_id, position, style_type, style_name, front_title, title, "
      "selected_items, test_items, answer, pure_explain, chapter_point_content, chapter_point_demand, score) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {chapter, paper, static_cast<std::int64_t>(position), q.style_type, q.style_name, q.front_title, q.title,
       q.items.dump(), q.tests.dump(), q.answer, q.explain, q.point, static_cast<std::int64_t>(q.demand),
       static_cast<std::int64_t>(q.score)});
}

}  // namespace

int seed_questions(Store& st) {
  // g runs on through the chapters and then the papers, so no two ordinary questions share a
  // value. Changing the length of a run shifts the content of everything after it.
  int g = 0;
  // Leaf chapters: the first three examinations get longer runs; two named
  // chapters are special (see kMixedChapter and kLongChapter).
  json leaves = st.rows(
      "SELECT ch.id, ch.name, c.name AS course, c.sort AS course_sort, c.examination_id FROM chapters ch "
      "JOIN courses c ON c.id = ch.course_id "
      "WHERE NOT EXISTS (SELECT 1 FROM chapters k WHERE k.parent_id = ch.id) ORDER BY ch.id");
  // The query returns only chapters that are nobody's parent, ordered by id, which keeps the
  // assignment of g repeatable.
  for (const auto& leaf : leaves) {
    std::int64_t exam = int_of(leaf, "examination_id"), course_sort = int_of(leaf, "course_sort");
    std::int64_t id = int_of(leaf, "id");
    bool last_chapter = text_of(leaf, "name") == "第三章 综合应用";
    std::string topic = text_of(leaf, "course");
    if (exam == 1 && course_sort == 1 && last_chapter) {
      int position = 1;
      for (std::size_t type : kMixedChapter) {
        // 7 is not a valid index of kTypes and must not reach generate(). It occurs at positions 5
        // and 17.
        Generated q = type == 7 ? two_answer_atest(g, topic) : generate(g, topic, type);
        ++g;
        insert(st, id, 0, position++, q);
      }
    } else if (exam == 9 && course_sort == 2 && last_chapter) {
      // Uses its own range, 100001 to 101000, and leaves g alone, so resizing this chapter doesn't
      // alter any other question.
      for (int i = 1; i <= kLongChapter; ++i) insert(st, id, 0, i, generate(100000 + i, topic));
    } else {
      int count = exam <= 3 ? 6 : 3;
      for (int i = 1; i <= count; ++i) insert(st, id, 0, i, generate(g++, topic));
    }
  }
  json papers = st.rows(
      "SELECT p.id, p.year, e.id AS examination_id, e.name FROM papers p "
      "JOIN courses c ON c.id = p.course_id JOIN examinations e ON e.id = c.examination_id ORDER BY p.id");
  for (const auto& paper : papers) {
    std::int64_t exam = int_of(paper, "examination_id"), year = int_of(paper, "year");
    // Seven questions cover each type once. The one longer paper is the 2021 paper of examination
    // 1.
    int count = exam == 1 && year == 2021 ? kLongPaper : 7;
    for (int i = 1; i <= count; ++i) insert(st, 0, int_of(paper, "id"), i, generate(g++, text_of(paper, "name")));
    // One seeded sequence opens the QR prompt on its first load.
    if (exam == 1 && year == 2022)
      st.exec("INSERT INTO practice_alerts (sequence, alert_type, title, qr_code_url) VALUES (?, 1, ?, ?)",
              {"paper:" + std::to_string(int_of(paper, "id")), std::string("扫码关注“Kavio备考”，每天领取真题解析"),
               std::string("/uploads/images/qr-follow.svg")});
  }
  // Counts the whole table rather than this run's inserts; the two agree when the table starts
  // empty. The present seed gives 1483 chapter questions and 305 paper questions, 1788 in all.
  return static_cast<int>(int_of(st.row("SELECT COUNT(*) AS n FROM questions"), "n"));
}

}  // namespace kavio::service
