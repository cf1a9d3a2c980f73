// The catalogue: categories and examinations, the switch of the current
// examination, question banks, courses, chapters, past papers and the
// wrong-question chapters.
#include "api.h"
#include "catalogue.h"
#include "store_practice.h"

namespace kavio::service {

using nlohmann::json;

// ---- Shared figures -----------------------------------------------------

Progress chapter_progress(Service& s, std::int64_t uid, std::int64_t chapter_id) {
  return catalogue_store::chapter_progress(s.store(), uid, chapter_id);
}

Progress course_progress(Service& s, std::int64_t uid, std::int64_t course_id) {
  return catalogue_store::course_progress(s.store(), uid, course_id);
}

Progress paper_progress(Service& s, std::int64_t uid, std::int64_t paper_id) {
  return catalogue_store::paper_progress(s.store(), uid, paper_id);
}

bool owns_examination(Service& s, std::int64_t uid, std::int64_t exam) {
  return catalogue_store::owns_examination(s.store(), uid, exam);
}

std::string buy_url(std::int64_t product_id) { return "/m/products/detail?product_id=" + std::to_string(product_id); }

namespace {

// A parent_id of 0 means the top level of the course and is left out of the address. Course 3 with
// parent 12 gives "course_id=3&parent_id=12" before the encoded title.
std::string chapters_url(std::int64_t course_id, std::int64_t parent_id, const std::string& title) {
  std::string url = "app://chapter_menus/index?course_id=" + std::to_string(course_id);
  if (parent_id > 0) url += "&parent_id=" + std::to_string(parent_id);
  return url + "&title_name=" + url_encode(title);
}

// Opens the questions of one chapter. Callers use it for chapters without sub-chapters and
// chapters_url for the rest.
std::string chapter_questions_url(std::int64_t course_id, std::int64_t chapter_id, const std::string& title) {
  return "app://questions/list?method=chapter_questions&exam_mode=1&course_id=" + std::to_string(course_id) +
         "&chapter_menu_id=" + std::to_string(chapter_id) + "&title_name=" + url_encode(title);
}

std::string old_exam_url(std::int64_t exam) {
  return "app://courses/old_exam?examination_id=" + std::to_string(exam) + "&title=" + url_encode("历年真题");
}

}  // namespace

// Builds one card per course of the examination, in the order the store returns them, with the
// caller's own progress. Each course and each top-level chapter costs its own progress lookup, so
// the work grows with the size of the examination.
json exam_menu_cards(Service& s, const Caller& caller, std::int64_t exam) {
  json cards = json::array();
  for (const auto& c : catalogue_store::courses(s.store(), exam)) {
    std::int64_t cid = int_of(c, "id");
    std::string name = text_of(c, "name");
    Progress p = course_progress(s, caller.user_id, cid);
    json card = {{"id", cid},
                 {"course_id", cid},
                 {"name", name},
                 {"desc", "共" + std::to_string(p.total) + "题"},
                 {"button_text", "开始练习"},
                 {"do_num", p.done},
                 {"total_num", p.total},
                 {"question_num", p.total}};
    // A past-paper card is addressed by examination, not by course, so two such courses in one
    // examination would open the same page. These cards also carry no "list" key.
    if (text_of(c, "kind") == "old_exam") {
      card["url"] = old_exam_url(exam);
      card["button_text"] = "去做真题";
    } else {
      card["url"] = chapters_url(cid, 0, name);
      json sections = json::array();
      for (const auto& ch : catalogue_store::chapters(s.store(), cid, 0)) {
        Progress cp = chapter_progress(s, caller.user_id, int_of(ch, "id"));
        // A chapter without sub-chapters opens its questions directly. One that has them opens the
        // chapter list again, one level down, with its own id as parent_id.
        bool leaf = !catalogue_store::has_sub_chapters(s.store(), int_of(ch, "id"));
        sections.push_back(
            {{"id", int_of(ch, "id")},
             {"chapter_point_title", text_of(ch, "name")},
             {"chapter_point_desc", cp.done > 0 ? "已做" + std::to_string(cp.done) + "题" : std::string()},
             {"do_num", cp.done},
             {"all_num", cp.total},
             {"chapter_point_url", leaf ? chapter_questions_url(cid, int_of(ch, "id"), text_of(ch, "name"))
                                        : chapters_url(cid, int_of(ch, "id"), text_of(ch, "name"))}});
      }
      card["list"] = sections;
    }
    cards.push_back(card);
  }
  return cards;
}

namespace {

// The id is sent twice, as cid and as examination_id. Groups in the same menu carry a cid too, but
// have sub_menus and no examination_id, which tells the two apart.
json exam_record(const json& e) {
  return {{"cid", int_of(e, "id")}, {"name", text_of(e, "name")}, {"examination_id", int_of(e, "id")}};
}

json categories_menu(Context& ctx) {
  Store& st = ctx.service.store();
  json my = json::array();
  // Without a user id my_menus stays an empty list, while the category tree below is built for
  // every caller.
  if (ctx.caller.user_id > 0) {
    for (const auto& e : catalogue_store::user_examinations(st, ctx.caller.user_id))
      my.push_back({{"examination_id", int_of(e, "id")},
                    {"name", text_of(e, "name")},
                    {"is_vip", owns_examination(ctx.service, ctx.caller.user_id, int_of(e, "id")) ? 1 : 0}});
  }
  json menus = json::array();
  for (const auto& cat : catalogue_store::top_categories(st)) {
    std::int64_t cat_id = int_of(cat, "id");
    json subs = json::array();
    // Groups and plain examinations share the second level, in sort order.
    json groups = catalogue_store::category_groups(st, cat_id);
    json plain = catalogue_store::ungrouped_examinations(st, cat_id);
    for (const auto& g : groups) {
      json members = json::array();
      for (const auto& e : catalogue_store::group_examinations(st, int_of(g, "id"))) members.push_back(exam_record(e));
      subs.push_back({{"cid", int_of(g, "id")}, {"name", text_of(g, "name")}, {"sub_menus", members}});
    }
    // Ungrouped examinations are appended after all the groups, so the two kinds are not
    // interleaved.
    for (const auto& e : plain) subs.push_back(exam_record(e));
    menus.push_back({{"cid", cat_id}, {"name", text_of(cat, "name")}, {"sub_menus", subs}});
  }
  return ok({{"my_menus", my}, {"menus", menus}});
}

json examinations_index(Context& ctx) {
  std::string name = ctx.text("name");
  // Text made only of blanks comes out empty: the first erase removes everything, and in the
  // second npos + 1 wraps to 0, which is a valid position in an empty string.
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
  };
  name = trim(name);
  if (name.empty()) return fail(1, "请输入您的考试科目！");
  // The size counts bytes, not characters. A common Chinese character takes three bytes in UTF-8,
  // so the limit is reached after about 33 of them.
  if (name.size() > 100) return fail(1, "搜索内容过长");
  // LIKE wildcards in the search text are matched literally.
  std::string pattern;
  // A search for "50%_a" becomes "50\%\_a". The backslash is escaped as well, so that one typed by
  // the user does not change the meaning of the character after it. This relies on the query using
  // backslash as its escape character.
  for (char c : name) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  json found = catalogue_store::examinations_like(ctx.service.store(), pattern);
  json list = json::array();
  for (const auto& e : found)
    list.push_back({{"id", int_of(e, "id")}, {"name", text_of(e, "name")}, {"examination_id", int_of(e, "id")}});
  return paged(list, ctx.page(), 50, "examinations");
}

json change_examination(Context& ctx) {
  std::int64_t id = ctx.required_integer("examination_id");
  json e = catalogue_store::examination(ctx.service.store(), id);
  // The examination is looked up before the switch, so an unknown id leaves the caller's current
  // one as it was.
  if (e.is_null()) return fail(1, "考试科目不存在，请重新选择");
  ctx.service.set_current_examination(ctx.caller, id);
  // The client may ask to go back to one of its own pages; anything else
  // leads home.
  std::string back = ctx.text("back_url");
  std::string dest = (back.rfind("app://", 0) == 0 || back.rfind("/pages/", 0) == 0) ? back : "app://home";
  return ok({{"current_examination_id", id},
             {"current_examination_name", text_of(e, "name")},
             {"examination_name", text_of(e, "name")},
             {"error_url", dest}});
}

json exam_menu_v6(Context& ctx) {
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  return ok({{"exam_menus", exam_menu_cards(ctx.service, ctx.caller, exam)}});
}

// A positive examination_id must exist, otherwise ParamError ends the request. A missing, zero or
// negative one falls back to the caller's current examination.
std::int64_t examination_param(Context& ctx) {
  std::int64_t exam = ctx.integer("examination_id", 0);
  if (exam > 0) {
    if (!catalogue_store::examination_exists(ctx.service.store(), exam)) throw ParamError("考试科目不存在");
    return exam;
  }
  return ctx.service.current_examination(ctx.caller);
}

json courses_list(Context& ctx) {
  std::int64_t exam = examination_param(ctx);
  // Ownership belongs to the examination, so it is looked up once and repeated on every row.
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, exam);
  json list = json::array();
  for (const auto& c : catalogue_store::courses_of_kind(ctx.service.store(), exam, "practice")) {
    Progress p = course_progress(ctx.service, ctx.caller.user_id, int_of(c, "id"));
    // Here all_num repeats the number done and total_num holds the size of the course: with 12 of
    // 80 questions done, do_num and all_num are 12 and total_num is 80.
    list.push_back({{"id", int_of(c, "id")},
                    {"name", text_of(c, "name")},
                    {"do_num", p.done},
                    {"total_num", p.total},
                    {"all_num", p.done},
                    {"right_num", p.right},
                    {"show_position_text", ""},
                    {"is_vip", vip ? 1 : 0},
                    {"url", chapters_url(int_of(c, "id"), 0, text_of(c, "name"))}});
  }
  return paged(list, ctx.page(), 100, "courses");
}

