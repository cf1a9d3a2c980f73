/*
 * Builds the queries for a learner's own comments, liked comments and replies from one set of SQL
 * fragments per list. own_sql picks the set, own_where turns it into the filter, and own_count and
 * own_items join the two into a COUNT or a full listing. Both read through the same FROM and
 * WHERE, so a count and a listing with the pattern "%" cover the same rows.
 */
#include "store_comment_library.h"

namespace kavio::service::comment_library_store {

using nlohmann::json;

namespace {

const char* kQuestionColumns =
    "q.id AS qid, q.title, q.pure_explain, q.chapter_id, q.paper_id, q.position, "
    "COALESCE(ch.course_id, p.course_id) AS course_id";
// Needs a table with the alias c before it. The joins are LEFT, so an item whose question is gone
// still appears, with null question columns.
const char* kQuestionJoins =
    " LEFT JOIN questions q ON q.id = c.question_id LEFT JOIN chapters ch ON ch.id = q.chapter_id "
    "LEFT JOIN papers p ON p.id = q.paper_id ";

// The name a learner goes by in the discussion; `id` is one of our column names.
std::string nickname_of(const std::string& id) {
  // learners is asked before users, and NULLIF turns a blank nickname into NULL so that the next
  // source is tried.
  return "COALESCE((SELECT NULLIF(nickname, '') FROM learners WHERE id = " + id +
         "), (SELECT NULLIF(nickname, '') FROM users WHERE id = " + id + "), '考友')";
}

struct OwnSql {
  std::string select, from;
  const char* learner;  // the column naming the learner
  const char* when;     // the moment that dates an item
  const char* text;     // the searched text
  const char* order;
};

const OwnSql& own_sql(OwnList list) {
  static const OwnSql comments{
      std::string("c.*, ") + kQuestionColumns + ", " + nickname_of("c.user_id") + " AS nickname",
      std::string("FROM user_comments c") + kQuestionJoins,
      "c.user_id",
      "c.created_at",
      "c.describe",
      "c.created_at DESC, c.id DESC"};
  // Reads comments.select, so it must stay declared after comments. The day and the order follow
  // the moment of the like, not that of the comment.
  static const OwnSql likes{comments.select,
                            "FROM discussion_likes k JOIN user_comments c ON k.kind = 'comment' AND c.id = k.item_id" +
                                std::string(kQuestionJoins),
                            "k.user_id",
                            "k.created_at",
                            "c.describe",
                            "k.created_at DESC, c.id DESC"};
  // The text replied to: the parent reply's, else the comment's; its author likewise.
  static const OwnSql replies{
      std::string("r.*, ") + kQuestionColumns + ", " + nickname_of("r.user_id") +
          " AS nickname, CASE WHEN r.parent_reply_id > 0 THEN COALESCE(pr.content, '') ELSE c.describe END AS "
          "replied_text, CASE WHEN r.reply_user_id > 0 THEN " +
          nickname_of("r.reply_user_id") + " ELSE " + nickname_of("c.user_id") + " END AS replied_nickname",
      "FROM comment_replies r JOIN user_comments c ON c.id = r.comment_id "
      "LEFT JOIN comment_replies pr ON pr.id = r.parent_reply_id" +
          std::string(kQuestionJoins),
      "r.user_id",
      "r.created_at",
      "r.content",
      "r.created_at DESC, r.id DESC"};
  return list == OwnList::Comments ? comments : list == OwnList::Likes ? likes : replies;
}

// ?1 the learner, ?2 the service day (0: every day), ?3 the LIKE pattern.
std::string own_where(const OwnSql& sql) {
  // Numbered parameters let ?2 appear twice yet be bound once; with day 0 the first half is true
  // and the date no longer matters.
  return std::string(" WHERE ") + sql.learner + " = ?1 AND (?2 = 0 OR service_day(" + sql.when + ") = ?2) AND " +
         sql.text + " LIKE ?3 ESCAPE '\\'";
}

}  // namespace

std::int64_t own_count(Store& store, OwnList list, std::int64_t user_id, std::int64_t day) {
  const OwnSql& sql = own_sql(list);
  // The pattern "%" lets any text through and keeps the three parameters own_where expects.
  return int_of(store.row("SELECT COUNT(*) AS n " + sql.from + own_where(sql), {user_id, day, std::string("%")}), "n");
}

json own_items(Store& store, OwnList list, std::int64_t user_id, std::int64_t day, const std::string& pattern) {
  const OwnSql& sql = own_sql(list);
  return store.rows("SELECT " + sql.select + " " + sql.from + own_where(sql) + " ORDER BY " + sql.order,
                    {user_id, day, pattern});
}

}  // namespace kavio::service::comment_library_store
