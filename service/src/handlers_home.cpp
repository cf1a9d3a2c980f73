// The home page: current examination, offers, question banks, update check
// and the daily-exercise courses.
#include "api.h"
#include "catalogue.h"
#include "seed.h"
#include "service_day.h"
#include "store_catalogue.h"

#include <set>

namespace kavio::service {

using nlohmann::json;

namespace {

// The discount ends at the next midnight (UTC+8) plus one day, so the
// count-down is always running in a demo.
std::int64_t discount_milliseconds(std::int64_t now) {
  // The result is more than one day and at most two: at 18:00 there are 6 hours to midnight plus
  // 24, so 30 hours or 108,000,000 ms; exactly at midnight it is the full 48 hours.
  std::int64_t next_midnight = service_day_start(service_day(now) + 1);
  return (next_midnight + kSecondsPerDay - now) * 1000;
}

// Storage key for the daily course choice. A signed-in learner's choice follows the account,
// otherwise it belongs to the session; the prefixes keep a numeric user id from matching a session
// id. Reading and saving must both build the key here, or a saved choice would not be found again.
std::string daily_owner(const Caller& caller) {
  if (caller.user_id > 0) return "u" + std::to_string(caller.user_id);
  return "s" + caller.sid;
}

json home_index(Context& ctx) {
  Service& s = ctx.service;
  // Opening the page with an examination_id also switches the caller to it. A missing,
  // non-positive or unknown id is ignored without an error, and the page shows the examination
  // already current.
  std::int64_t asked = ctx.integer("examination_id", 0);
  if (asked > 0 && catalogue_store::examination_exists(s.store(), asked)) {
    if (s.current_examination(ctx.caller) != asked) s.set_current_examination(ctx.caller, asked);
  }
  // Read after the possible switch, so everything below describes the newly chosen examination.
  std::int64_t exam = s.current_examination(ctx.caller);
  json e = catalogue_store::examination(s.store(), exam);
  json recommends = json::array(), quick = json::array();
  for (const auto& row : catalogue_store::home_entries(s.store(), exam)) {
    // Any kind other than "activity" lands in the quick entries, which carry no description or tag
    // icon.
    if (text_of(row, "kind") == "activity")
      recommends.push_back({{"id", int_of(row, "id")},
                            {"name", text_of(row, "name")},
                            {"desc", text_of(row, "description")},
                            {"icon_url", text_of(row, "icon_url")},
                            {"url", text_of(row, "url")},
                            {"tag_icon_url", text_of(row, "tag_icon_url")}});
    else
      quick.push_back({{"id", int_of(row, "id")},
                       {"name", text_of(row, "name")},
                       {"icon_url", text_of(row, "icon_url")},
                       {"url", text_of(row, "url")}});
  }
  json product = catalogue_store::first_product(s.store(), exam);
  json recommend = json::object();
  // An examination without a product keeps `recommend` as an empty object.
  if (!product.is_null()) {
    bool bought = owns_examination(s, ctx.caller.user_id, exam);
    // Counts are summed over the practice courses before dividing, so large courses weigh more: 1
    // right of 1 and 5 right of 9 give 6 of 10, "60.00%", not the mean of the two course rates.
    Progress total;
    for (const auto& c : catalogue_store::courses_of_kind(s.store(), exam, "practice")) {
      Progress p = course_progress(s, ctx.caller.user_id, int_of(c, "id"));
      total.total += p.total;
      total.done += p.done;
      total.right += p.right;
    }
    char accuracy[32];
    // With nothing done the rate is "0.00%" instead of a division by zero; 100.0 comes first so
    // that the division is not an integer one.
    std::snprintf(accuracy, sizeof accuracy, "%.2f%%", total.done ? 100.0 * total.right / total.done : 0.0);
    recommend = {{"name", text_of(product, "name")},
                 {"cover_image_small_url", text_of(product, "cover")},
                 {"amount", text_of(product, "amount")},
                 {"market_amount", text_of(product, "market_amount")},
                 {"buy_num", text_of(product, "buy_num")},
                 {"url", bought ? std::string("app://home/exam_menu") : buy_url(int_of(product, "id"))},
                 {"is_vip", bought ? 1 : 0},
                 {"bnt_txt", bought ? "去刷题" : "立即抢购"},
                 {"question_num", total.total},
                 {"do_all_num", total.done},
                 {"accuracy", std::string(accuracy)},
                 {"discount_micro_second", bought ? 0 : discount_milliseconds(ctx.now())}};
  }
  return ok({{"current_examination_id", exam},
             {"current_examination_name", text_of(e, "name")},
             {"examination_name", text_of(e, "name")},
             {"question_recommends", recommends},
             {"question_type_list", quick},
             {"recommend", recommend},
             {"is_high_version", 0},
             {"need_auth", 0}});
}

json home_exam_menu(Context& ctx) {
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  return ok({{"exam_menus", exam_menu_cards(ctx.service, ctx.caller, exam)}});
}

json check_update(Context& ctx) {
  // An expired caller is answered before any version parameter is read. The reply carries a new
  // sid only when the device number is known.
  if (ctx.caller.expired) {
    json out = ok({{"is_expired", 1}});
    if (!ctx.caller.device_no.empty()) out["sid"] = ctx.service.create_session(ctx.caller.device_no, 0, 0);
    return out;
  }
  // The long parameter names win over the short ones. A client that sends neither code counts as
  // 0, which matters for force_update below.
  std::string name = ctx.text("version_name", ctx.text("ver", "1.0.0"));
  std::int64_t code = ctx.integer("version_code", ctx.integer("verc", 0));
  std::string pf = ctx.text("pf", "windows");
  json latest = catalogue_store::app_version(ctx.service.store(), pf);
  if (latest.is_null()) {
    // No release known for this platform: the client's own version is the latest.
    return ok({{"has_update", 0}, {"version_name", name}, {"version_code", code}, {"is_expired", 0}});
  }
  std::int64_t latest_code = int_of(latest, "version_code");
  std::int64_t min_code = int_of(latest, "min_support_version_code");
  // Only the numeric codes decide; the version names are never compared.
  bool newer = latest_code > code;
  // With latest 30 and minimum 20, a client at 25 gets has_update 1 and force_update 0, and one at
  // 15 gets 1 for both. Code 0 is offered the update but never forced, since its real version is
  // unknown.
  return ok({{"has_update", newer ? 1 : 0},
             {"version_name", text_of(latest, "version_name")},
             {"version_code", latest_code},
             {"min_support_version_code", min_code},
             {"force_update", newer && code > 0 && code < min_code ? 1 : 0},
             {"title", text_of(latest, "title")},
             {"content", text_of(latest, "content")},
             {"download_url", ctx.service.absolute(text_of(latest, "download_path"))},
             {"is_expired", 0}});
}

// Supplies both the course page and the set of ids that the save handler accepts, so a learner can
// save only what this list offers.
json daily_courses(Service& s, const Caller& caller, std::int64_t exam) {
  json courses = catalogue_store::daily_course_list(s.store(), exam);
  std::set<std::int64_t> chosen = catalogue_store::chosen_daily_courses(s.store(), daily_owner(caller));
  // The stored choice is looked up by owner alone, so it is tested against this examination's
  // courses. For courses 1, 2 and 3, a choice of {7} matches none and all three are checked; {2,
  // 7} checks only 2.
  bool none_chosen = true;
  for (const auto& c : courses) none_chosen = none_chosen && !chosen.count(int_of(c, "id"));
  json out = json::array();
  for (const auto& c : courses)
    out.push_back({{"id", int_of(c, "id")},
                   {"name", text_of(c, "name")},
                   {"question_num", int_of(c, "question_num")},
                   {"checked", none_chosen || chosen.count(int_of(c, "id")) ? 1 : 0}});
  return out;
}

json daily_exercise_course(Context& ctx) {
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  json list = daily_courses(ctx.service, ctx.caller, exam);
  // Every course on one page.
  json out = ok(page_fields(1, static_cast<std::int64_t>(list.size()), 0));
  out["chapter_menus"] = list;
  return out;
}

// Checks the whole list before storing anything, so one bad id leaves the previous choice
// untouched.
json set_daily_exercise_course(Context& ctx) {
  std::string text = ctx.required_text("course_ids");
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  std::set<std::int64_t> allowed;
  for (const auto& c : daily_courses(ctx.service, ctx.caller, exam)) allowed.insert(int_of(c, "id"));
  std::vector<std::int64_t> ids;
  std::string part;
  // The loop runs one step past the end so that the last number, which has no comma after it, is
  // handled too. "3, 5" closes 3 at the comma and 5 at the end.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      // Empty pieces from doubled or trailing commas are skipped, not rejected.
      if (!part.empty()) {
        // Digits only and at most 12 of them, so std::stoll below can neither throw nor overflow,
        // and signs are refused.
        if (part.size() > 12 || part.find_first_not_of("0123456789") != std::string::npos)
          return fail(1, "科目编号格式错误");
        std::int64_t id = std::stoll(part);
        if (!allowed.count(id)) return fail(1, "所选科目不属于当前考试");
        ids.push_back(id);
      }
      part.clear();
    } else if (text[i] != ' ') {
      part += text[i];
    }
  }
  // Reached with no ids when the text held only commas and spaces.
  if (ids.empty()) return fail(1, "请至少选择一个科目");
  catalogue_store::choose_daily_courses(ctx.service.store(), daily_owner(ctx.caller), allowed, ids);
  return ok({{"error_reason", "设置成功，次日起按所选科目出题"}});
}

}  // namespace

// The two course endpoints are registered for both families with the same handlers, so a change to
// their replies reaches both. The index is the one endpoint here registered with the cipher.
void register_home_endpoints(Service& service) {
  service.add({Family::Api}, "home_uni/index", {home_index, Access::Device, Protection::Cipher});
  service.add({Family::Api}, "home_uni/exam_menu", {home_exam_menu, Access::Device});
  service.add({Family::Api}, "home_uni/check_update_v2", {check_update, Access::Open});
  service.add({Family::Wxcx, Family::Api}, "questions/daily_exercise_course", {daily_exercise_course, Access::Device});
  service.add({Family::Wxcx, Family::Api}, "questions/set_daily_exercise_course",
              {set_daily_exercise_course, Access::Device});
}

}  // namespace kavio::service