// The kind is part of the lookup, so a past-paper course asked for as "practice" ends like an
// unknown id. It throws instead of returning null, which lets the handlers use the row without a
// check.
json course_row(Context& ctx, const char* kind) {
  std::int64_t id = ctx.required_integer("course_id");
  json c = catalogue_store::course(ctx.service.store(), id, kind);
  if (c.is_null()) throw ParamError("课程不存在");
  return c;
}

json chapter_menus_index(Context& ctx) {
  json course = course_row(ctx, "practice");
  std::int64_t cid = int_of(course, "id");
  std::int64_t parent = ctx.integer("parent_id", 0);
  // A parent must belong to the course named in the request, so chapters of one course are not
  // listed under another. A parent of 0 skips the check and lists the top level.
  if (parent > 0 && !catalogue_store::chapter_in_course(ctx.service.store(), parent, cid)) return fail(1, "章节不存在");
  Store& st = ctx.service.store();
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, int_of(course, "examination_id"));
  // The key names the kind of list as well as the course, which keeps "course:7" apart from
  // "old_exam:7". With -1 as the value for no stored position, no chapter is marked as the last
  // one visited.
  std::int64_t last = practice_store::position(st, ctx.caller.user_id, "course:" + std::to_string(cid), -1);
  json list = json::array();
  for (const auto& ch : catalogue_store::chapters(st, cid, parent)) {
    std::int64_t id = int_of(ch, "id");
    // This one flag decides both is_next and the address, so a row announced as having a next
    // level also leads to one.
    bool leaf = !catalogue_store::has_sub_chapters(st, id);
    Progress p = chapter_progress(ctx.service, ctx.caller.user_id, id);
    std::string name = text_of(ch, "name");
    list.push_back({{"id", id},
                    {"name", name},
                    {"is_next", leaf ? 0 : 1},
                    {"is_vip", vip ? 1 : 0},
                    {"is_trial", int_of(ch, "is_trial")},
                    {"buy_url", buy_url(int_of(course, "product_id"))},
                    {"url", leaf ? chapter_questions_url(cid, id, name) : chapters_url(cid, id, name)},
                    {"do_num", p.done},
                    {"total_num", p.total},
                    {"all_num", p.done},
                    {"right_num", p.right},
                    {"show_position_text", last == id ? "上次做到" : ""}});
  }
  return paged(list, ctx.page(), 100, "chapter_menus");
}

