/*
 * Fills the discussion tables with demo learners, comments and threaded replies. Learners are
 * topped up on every call, while comments are written only when there are none at all. It reads
 * users and questions, so it has to run after seed_if_needed has filled them.
 */
#include "seed.h"

#include <string>

namespace kavio::service {

namespace {

struct SeedLearner {
  std::int64_t id;
  const char* nickname;
  int vip;
  const char* city;
};

// The last learner has an empty nickname and city, which gives readers of these rows a nameless
// author to handle.
constexpr SeedLearner kLearners[] = {
    {20001, "护考加油站", 1, "杭州"}, {20002, "会计小白", 0, "成都"}, {20003, "夜读考生", 0, "武汉"},
    {20004, "一次过", 1, "南京"},     {20005, "刷题达人", 0, "西安"}, {20006, "", 0, ""},
};

const char* kCommentTexts[] = {
    "这道题的关键在题干的限定词，注意审题。",
    "解析写得很清楚，终于弄懂了。",
    "我第一次也选错了，记住口诀就好。",
    "教材第三章有原文，可以对照看看。",
    "这个考点每年都考，一定要掌握。",
    "选项C的说法太绝对，排除法很好用。",
    "做了三遍才记住，加油！",
    "和上一题的区别在于适用条件。",
    "老师讲课时也强调过这一点。",
    "收藏了，考前再看一遍。",
    "有没有同学整理了这一章的笔记？",
    "这题出得很好，容易混淆。",
};

void seed_discussion(Store& store) {
  for (const auto& l : kLearners)
    store.exec("INSERT OR IGNORE INTO learners (id, nickname, avatar, is_vip, city) VALUES (?, ?, ?, ?, ?)",
               {l.id, std::string(l.nickname), std::string(l.id % 2 ? "/uploads/images/avatar-2.png" : ""),
                std::int64_t{l.vip}, std::string(l.city)});
  // The signed-in learners of the seed are learners of the discussion too.
  store.exec(
      "INSERT OR IGNORE INTO learners (id, nickname, avatar, is_vip, city) "
      "SELECT id, nickname, avatar, 1, '上海' FROM users");
  // Any comment at all, even one by a real user, stops the seeding from here on.
  if (!store.row("SELECT id FROM user_comments LIMIT 1").is_null()) return;
  // The first questions of every chapter: the first has two pages and more,
  // the second a few comments, the third none.
  auto questions = store.rows("SELECT id, position FROM questions WHERE chapter_id > 0 AND position <= 3");
  const std::int64_t base_time = 1'780'000'000;
  // n runs on across questions, so neighbouring comments have different authors.
  std::size_t n = 0;
  for (const auto& q : questions) {
    std::int64_t qid = int_of(q, "id");
    std::int64_t position = int_of(q, "position");
    int count = position == 1 ? 12 : position == 2 ? 3 : 0;
    for (int i = 0; i < count; ++i, ++n) {
      const auto& author = kLearners[(n + static_cast<std::size_t>(qid)) % std::size(kLearners)];
      // Each further comment is an hour older than the one before, so ids rise while times fall.
      store.exec("INSERT INTO user_comments (user_id, question_id, describe, created_at) VALUES (?, ?, ?, ?)",
                 {author.id, qid, std::string(kCommentTexts[i % std::size(kCommentTexts)]), base_time - i * 3600});
      std::int64_t comment = store.last_insert_id();
      int replies = i == 0 ? 7 : i == 1 ? 1 : 0;
      // Zero means the reply answers the comment itself; each later reply answers the one just
      // before it, making a single chain.
      std::int64_t previous = 0, previous_user = 0;
      for (int r = 0; r < replies; ++r) {
        const auto& who = kLearners[(static_cast<std::size_t>(r) + 1) % std::size(kLearners)];
        store.exec(
            "INSERT INTO comment_replies (comment_id, user_id, content, parent_reply_id, reply_user_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {comment, who.id, "回复" + std::to_string(r + 1) + "：说得对，我也这么理解。", previous, previous_user,
             base_time + r * 60});
        // Has to be read before the next insert replaces it.
        previous = store.last_insert_id();
        previous_user = who.id;
      }
    }
  }
}

}  // namespace

// One transaction, because a half-written discussion would pass for a complete one at the next
// call's emptiness check.
void prepare_discussion_store(Store& store) {
  store.transaction([&] { seed_discussion(store); });
}

}  // namespace kavio::service
