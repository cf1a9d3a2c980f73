// The catalogue: categories and examinations, the switch of the current
// examination, question banks, courses, chapters, past papers and the
// wrong-question chapters.
#include "api.h"
#include "catalogue.h"

namespace kavio::service {

using nlohmann::json;

// ---- Shared figures -----------------------------------------------------

namespace {

Progress progress_of(const json& row) {
  return {int_of(row, "total"), int_of(row, "done"), int_of(row, "right_num")};
}

const char* kProgressColumns =
    "SELECT COUNT(q.id) AS total, COUNT(a.question_id) AS done, COALESCE(SUM(a.is_right), 0) AS right_num "
    "FROM questions q LEFT JOIN user_answers a ON a.question_id = q.id AND a.scope = 'home' AND a.user_id = ? ";

}  // namespace

Progress chapter_progress(Service& s, std::int64_t uid, std::int64_t chapter_id) {
  return progress_of(s.store().row(
      std::string("WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT c.id FROM chapters c JOIN sub ON c.parent_id = sub.id) ") +
          kProgressColumns + "WHERE q.chapter_id IN (SELECT id FROM sub)",
      {chapter_id, uid}));
}

Progress course_progress(Service& s, std::int64_t uid, std::int64_t course_id) {
  return progress_of(s.store().row(std::string(kProgressColumns) +
                                       "WHERE q.chapter_id IN (SELECT id FROM chapters WHERE course_id = ?) "
                                       "OR q.paper_id IN (SELECT id FROM papers WHERE course_id = ?)",
                                   {uid, course_id, course_id}));
}

Progress paper_progress(Service& s, std::int64_t uid, std::int64_t paper_id) {
  return progress_of(s.store().row(std::string(kProgressColumns) + "WHERE q.paper_id = ?", {uid, paper_id}));
}

bool owns_examination(Service& s, std::int64_t uid, std::int64_t exam) {
  if (uid <= 0) return false;
  return !s.store()
              .row("SELECT 1 AS x FROM user_products up JOIN products p ON p.id = up.product_id "
                   "WHERE up.user_id = ? AND p.examination_id = ?",
                   {uid, exam})
              .is_null();
}

std::string buy_url(std::int64_t product_id) { return "/m/products/detail?product_id=" + std::to_string(product_id); }

namespace {

std::string chapters_url(std::int64_t course_id, std::int64_t parent_id, const std::string& title) {
  std::string url = "app://chapter_menus/index?course_id=" + std::to_string(course_id);
  if (parent_id > 0) url += "&parent_id=" + std::to_string(parent_id);
  return url + "&title_name=" + url_encode(title);
}

std::string chapter_questions_url(std::int64_t course_id, std::int64_t chapter_id, const std::string& title) {
  return "app://questions/list?method=chapter_questions&exam_mode=1&course_id=" + std::to_string(course_id) +
         "&chapter_menu_id=" + std::to_string(chapter_id) + "&title_name=" + url_encode(title);
}

std::string old_exam_url(std::int64_t exam) {
  return "app://courses/old_exam?examination_id=" + std::to_string(exam) + "&title=" + url_encode("历年真题");
}

}  // namespace

json exam_menu_cards(Service& s, const Caller& caller, std::int64_t exam) {
  json cards = json::array();
  for (const auto& c : s.store().rows("SELECT * FROM courses WHERE examination_id = ? ORDER BY sort, id", {exam})) {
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
    if (text_of(c, "kind") == "old_exam") {
      card["url"] = old_exam_url(exam);
      card["button_text"] = "去做真题";
    } else {
      card["url"] = chapters_url(cid, 0, name);
      json sections = json::array();
      for (const auto& ch : s.store().rows(
               "SELECT id, name FROM chapters WHERE course_id = ? AND parent_id = 0 ORDER BY sort, id", {cid})) {
        Progress cp = chapter_progress(s, caller.user_id, int_of(ch, "id"));
        bool leaf = s.store().row("SELECT id FROM chapters WHERE parent_id = ? LIMIT 1", {int_of(ch, "id")}).is_null();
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

json exam_record(const json& e) {
  return {{"cid", int_of(e, "id")}, {"name", text_of(e, "name")}, {"examination_id", int_of(e, "id")}};
}

json categories_menu(Context& ctx) {
  Store& st = ctx.service.store();
  json my = json::array();
  if (ctx.caller.user_id > 0) {
    for (const auto& e : st.rows("SELECT e.id, e.name FROM user_examinations ue JOIN examinations e "
                                 "ON e.id = ue.examination_id WHERE ue.user_id = ? ORDER BY e.sort, e.id",
                                 {ctx.caller.user_id}))
      my.push_back({{"examination_id", int_of(e, "id")},
                    {"name", text_of(e, "name")},
                    {"is_vip", owns_examination(ctx.service, ctx.caller.user_id, int_of(e, "id")) ? 1 : 0}});
  }
  json menus = json::array();
  for (const auto& cat : st.rows("SELECT id, name FROM categories WHERE parent_id = 0 ORDER BY sort, id")) {
    std::int64_t cat_id = int_of(cat, "id");
    json subs = json::array();
    // Groups and plain examinations share the second level, in sort order.
    json groups = st.rows("SELECT id, name, sort FROM categories WHERE parent_id = ? ORDER BY sort, id", {cat_id});
    json plain = st.rows("SELECT id, name, sort FROM examinations WHERE category_id = ? AND group_id = 0 ORDER BY sort, id",
                         {cat_id});
    for (const auto& g : groups) {
      json members = json::array();
      for (const auto& e : st.rows("SELECT id, name FROM examinations WHERE group_id = ? ORDER BY sort, id",
                                   {int_of(g, "id")}))
        members.push_back(exam_record(e));
      subs.push_back({{"cid", int_of(g, "id")}, {"name", text_of(g, "name")}, {"sub_menus", members}});
    }
    for (const auto& e : plain) subs.push_back(exam_record(e));
    menus.push_back({{"cid", cat_id}, {"name", text_of(cat, "name")}, {"sub_menus", subs}});
  }
  return ok({{"my_menus", my}, {"menus", menus}});
}

json examinations_index(Context& ctx) {
  std::string name = ctx.text("name");
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r\n"));
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
  };
  name = trim(name);
  if (name.empty()) return fail(1, "请输入您的考试科目！");
  if (name.size() > 100) return fail(1, "搜索内容过长");
  // LIKE wildcards in the search text are matched literally.
  std::string pattern;
  for (char c : name) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  json found = ctx.service.store().rows(
      "SELECT id, name FROM examinations WHERE name LIKE '%' || ? || '%' ESCAPE '\\' ORDER BY sort, id", {pattern});
  json list = json::array();
  for (const auto& e : found)
    list.push_back({{"id", int_of(e, "id")}, {"name", text_of(e, "name")}, {"examination_id", int_of(e, "id")}});
  return paged(list, ctx.page(), 50, "examinations");
}

json change_examination(Context& ctx) {
  std::int64_t id = ctx.required_integer("examination_id");
  json e = ctx.service.store().row("SELECT id, name FROM examinations WHERE id = ?", {id});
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

std::int64_t examination_param(Context& ctx) {
  std::int64_t exam = ctx.integer("examination_id", 0);
  if (exam > 0) {
    if (ctx.service.store().row("SELECT id FROM examinations WHERE id = ?", {exam}).is_null())
      throw ParamError("考试科目不存在");
    return exam;
  }
  return ctx.service.current_examination(ctx.caller);
}

json courses_list(Context& ctx) {
  std::int64_t exam = examination_param(ctx);
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, exam);
  json list = json::array();
  for (const auto& c : ctx.service.store().rows(
           "SELECT id, name FROM courses WHERE examination_id = ? AND kind = 'practice' ORDER BY sort, id", {exam})) {
    Progress p = course_progress(ctx.service, ctx.caller.user_id, int_of(c, "id"));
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

json course_row(Context& ctx, const char* kind) {
  std::int64_t id = ctx.required_integer("course_id");
  json c = ctx.service.store().row("SELECT * FROM courses WHERE id = ? AND kind = ?", {id, std::string(kind)});
  if (c.is_null()) throw ParamError("课程不存在");
  return c;
}

json chapter_menus_index(Context& ctx) {
  json course = course_row(ctx, "practice");
  std::int64_t cid = int_of(course, "id");
  std::int64_t parent = ctx.integer("parent_id", 0);
  if (parent > 0 && ctx.service.store().row("SELECT id FROM chapters WHERE id = ? AND course_id = ?", {parent, cid}).is_null())
    return fail(1, "章节不存在");
  Store& st = ctx.service.store();
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, int_of(course, "examination_id"));
  json last = st.row("SELECT position FROM user_positions WHERE user_id = ? AND scope = ?",
                     {ctx.caller.user_id, "course:" + std::to_string(cid)});
  json list = json::array();
  for (const auto& ch : st.rows("SELECT * FROM chapters WHERE course_id = ? AND parent_id = ? ORDER BY sort, id",
                                {cid, parent})) {
    std::int64_t id = int_of(ch, "id");
    bool leaf = st.row("SELECT id FROM chapters WHERE parent_id = ? LIMIT 1", {id}).is_null();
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
                    {"show_position_text", int_of(last, "position", -1) == id ? "上次做到" : ""}});
  }
  return paged(list, ctx.page(), 100, "chapter_menus");
}

json courses_list_old_exam(Context& ctx) {
  std::int64_t exam = examination_param(ctx);
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, exam);
  json list = json::array();
  for (const auto& c : ctx.service.store().rows(
           "SELECT id, name FROM courses WHERE examination_id = ? AND kind = 'old_exam' ORDER BY sort, id", {exam}))
    list.push_back({{"id", int_of(c, "id")},
                    {"course_id", int_of(c, "id")},
                    {"name", text_of(c, "name")},
                    {"is_vip", vip ? 1 : 0},
                    {"showLastDone", 0},
                    {"url", "app://year_menus/list_old_exam?course_id=" + std::to_string(int_of(c, "id")) +
                                "&title_name=" + url_encode(text_of(c, "name"))}});
  json quick = json::array(
      {{{"icon_url", "/uploads/images/icon-wrong.png"}, {"name", "真题错题"}, {"desc", "做错的真题再练一遍"},
        {"url", "app://user_questions/wrong_collect?type=2"}},
       {{"icon_url", "/uploads/images/icon-collect.png"}, {"name", "真题收藏"}, {"desc", "收藏的好题集中复习"},
        {"url", "app://user_questions/wrong_collect?type=1"}}});
  json out = paged(list, ctx.page(), 100, "courses");
  out["error_list"] = quick;
  return out;
}

json chapter_menus_old_exam(Context& ctx) {
  json course = course_row(ctx, "old_exam");
  Store& st = ctx.service.store();
  bool vip = owns_examination(ctx.service, ctx.caller.user_id, int_of(course, "examination_id"));
  json last = st.row("SELECT position FROM user_positions WHERE user_id = ? AND scope = ?",
                     {ctx.caller.user_id, "old_exam:" + std::to_string(int_of(course, "id"))});
  json list = json::array();
  for (const auto& p : st.rows("SELECT * FROM papers WHERE course_id = ? ORDER BY sort, id", {int_of(course, "id")})) {
    std::int64_t id = int_of(p, "id");
    Progress pr = paper_progress(ctx.service, ctx.caller.user_id, id);
    std::string name = text_of(p, "name");
    bool here = int_of(last, "position", -1) == id;
    json attempts = st.row("SELECT COUNT(*) AS count, COALESCE(MAX(score), 0) AS best FROM exam_attempts "
                           "WHERE user_id = ? AND paper_id = ?",
                           {ctx.caller.user_id, id});
    list.push_back({{"id", id},
                    {"name", name},
                    {"show_position", here ? 1 : 0},
                    {"show_position_text", here ? "上次做到" : ""},
                    {"has_buy", vip ? 1 : 0},
                    {"examination_url", "app://simulated_examination_paper/detail?examination_paper_id=" + std::to_string(id) +
                                             "&year=" + std::to_string(int_of(p, "year"))},
                    {"url", "app://questions/list?method=paper_questions&exam_mode=1&examination_paper_id=" +
                                std::to_string(id) + "&title_name=" + url_encode(name)},
                    {"buy_url", buy_url(int_of(course, "product_id"))},
                    {"examination_count", int_of(attempts, "count")},
                    {"max_score", int_of(attempts, "best")},
                    {"all_num", pr.done},
                    {"total_num", pr.total},
                    {"right_num", pr.right}});
  }
  json out = paged(list, ctx.page(), 100, "chapter_menus");
  out["not_exam_model"] =
      st.row("SELECT course_id FROM paper_courses_without_exam WHERE course_id = ?", {int_of(course, "id")}).is_null()
          ? 0
          : 1;
  return out;
}

json wrong_chapter_index(Context& ctx) {
  std::int64_t type = ctx.integer("type", 2);
  if (type < 1 || type > 3) return fail(1, "类型错误");
  std::int64_t uid = ctx.caller.user_id;
  std::string source;
  if (type == 1) source = "SELECT question_id FROM user_collects WHERE user_id = ?";
  else if (type == 2) source = "SELECT question_id FROM user_wrongs WHERE user_id = ?";
  else source = "SELECT question_id FROM user_answers WHERE 0 AND user_id = ?";  // notes arrive with the notes feature
  std::int64_t course = ctx.integer("course_id", 0);
  json rows = ctx.service.store().rows(
      "SELECT ch.id, ch.name, ch.course_id, COUNT(q.id) AS num FROM questions q JOIN chapters ch ON ch.id = q.chapter_id "
      "WHERE q.id IN (" + source + ") AND (? = 0 OR ch.course_id = ?) GROUP BY ch.id ORDER BY ch.course_id, ch.sort, ch.id",
      {uid, course, course});
  json list = json::array();
  for (const auto& r : rows) {
    std::string url = "app://user_questions/new_wrong_list?type=" + std::to_string(type) +
                      "&chapter_menu_id=" + std::to_string(int_of(r, "id")) + "&title_name=" + url_encode(text_of(r, "name"));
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
  service.add({Family::Wxcx, Family::Api}, "categories/menu_v2", {categories_menu, Access::Device});
  service.add({Family::Wxcx, Family::Api}, "examinations/index", {examinations_index, Access::Device});
  service.add({Family::Api}, "home/change_examination_code1_v4", {change_examination, Access::Device});
  service.add({Family::Api}, "home/change_examination_code2_v4", {change_examination, Access::Device});
  service.add({Family::Api}, "home/exam_menu_v6", {exam_menu_v6, Access::Device});
  service.add({Family::Api}, "courses/list_v5", {courses_list, Access::Device});
  service.add({Family::Api}, "chapter_menus/index_v5", {chapter_menus_index, Access::Device});
  service.add({Family::Api}, "courses/list_old_exam", {courses_list_old_exam, Access::Device});
  service.add({Family::Api}, "chapter_menus/list_old_exam", {chapter_menus_old_exam, Access::Device});
  service.add({Family::Api}, "user_questions/chapter_index", {wrong_chapter_index, Access::SignedIn});
}

}  // namespace kavio::service