json courses_list_old_exam(Context& ctx) {
  std::int64_t exam = examination_param(ctx);
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, exam);
  json list = json::array();
  for (const auto& c : catalogue_store::courses_of_kind(ctx.service.store(), exam, "old_exam"))
    list.push_back({{"id", int_of(c, "id")},
                    {"course_id", int_of(c, "id")},
                    {"name", text_of(c, "name")},
                    {"is_vip", vip ? 1 : 0},
                    {"showLastDone", 0},
                    {"url", "app://year_menus/list_old_exam?course_id=" + std::to_string(int_of(c, "id")) +
                                "&title_name=" + url_encode(text_of(c, "name"))}});
  // Two fixed shortcuts that do not depend on the examination: type 2 leads to the wrong questions
  // and type 1 to the collected ones.
  json quick = json::array({{{"icon_url", "/uploads/images/icon-wrong.png"},
                             {"name", "真题错题"},
                             {"desc", "做错的真题再练一遍"},
                             {"url", "app://user_questions/wrong_collect?type=2"}},
                            {{"icon_url", "/uploads/images/icon-collect.png"},
                             {"name", "真题收藏"},
                             {"desc", "收藏的好题集中复习"},
                             {"url", "app://user_questions/wrong_collect?type=1"}}});
  json out = paged(list, ctx.page(), 100, "courses");
  // Added after paging, so the shortcuts come with whichever page is asked for and do not count as
  // courses.
  out["error_list"] = quick;
  return out;
}

