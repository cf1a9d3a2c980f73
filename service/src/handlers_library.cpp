// The learner's library: the overviews of the wrong questions (type 2) and
// the favourites (type 1), counted from the learner's own collections.
//
//   user_questions/tab_list_v2  type: tab_list [{key, name, course_type?}]
//                               ("全部" without course_type, then one tab per course kind that holds questions)
//   user_questions/menu_v3      type, aggregate ("1" overview, "0" plain list), course_type (a tab's),
//                               course_id / chapter_menu_id / examination_paper_id (a plain list's filter):
//     today_list, yesterday_list   {name, do_num, total_num, url}: the questions that entered the collection
//                                  today / yesterday (service days, UTC+8); always present, url empty when none
//     course_list                  one row per course (overview) or the filtered group (plain list) that holds
//                                  questions; wrong-question course rows add url1, the course's chapter list
//   `do_num` counts the questions of a group answered again in the collection's own practice; `url` is that
//   practice: app://questions/list?method=user_questions&exam_mode=1&type=T[&course_id][&chapter_menu_id]
//   [&examination_paper_id][&day].
//   (type 3, the noted questions, counts questions with notes; its rows open the notes browser)
//   user_notes/search_list      [course_id] [day] [note_content] page: the learner's notes of the current examination,
//                               newest first, five a page
// All need a signed-in learner; an unknown type or course kind is error_code 1.
#include "library.h"

#include "api.h"
#include "practice.h"
#include "seed.h"
#include "service_day.h"
#include "store_library.h"

#include <vector>

