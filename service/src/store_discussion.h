// The discussion area's records: comments, replies, likes, reports, the
// learner's notes, feedback on questions and kept key points.
#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kavio::service::discussion_store {

// The records a learner writes and may attach a picture to or delete.
enum class Item { Comment, Reply, Note, Correction, Score };

bool item_exists(Store& store, Item item, std::int64_t id);
bool owns_item(Store& store, Item item, std::int64_t id, std::int64_t user_id);
// The picture of a comment, reply or note.
void set_item_image(Store& store, Item item, std::int64_t id, const std::string& path);
// A picture of a correction, a score or a report ("correction", "score", "report").
void add_feedback_image(Store& store, const std::string& owner, std::int64_t owner_id, const std::string& path);

// ---- comments and replies, as the viewer sees them: every column plus the
// author's nickname, avatar, is_vip, city and likes/liked (comments: replies;
// replies: reply_nickname).
nlohmann::json comment(Store& store, std::int64_t viewer, std::int64_t id);  // null when unknown
std::int64_t comment_count(Store& store, std::int64_t question_id);
nlohmann::json question_comments(Store& store, std::int64_t viewer, std::int64_t question_id, std::int64_t limit,
                                 std::int64_t offset);                     // newest first
nlohmann::json reply(Store& store, std::int64_t viewer, std::int64_t id);  // null when unknown
std::int64_t reply_count(Store& store, std::int64_t comment_id);
nlohmann::json comment_replies(Store& store, std::int64_t viewer, std::int64_t comment_id, std::int64_t limit,
                               std::int64_t offset);  // oldest first
// The author of a reply within a comment; nothing when there is no such reply.
std::optional<std::int64_t> reply_author(Store& store, std::int64_t reply_id, std::int64_t comment_id);

std::int64_t insert_comment(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& text,
                            std::int64_t refer_type, std::int64_t now);
std::int64_t insert_reply(Store& store, std::int64_t comment_id, std::int64_t user_id, const std::string& text,
                          std::int64_t parent_reply_id, std::int64_t reply_user_id, std::int64_t now);
// With its replies, their likes and its own; notes published with it stay.
void delete_comment(Store& store, std::int64_t id);
void delete_reply(Store& store, std::int64_t id);
// kind "comment" or "reply"; a like is kept once.
void like(Store& store, const std::string& kind, std::int64_t item_id, std::int64_t user_id, std::int64_t now);

void insert_report(Store& store, std::int64_t user_id, const std::string& data, const std::string& type,
                   const std::string& remark, std::int64_t now);
// The learner's latest report of `data`; 0 when none.
std::int64_t latest_report(Store& store, std::int64_t user_id, const std::string& data);

// ---- notes: every column plus the question's pure_explain
nlohmann::json note(Store& store, std::int64_t id);  // null when unknown
// The learner's notes, of one question (0: all), whose text matches the
// LIKE pattern (ESCAPE '\'; empty: all); newest first.
nlohmann::json notes(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& pattern);
std::int64_t insert_note(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& text,
                         std::int64_t refer_type, std::int64_t recite_book_point_id, std::int64_t comment_id,
                         std::int64_t now);
void update_note(Store& store, std::int64_t id, const std::string& text, bool drop_image, std::int64_t now);
// The comment published with a note shows the note's picture.
void copy_note_image(Store& store, std::int64_t note_id, std::int64_t comment_id, std::int64_t user_id);
void delete_note(Store& store, std::int64_t id);

// ---- feedback on questions
std::int64_t insert_correction(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t error_type,
                               std::int64_t type, const std::string& remark, std::int64_t chapter_point_id,
                               std::int64_t recite_book_point_id, std::int64_t now);
std::int64_t insert_score(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t stars,
                          const std::string& remark, std::int64_t recite_book_point_id, std::int64_t now);
void insert_useful_report(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& subject,
                          std::int64_t subject_id, std::int64_t now);

// ---- key points
// id, chapter_point_content, chapter_point_demand, chapter of a question; null when unknown.
nlohmann::json key_point_question(Store& store, std::int64_t question_id);
bool point_kept(Store& store, std::int64_t user_id, std::int64_t point_id);
void keep_point(Store& store, std::int64_t user_id, std::int64_t point_id, std::int64_t book_point_id);
void drop_point(Store& store, std::int64_t user_id, std::int64_t point_id);

}  // namespace kavio::service::discussion_store