json chapter_menus_old_exam(Context& ctx) {
  json course = course_row(ctx, "old_exam");
  Store& st = ctx.service.store();
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, int_of(course, "examination_id"));
  // The stored position is the id of a paper here, and the matching row gets both show_position
  // and its text.
  std::int64_t last =
      practice_store::position(st, ctx.caller.user_id, "old_exam:" + std::to_string(int_of(course, "id")), -1);
  json list = json::array();
  for (const auto& p : catalogue_store::papers(st, int_of(course, "id"))) {
    std::int64_t id = int_of(p, "id");
    Progress pr = paper_progress(ctx.service, ctx.caller.user_id, id);
    std::string name = text_of(p, "name");
    bool here = last == id;
    auto attempts = catalogue_store::paper_attempts(st, ctx.caller.user_id, id);
    // Each paper offers two addresses: examination_url opens it as a simulated examination, and
    // url opens the same paper as a plain question list. The attempt count and best score are
    // separate from the practice figures, which come from paper_progress.
    list.push_back(
        {{"id", id},
         {"name", name},
         {"show_position", here ? 1 : 0},
         {"show_position_text", here ? "上次做到" : ""},
         {"has_buy", vip ? 1 : 0},
         {"examination_url", "app://simulated_examination_paper/detail?examination_paper_id=" + std::to_string(id) +
                                 "&year=" + std::to_string(int_of(p, "year"))},
         {"url", "app://questions/list?method=paper_questions&exam_mode=1&examination_paper_id=" + std::to_string(id) +
                     "&title_name=" + url_encode(name)},
         {"buy_url", buy_url(int_of(course, "product_id"))},
         {"examination_count", attempts.count},
         {"max_score", attempts.best},
         {"all_num", pr.done},
         {"total_num", pr.total},
         {"right_num", pr.right}});
  }
  json out = paged(list, ctx.page(), 100, "chapter_menus");
  // This flag describes the whole course, so it sits beside the list and not on the papers.
  out["not_exam_model"] = catalogue_store::paper_course_without_exam(st, int_of(course, "id")) ? 1 : 0;
  return out;
}

json wrong_chapter_index(Context& ctx) {
  // The type defaults to 2, the wrong questions, and is checked before the store is asked. The
  // accepted value goes back into each row's address, so the question list opens on the same
  // collection.
  std::int64_t type = ctx.integer("type", 2);
  if (type < 1 || type > 3) return fail(1, "类型错误");
  std::int64_t uid = ctx.caller.user_id;
  std::int64_t course = ctx.integer("course_id", 0);
  json rows = catalogue_store::collected_chapters(ctx.service.store(), uid, type, course);
  json list = json::array();
  for (const auto& r : rows) {
    std::string url = "app://user_questions/new_wrong_list?type=" + std::to_string(type) +
                      "&chapter_menu_id=" + std::to_string(int_of(r, "id")) +
                      "&title_name=" + url_encode(text_of(r, "name"));
    // Both do_num and total_num hold the number of collected questions in the chapter. Since
    // is_next is always 0, no row announces a further level, and url1 and url carry the same
    // address.
    list.push_back({{"id", int_of(r, "id")},
                    {"name", text_of(r, "name")},
                    {"is_next", 0},
                    {"do_num", int_of(r, "num")},
                    {"total_num", int_of(r, "num")},
                    {"all_num", 0},
                    {"right_num", 0},
                    {"show_position_text", ""},
                    {"url1", url},
                    {"url", url}});
  }
  return paged(list, ctx.page(), 100, "chapter_menus");
}

}  // namespace

void register_catalogue_endpoints(Service& service) {
  // The category menu and the examination search are registered for both families, the remaining
  // endpoints for Api alone.
  service.add({Family::Wxcx, Family::Api}, "categories/menu_v2", {categories_menu, Access::Device});
  service.add({Family::Wxcx, Family::Api}, "examinations/index", {examinations_index, Access::Device});
  // Both change_examination endpoints run the same handler, so a change to it reaches the two of
  // them.
  service.add({Family::Api}, "home/change_examination_code1_v4", {change_examination, Access::Device});
  service.add({Family::Api}, "home/change_examination_code2_v4", {change_examination, Access::Device});
  service.add({Family::Api}, "home/exam_menu_v6", {exam_menu_v6, Access::Device});
  service.add({Family::Api}, "courses/list_v5", {courses_list, Access::Device});
  service.add({Family::Api}, "chapter_menus/index_v5", {chapter_menus_index, Access::Device});
  service.add({Family::Api}, "courses/list_old_exam", {courses_list_old_exam, Access::Device});
  service.add({Family::Api}, "chapter_menus/list_old_exam", {chapter_menus_old_exam, Access::Device});
  // This is the one endpoint here that asks for a signed-in learner, as its list is built purely
  // from that user's collection. The others ask only for Access::Device, which is why
  // categories_menu tests the user id itself.
  service.add({Family::Api}, "user_questions/chapter_index", {wrong_chapter_index, Access::SignedIn});
}

}  // namespace kavio::service