namespace kavio::service {

using nlohmann::json;

namespace {

struct Collection {
  std::int64_t type = 0;
  library_store::Collection records;
};

Collection collection_of(Context& ctx) {
  std::int64_t type = ctx.integer("type", 2);
  if (type == 1) return {1, library_store::Collection::Favourites};
  if (type == 2) return {2, library_store::Collection::Wrong};
  if (type == 3) return {3, library_store::Collection::Noted};
  throw ParamError("类型错误");
}

using Filter = library_store::Filter;
using Counts = library_store::Counts;

Counts counts(Context& ctx, const Collection& col, Filter f) {
  f.user_id = ctx.caller.user_id;
  f.examination_id = ctx.service.current_examination(ctx.caller);
  return library_store::counts(ctx.service.store(), col.records, f);
}

std::string practice_url(const Collection& col, const Filter& f, const std::string& title) {
  if (col.type == 3) {
    // Notes open the notes browser of the same group.
    std::string url = "app://user_notes/list?type=3";
    if (f.course > 0) url += "&course_id=" + std::to_string(f.course);
    if (f.day > 0) url += "&day=" + std::to_string(f.day);
    return url + "&title_name=" + url_encode(title);
  }
  std::string url = "app://questions/list?method=user_questions&exam_mode=1&type=" + std::to_string(col.type);
  if (f.course > 0) url += "&course_id=" + std::to_string(f.course);
  if (f.chapter > 0) url += "&chapter_menu_id=" + std::to_string(f.chapter);
  if (f.paper > 0) url += "&examination_paper_id=" + std::to_string(f.paper);
  if (f.day > 0) url += "&day=" + std::to_string(f.day);
  return url + "&title_name=" + url_encode(title);
}

json row(const std::string& name, const Counts& n, const std::string& url) {
  return {{"name", name}, {"do_num", n.done}, {"total_num", n.total}, {"url", n.total > 0 ? url : ""}};
}

Filter request_filter(Context& ctx) {
  Filter f;
  f.course_kind = ctx.text("course_type");
  if (!f.course_kind.empty() && f.course_kind != "practice" && f.course_kind != "old_exam")
    throw ParamError("题库类型错误");
  f.course = ctx.integer("course_id", 0);
  f.chapter = ctx.integer("chapter_menu_id", 0);
  f.paper = ctx.integer("examination_paper_id", 0);
  if (f.course < 0 || f.chapter < 0 || f.paper < 0) throw ParamError("参数错误");
  return f;
}

json tab_list(Context& ctx) {
  Collection col = collection_of(ctx);
  json tabs = json::array({{{"key", "all"}, {"name", "全部"}}});
  const std::pair<const char*, const char*> kinds[] = {{"practice", "章节练习"}, {"old_exam", "历年真题"}};
  for (const auto& [kind, name] : kinds) {
    Filter f;
    f.course_kind = kind;
    if (counts(ctx, col, f).total > 0) tabs.push_back({{"key", kind}, {"name", name}, {"course_type", kind}});
  }
  return ok({{"tab_list", tabs}});
}

json menu(Context& ctx) {
  Collection col = collection_of(ctx);
  Filter base = request_filter(ctx);
  std::int64_t today = service_day(ctx.now());
  const char* noun = col.type == 2 ? "错题" : col.type == 1 ? "收藏" : "笔记";

  Filter on_today = base, on_yesterday = base;
  on_today.day = today;
  on_yesterday.day = today - 1;
  json out = ok({{"today_list", row(std::string("今日") + noun, counts(ctx, col, on_today),
                                    practice_url(col, on_today, std::string("今日") + noun))},
                 {"yesterday_list", row(std::string("昨日") + noun, counts(ctx, col, on_yesterday),
                                        practice_url(col, on_yesterday, std::string("昨日") + noun))}});

  json groups = json::array();
  Store& st = ctx.service.store();
  if (base.chapter > 0 || base.paper > 0) {
    // A plain list opened for one chapter or paper: that group alone.
    auto named =
        base.chapter > 0 ? library_store::chapter_name(st, base.chapter) : library_store::paper_name(st, base.paper);
    if (!named) throw ParamError("章节不存在");
    Counts n = counts(ctx, col, base);
    if (n.total > 0) groups.push_back(row(*named, n, practice_url(col, base, *named)));
  } else {
    Filter all = base;
    all.user_id = ctx.caller.user_id;
    all.examination_id = ctx.service.current_examination(ctx.caller);
    for (const auto& c : library_store::courses(st, col.records, all)) {
      Filter f = base;
      f.course = int_of(c, "id");
      std::string name = text_of(c, "name");
      json r = row(name, counts(ctx, col, f), practice_url(col, f, name));
      // Wrong questions of a chapter course open the course's chapters first.
      if (col.type == 2 && text_of(c, "kind") == "practice")
        r["url1"] = "app://user_questions/chapter_index?type=2&course_id=" + std::to_string(f.course) +
                    "&title_name=" + url_encode(name);
      groups.push_back(r);
    }
  }
  out["course_list"] = groups;
  return out;
}

// The learner's notes of the current examination (what the overview's rows
// count), newest first, each with its question and the address of the
// question in its chapter's or paper's practice.
json notes_search_list(Context& ctx) {
  std::int64_t course = ctx.integer("course_id", 0);
  std::int64_t day = ctx.integer("day", 0);
  if (course < 0 || day < 0) throw ParamError("参数错误");
  std::string keyword = ctx.text("note_content");
  if (keyword.size() > 300) throw ParamError("搜索内容过长");
  std::string pattern = contains_pattern(keyword);
  json rows = library_store::examination_notes(ctx.service.store(), ctx.caller.user_id,
                                               ctx.service.current_examination(ctx.caller), course, day, pattern);
  json list = json::array();
  for (const auto& r : rows) {
    std::string image = text_of(r, "image");
    list.push_back({{"note_id", std::to_string(int_of(r, "id"))},
                    {"describe", text_of(r, "describe")},
                    {"created_at_text", service_time_text(int_of(r, "created_at"))},
                    {"chapter_question_content", expand_origins(text_of(r, "title"), ctx.service.config())},
                    {"image_url", image.empty() ? "" : ctx.service.config().origin + image},
                    {"url", question_address(ctx.service.store(), r)}});
  }
  return paged(list, ctx.page(), 5, "user_notes");
}

}  // namespace

void register_library_endpoints(Service& service) {
  service.add({Family::Api}, "user_questions/tab_list_v2", {tab_list, Access::SignedIn});
  service.add({Family::Api}, "user_questions/menu_v3", {menu, Access::SignedIn});
  service.add({Family::Api}, "user_notes/search_list", {notes_search_list, Access::SignedIn});
}

}  // namespace kavio::service
