/*
 * Reads and writes the discussion tables through short SQL statements, with the request's values
 * bound as parameters. Comments and replies are read through two shared SELECT builders that add
 * the author and the likes as one viewer sees them, so a single item and a page of items have the
 * same columns. Inserts whose id the caller needs go through one helper that holds the store's
 * lock. Pictures are attached in a later call with that id, and deleting a comment or reply also
 * clears the rows that hang on it.
 */
#include "store_discussion.h"

namespace kavio::service::discussion_store {

using nlohmann::json;

namespace {

// Fixed table names per item: nothing of a request names a table.
const char* table_of(Item item) {
  // The result is pasted into SQL text, so it has to be a literal from here. A new Item needs its
  // own case, and its table needs an id and a user_id column for owns_item to work.
  switch (item) {
    case Item::Comment: return "user_comments";
    case Item::Reply: return "comment_replies";
    case Item::Note: return "user_notes";
    case Item::Correction: return "corrections";
    case Item::Score: return "scoring_records";
  }
  return "";
}

// Needs the aliases l (learners) and u (users) in the query around it. A blank learner nickname or
// avatar falls back to the users row, and an author found in neither table gets empty strings and
// is_vip 0.
const char* kAuthor =
    "COALESCE(NULLIF(l.nickname, ''), u.nickname, '') AS nickname, COALESCE(NULLIF(l.avatar, ''), u.avatar, '') AS "
    "avatar, COALESCE(l.is_vip, 0) AS is_vip, COALESCE(l.city, '') AS city";

// The viewer's ? stands in the select list, ahead of those in `where`, so callers bind the viewer
// first. `where` ends the statement and may therefore carry ORDER BY and LIMIT too.
std::string comment_select(const std::string& where) {
  return std::string("SELECT c.*, ") + kAuthor +
         ", (SELECT COUNT(*) FROM discussion_likes k WHERE k.kind = 'comment' AND k.item_id = c.id) AS likes, "
         "EXISTS (SELECT 1 FROM discussion_likes k WHERE k.kind = 'comment' AND k.item_id = c.id AND k.user_id = ?) "
         "AS liked, (SELECT COUNT(*) FROM comment_replies r WHERE r.comment_id = c.id) AS replies "
         "FROM user_comments c LEFT JOIN learners l ON l.id = c.user_id LEFT JOIN users u ON u.id = c.user_id WHERE " +
         where;
}

// Binds the viewer first, as comment_select does. The second pair of joins, rl and ru, finds the
// person replied to; when neither has a row, as for a reply to nobody in particular, the name
// falls back to the fixed one.
std::string reply_select(const std::string& where) {
  return std::string("SELECT r.*, ") + kAuthor +
         ", COALESCE(NULLIF(rl.nickname, ''), ru.nickname, '考友') AS reply_nickname, "
         "(SELECT COUNT(*) FROM discussion_likes k WHERE k.kind = 'reply' AND k.item_id = r.id) AS likes, "
         "EXISTS (SELECT 1 FROM discussion_likes k WHERE k.kind = 'reply' AND k.item_id = r.id AND k.user_id = ?) "
         "AS liked FROM comment_replies r LEFT JOIN learners l ON l.id = r.user_id LEFT JOIN users u ON u.id = "
         "r.user_id LEFT JOIN learners rl ON rl.id = r.reply_user_id LEFT JOIN users ru ON ru.id = r.reply_user_id "
         "WHERE " +
         where;
}

// The inner join means a note whose question no longer exists is not returned.
const char* kNoteSelect =
    "SELECT n.*, q.pure_explain FROM user_notes n JOIN questions q ON q.id = n.question_id WHERE ";

// Runs an INSERT and gives its row id, both under the store's lock.
std::int64_t insert(Store& store, const std::string& sql, const std::vector<SqlValue>& args) {
  // The last insert id is shared state of the store: without the lock around both calls, another
  // thread's INSERT could come between them and its id would be returned here.
  std::lock_guard lock(store.mutex());
  store.exec(sql, args);
  return store.last_insert_id();
}

}  // namespace

bool item_exists(Store& store, Item item, std::int64_t id) {
  return !store.row(std::string("SELECT id FROM ") + table_of(item) + " WHERE id = ?", {id}).is_null();
}

bool owns_item(Store& store, Item item, std::int64_t id, std::int64_t user_id) {
  // False for an unknown id as well as for another learner's item; item_exists tells the two
  // apart.
  return !store.row(std::string("SELECT id FROM ") + table_of(item) + " WHERE id = ? AND user_id = ?", {id, user_id})
              .is_null();
}

void set_item_image(Store& store, Item item, std::int64_t id, const std::string& path) {
  // An unknown id changes nothing and is not reported.
  store.exec(std::string("UPDATE ") + table_of(item) + " SET image = ? WHERE id = ?", {path, id});
}

void add_feedback_image(Store& store, const std::string& owner, std::int64_t owner_id, const std::string& path) {
  store.exec("INSERT INTO feedback_images (owner, owner_id, image) VALUES (?, ?, ?)", {owner, owner_id, path});
}

json comment(Store& store, std::int64_t viewer, std::int64_t id) {
  return store.row(comment_select("c.id = ?"), {viewer, id});
}

std::int64_t comment_count(Store& store, std::int64_t question_id) {
  return int_of(store.row("SELECT COUNT(*) AS n FROM user_comments WHERE question_id = ?", {question_id}), "n");
}

json question_comments(Store& store, std::int64_t viewer, std::int64_t question_id, std::int64_t limit,
                       std::int64_t offset) {
  // The id breaks ties between comments of the same moment, so pages neither repeat nor skip them
  // while the data stays the same. Limit 10 with offset 20 gives the 21st to the 30th newest.
  return store.rows(comment_select("c.question_id = ? ORDER BY c.created_at DESC, c.id DESC LIMIT ? OFFSET ?"),
                    {viewer, question_id, limit, offset});
}

json reply(Store& store, std::int64_t viewer, std::int64_t id) {
  return store.row(reply_select("r.id = ?"), {viewer, id});
}

std::int64_t reply_count(Store& store, std::int64_t comment_id) {
  return int_of(store.row("SELECT COUNT(*) AS n FROM comment_replies WHERE comment_id = ?", {comment_id}), "n");
}

json comment_replies(Store& store, std::int64_t viewer, std::int64_t comment_id, std::int64_t limit,
                     std::int64_t offset) {
  return store.rows(reply_select("r.comment_id = ? ORDER BY r.id LIMIT ? OFFSET ?"),
                    {viewer, comment_id, limit, offset});
}

std::optional<std::int64_t> reply_author(Store& store, std::int64_t reply_id, std::int64_t comment_id) {
  // Asking for both ids keeps a reply of some other comment from being accepted as a parent here.
  json p = store.row("SELECT user_id FROM comment_replies WHERE id = ? AND comment_id = ?", {reply_id, comment_id});
  if (p.is_null()) return std::nullopt;
  return int_of(p, "user_id");
}

std::int64_t insert_comment(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& text,
                            std::int64_t refer_type, std::int64_t now) {
  // The picture is not part of the insert: set_item_image or copy_note_image adds it once the id
  // is known.
  return insert(
      store,
      "INSERT INTO user_comments (user_id, question_id, describe, refer_type, created_at) VALUES (?, ?, ?, ?, ?)",
      {user_id, question_id, text, refer_type, now});
}

std::int64_t insert_reply(Store& store, std::int64_t comment_id, std::int64_t user_id, const std::string& text,
                          std::int64_t parent_reply_id, std::int64_t reply_user_id, std::int64_t now) {
  // A parent_reply_id or reply_user_id of 0 means the reply answers the comment itself; the
  // learner's own reply list tests both with > 0.
  return insert(
      store,
      "INSERT INTO comment_replies (comment_id, user_id, content, parent_reply_id, reply_user_id, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {comment_id, user_id, text, parent_reply_id, reply_user_id, now});
}

void delete_comment(Store& store, std::int64_t id) {
  store.transaction([&] {
    // The likes of the replies have to go first: the subquery finds them through comment_replies,
    // and after the next statement it would find none. The transaction keeps a failure midway from
    // leaving half of the thread behind.
    store.exec(
        "DELETE FROM discussion_likes WHERE kind = 'reply' AND item_id IN "
        "(SELECT id FROM comment_replies WHERE comment_id = ?)",
        {id});
    store.exec("DELETE FROM comment_replies WHERE comment_id = ?", {id});
    store.exec("DELETE FROM discussion_likes WHERE kind = 'comment' AND item_id = ?", {id});
    // The note outlives the comment, so its link is reset to 0 rather than left pointing at a
    // deleted row.
    store.exec("UPDATE user_notes SET comment_id = 0 WHERE comment_id = ?", {id});
    store.exec("DELETE FROM user_comments WHERE id = ?", {id});
  });
}

void delete_reply(Store& store, std::int64_t id) {
  store.transaction([&] {
    // Replies that name this one as their parent stay and keep its id in parent_reply_id, so
    // readers must cope with a parent that is gone.
    store.exec("DELETE FROM discussion_likes WHERE kind = 'reply' AND item_id = ?", {id});
    store.exec("DELETE FROM comment_replies WHERE id = ?", {id});
  });
}

void like(Store& store, const std::string& kind, std::int64_t item_id, std::int64_t user_id, std::int64_t now) {
  // A repeated like is ignored rather than updated, so created_at stays that of the first one,
  // which is the moment the learner's list of likes is sorted by.
  store.exec("INSERT OR IGNORE INTO discussion_likes (kind, item_id, user_id, created_at) VALUES (?, ?, ?, ?)",
             {kind, item_id, user_id, now});
}

void insert_report(Store& store, std::int64_t user_id, const std::string& data, const std::string& type,
                   const std::string& remark, std::int64_t now) {
  store.exec("INSERT INTO comment_reports (user_id, data, type, remark, created_at) VALUES (?, ?, ?, ?, ?)",
             {user_id, data, type, remark, now});
}

std::int64_t latest_report(Store& store, std::int64_t user_id, const std::string& data) {
  // `data` is compared as a whole string, so it must be written exactly as it was in
  // insert_report. The highest id is taken as the latest.
  return int_of(store.row("SELECT id FROM comment_reports WHERE user_id = ? AND data = ? ORDER BY id DESC LIMIT 1",
                          {user_id, data}),
                "id");
}

json note(Store& store, std::int64_t id) { return store.row(std::string(kNoteSelect) + "n.id = ?", {id}); }

json notes(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& pattern) {
  // The conditions and args grow in step, because each plain ? takes the next value. For user 3,
  // question 7 and pattern "%tax%" the arguments are 3, 7, "%tax%"; adding a condition without its
  // value at the same point would shift the rest.
  std::string where = "n.user_id = ?";
  std::vector<SqlValue> args{user_id};
  if (question_id > 0) {
    where += " AND n.question_id = ?";
    args.emplace_back(question_id);
  }
  if (!pattern.empty()) {
    where += " AND n.describe LIKE ? ESCAPE '\\'";
    args.emplace_back(pattern);
  }
  return store.rows(std::string(kNoteSelect) + where + " ORDER BY n.created_at DESC, n.id DESC", args);
}

std::int64_t insert_note(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& text,
                         std::int64_t refer_type, std::int64_t recite_book_point_id, std::int64_t comment_id,
                         std::int64_t now) {
  // now is bound twice, so a new note starts with updated_at equal to created_at. comment_id links
  // it to the comment published with it, and delete_comment finds the note by that link.
  return insert(store,
                "INSERT INTO user_notes (user_id, question_id, describe, refer_type, recite_book_point_id, comment_id, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {user_id, question_id, text, refer_type, recite_book_point_id, comment_id, now, now});
}

void update_note(Store& store, std::int64_t id, const std::string& text, bool drop_image, std::int64_t now) {
  // Without drop_image the stored picture is left alone. created_at is untouched either way, so an
  // edited note keeps its place in notes().
  if (drop_image)
    store.exec("UPDATE user_notes SET describe = ?, image = '', updated_at = ? WHERE id = ?", {text, now, id});
  else
    store.exec("UPDATE user_notes SET describe = ?, updated_at = ? WHERE id = ?", {text, now, id});
}

void copy_note_image(Store& store, std::int64_t note_id, std::int64_t comment_id, std::int64_t user_id) {
  // Copies the value as it is now, so the note's picture must be stored before this call, and a
  // later change to it does not reach the comment. The user_id condition limits the write to the
  // learner's own comment.
  store.exec(
      "UPDATE user_comments SET image = (SELECT image FROM user_notes WHERE id = ?) WHERE id = ? AND user_id = ?",
      {note_id, comment_id, user_id});
}

// Removes the note alone; a comment published with it stays.
void delete_note(Store& store, std::int64_t id) { store.exec("DELETE FROM user_notes WHERE id = ?", {id}); }

std::int64_t insert_correction(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t error_type,
                               std::int64_t type, const std::string& remark, std::int64_t chapter_point_id,
                               std::int64_t recite_book_point_id, std::int64_t now) {
  // The returned id is what add_feedback_image takes as owner_id when a picture follows.
  return insert(store,
                "INSERT INTO corrections (user_id, question_id, error_type, type, remark, chapter_point_id, "
                "recite_book_point_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {user_id, question_id, error_type, type, remark, chapter_point_id, recite_book_point_id, now});
}

std::int64_t insert_score(Store& store, std::int64_t user_id, std::int64_t question_id, std::int64_t stars,
                          const std::string& remark, std::int64_t recite_book_point_id, std::int64_t now) {
  // The stars go into the column spelled raring, and the SQL has to use that spelling. Their range
  // is not checked at this level.
  return insert(store,
                "INSERT INTO scoring_records (user_id, question_id, raring, remark, recite_book_point_id, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {user_id, question_id, stars, remark, recite_book_point_id, now});
}

void insert_useful_report(Store& store, std::int64_t user_id, std::int64_t question_id, const std::string& subject,
                          std::int64_t subject_id, std::int64_t now) {
  store.exec(
      "INSERT INTO useful_reports (user_id, question_id, subject, subject_id, created_at) VALUES (?, ?, ?, ?, ?)",
      {user_id, question_id, subject, subject_id, now});
}

json key_point_question(Store& store, std::int64_t question_id) {
  // The LEFT JOIN keeps questions that belong to no chapter; their chapter name is then empty.
  return store.row(
      "SELECT q.id, q.chapter_point_content, q.chapter_point_demand, COALESCE(ch.name, '') AS chapter "
      "FROM questions q LEFT JOIN chapters ch ON ch.id = q.chapter_id WHERE q.id = ?",
      {question_id});
}

bool point_kept(Store& store, std::int64_t user_id, std::int64_t point_id) {
  // Selects a constant, since only the presence of a row matters.
  return !store
              .row("SELECT 1 AS k FROM collect_chapter_points WHERE user_id = ? AND chapter_point_id = ?",
                   {user_id, point_id})
              .is_null();
}

void keep_point(Store& store, std::int64_t user_id, std::int64_t point_id, std::int64_t book_point_id) {
  // A plain INSERT, without the OR IGNORE that like() uses, so point_kept is the way to learn
  // beforehand whether the point is there already.
  store.exec("INSERT INTO collect_chapter_points (user_id, chapter_point_id, e_book_point_id) VALUES (?, ?, ?)",
             {user_id, point_id, book_point_id});
}

void drop_point(Store& store, std::int64_t user_id, std::int64_t point_id) {
  // Removing a point that is not kept does nothing.
  store.exec("DELETE FROM collect_chapter_points WHERE user_id = ? AND chapter_point_id = ?", {user_id, point_id});
}

}  // namespace kavio::service::discussion_store
