/*
 * Fills an empty database with demo content, writes the picture files its rows point to, and turns
 * the origin placeholders in seeded rich text into real addresses. seed_if_needed picks one of
 * three paths by the version row in meta: wipe and seed again, restore the pictures only, or seed
 * from nothing. Rows are tied together by fixed ids rather than lookups, so an examination's id is
 * also its product's id, and users and orders name those numbers directly. The catalogue has to be
 * written before seed_questions runs, since that walks the chapters and papers it finds in the
 * database.
 */
#include "seed.h"

#include "images.h"
#include "qr.h"
#include "uploads.h"

#include <filesystem>

namespace kavio::service {

using nlohmann::json;

namespace {

// Raised whenever the seeded content changes; a database seeded by another
// version is seeded afresh (it holds demo content and demo progress only).
constexpr const char* kSeedVersion = "2";

// One examination, from which seed_catalogue derives a product, a practice course for each entry
// of courses, and a past-papers course with four papers. category and a non-zero group must be ids
// that seed_catalogue inserts into categories.
struct ExamSeed {
  std::int64_t id;
  std::int64_t category;
  std::int64_t group;  // 0: a plain examination right under its category
  const char* name;
  std::vector<const char*> courses;
};

// These ids are used by number elsewhere: seed_users refers to 1, 5 and 7, seed_catalogue singles
// out 1 and 6, and seed_questions treats 1, 9 and everything up to 3 specially. Renumbering a row
// means changing those places too.
const std::vector<ExamSeed>& exam_seeds() {
  static const std::vector<ExamSeed> seeds = {
      {1, 1, 101, "临床执业医师", {"基础医学综合", "临床医学综合", "医学人文"}},
      {2, 1, 101, "口腔执业医师", {"口腔基础医学", "口腔临床医学"}},
      {3, 1, 102, "护士执业资格", {"专业实务", "实践能力"}},
      {4, 1, 102, "主管护师", {"基础知识", "相关专业知识"}},
      {5, 2, 0, "初级会计职称", {"初级会计实务", "经济法基础"}},
      {6, 2, 0, "中级会计职称", {"中级会计实务", "财务管理"}},
      {7, 3, 103, "一级建造师", {"建设工程经济", "建设工程项目管理"}},
      {8, 3, 103, "二级建造师", {"建设工程施工管理", "建设工程法规及相关知识"}},
      {9, 3, 0, "安全工程师", {"安全生产法律法规", "安全生产管理"}},
  };
  return seeds;
}

// The searched text must not be empty: it would match at every position, and with a non-empty
// replacement the loop would never end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains the searched
  // text is not expanded again.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
  return s;
}

void seed_catalogue(Store& st) {
  // Three categories: one of groups, one of plain examinations, one mixed.
  st.exec(
      "INSERT INTO categories (id, parent_id, name, sort) VALUES (1, 0, '医学类', 1), (2, 0, '财会类', 2), "
      "(3, 0, '建筑工程类', 3), (101, 1, '执业医师', 1), (102, 1, '护理', 2), (103, 3, '建造师', 1)");
  // The counters run on across examinations, so the ids depend on the order of exam_seeds.
  // Examination 1 takes courses 1 to 3 for practice and 4 for past papers; examination 2 starts at
  // course 5.
  std::int64_t course_id = 1, chapter_id = 1, paper_id = 1;
  for (const auto& e : exam_seeds()) {
    st.exec("INSERT INTO examinations (id, category_id, group_id, name, sort) VALUES (?, ?, ?, ?, ?)",
            {e.id, e.category, e.group, std::string(e.name), e.id});
    // The product takes the examination's id, and the courses below store the same number as
    // product_id. Covers cycle through the four files of write_seed_pictures: id 1 gives
    // cover-2.png, id 4 gives cover-1.png.
    st.exec(
        "INSERT INTO products (id, examination_id, name, cover, amount, market_amount, buy_num, description) "
        "VALUES (?, ?, ?, ?, '199.00', '399.00', ?, ?)",
        {e.id, e.id, std::string(e.name) + "全科题库VIP",
         "/uploads/images/cover-" + std::to_string(e.id % 4 + 1) + ".png",
         std::string("已有") + std::to_string(e.id * 3 + 9) + "千人购买",
         std::string("包含") + e.name + "全部科目的章节练习、历年真题与模拟考场，一次购买永久有效。"});
    int sort = 1;
    for (const char* course : e.courses) {
      std::int64_t cid = course_id++;
      st.exec(
          "INSERT INTO courses (id, examination_id, name, kind, sort, product_id) VALUES (?, ?, ?, 'practice', ?, ?)",
          {cid, e.id, std::string(course), static_cast<std::int64_t>(sort++), e.id});
      // Chapters nest up to three levels: chapter, section, point.
      auto add = [&](std::int64_t parent, const std::string& name, int s, int trial) {
        // The id is handed back so that later calls can pass it as their parent; parent 0 marks a
        // top-level chapter.
        std::int64_t id = chapter_id++;
        st.exec("INSERT INTO chapters (id, course_id, parent_id, name, sort, is_trial) VALUES (?, ?, ?, ?, ?, ?)",
                {id, cid, parent, name, static_cast<std::int64_t>(s), static_cast<std::int64_t>(trial)});
        return id;
      };
      // Each practice course gets nine chapters, six of them without children, and only those six
      // receive questions. In the first course they are ids 2, 3, 5, 7, 8 and 9.
      std::int64_t c1 = add(0, "第一章 基本概念", 1, 0);
      add(c1, "第一节 定义与分类", 1, 1);
      add(c1, "第二节 基本特征", 2, 0);
      std::int64_t c2 = add(0, "第二章 核心原理", 2, 0);
      add(c2, "第一节 原理概述", 1, 0);
      std::int64_t s2 = add(c2, "第二节 典型案例", 2, 0);
      add(s2, "一、要点梳理", 1, 0);
      add(s2, "二、易错辨析", 2, 0);
      // seed_questions recognises this chapter by its exact name, so renaming it here alone would
      // turn the mixed and the long chapter into ordinary ones.
      add(0, "第三章 综合应用", 3, 0);
    }
    // By now sort has moved past the practice courses, so the past papers come last: 4 for an
    // examination with three courses.
    std::int64_t old_id = course_id++;
    st.exec(
        "INSERT INTO courses (id, examination_id, name, kind, sort, product_id, daily) "
        "VALUES (?, ?, ?, 'old_exam', ?, ?, 0)",
        {old_id, e.id, std::string(e.name) + "历年真题", static_cast<std::int64_t>(sort), e.id});
    // Years count down while sort counts up, so ordering by sort puts the newest paper first. For
    // examination 1, paper 1 is 2024 and paper 4 is 2021.
    for (int year = 2024, s = 1; year >= 2021; --year, ++s) {
      std::int64_t id = paper_id++;
      st.exec(
          "INSERT INTO papers (id, course_id, year, name, sort, total_duration, total_scores, pass_scores) "
          "VALUES (?, ?, ?, ?, ?, 120, 100, 60)",
          {id, old_id, static_cast<std::int64_t>(year), std::to_string(year) + "年" + e.name + "真题",
           static_cast<std::int64_t>(s)});
      // The first demo learner has sat the 2022 paper of the first
      // examination twice, so the paper list has counts and a best score.
      if (e.id == 1 && year == 2022) {
        st.exec(
            "INSERT INTO exam_attempts (user_id, paper_id, score, created_at) VALUES "
            "(10001, ?, 72, 1767000000), (10001, ?, 86, 1767600000)",
            {id, id});
      }
    }
    // Past papers of this examination are for practice only.
    if (e.id == 6) st.exec("INSERT INTO paper_courses_without_exam (course_id) VALUES (?)", {old_id});
  }
}

void seed_home(Store& st) {
  // Entries are stored with examination_id 0, and sort restarts at 1 for each kind. A missing
  // description or tag is an empty string, not NULL.
  auto entry = [&](const char* kind, const std::string& name, const std::string& desc, const std::string& icon,
                   const std::string& url, const std::string& tag, int sort) {
    st.exec(
        "INSERT INTO home_entries (examination_id, kind, name, description, icon_url, url, tag_icon_url, sort) "
        "VALUES (0, ?, ?, ?, ?, ?, ?, ?)",
        {std::string(kind), name, desc, icon, url, tag, static_cast<std::int64_t>(sort)});
  };
  // The title becomes part of a query string, so the Chinese text has to be encoded before it is
  // appended.
  entry("activity", "每日一练", "每天10题，轻松积累", "/uploads/images/icon-daily.png",
        "app://questions/list?method=daily_exercise_questions&exam_mode=1&title_name=" + url_encode("每日一练"), "", 1);
  entry("activity", "模拟考场", "仿真考试，限时作答", "/uploads/images/icon-exam.png",
        "app://simulated_examination/index", "/uploads/images/tag-hot.png", 2);
  entry("activity", "历年真题", "近年真题，逐年精练", "/uploads/images/icon-paper.png",
        "app://courses/old_exam?title=" + url_encode("历年真题"), "", 3);
  entry("quick", "错题本", "", "/uploads/images/icon-wrong.png", "app://user_questions/wrong_collect?type=2", "", 1);
  entry("quick", "我的收藏", "", "/uploads/images/icon-collect.png", "app://user_questions/wrong_collect?type=1", "",
        2);
  entry("quick", "我的笔记", "", "/uploads/images/icon-note.png", "app://user_questions/wrong_collect?type=3", "", 3);
  entry("quick", "我的题库", "", "/uploads/images/icon-bank.png", "app://home/exam_menu", "", 4);
  entry("quick", "更换考试", "", "/uploads/images/icon-switch.png", "app://categories/menu", "", 5);

  // The latest desktop build is the one this repository makes, so no offer
  // shows by default; lowering or raising these rows demonstrates the prompt.
  st.exec(
      "INSERT INTO app_versions (pf, version_name, version_code, min_support_version_code, title, content, "
      "download_path) VALUES ('windows', '1.2.0', 3, 1, '发现新版本', ?, '/m/download')",
      {std::string("1. 新增每日一练科目设置\n2. 章节练习支持记录上次做到的位置\n3. 修复已知问题，提升稳定性")});

  auto menu = [&](const char* which, const std::string& name, const std::string& url, const std::string& icon,
                  int message, int sort) {
    st.exec("INSERT INTO menus (menu, name, url, icon, is_message, sort) VALUES (?, ?, ?, ?, ?, ?)",
            {std::string(which), name, url, icon, static_cast<std::int64_t>(message), static_cast<std::int64_t>(sort)});
  };
  menu("menu1", "我的订单", "app://user/orders", "/uploads/images/icon-orders.png", 0, 1);
  menu("menu1", "错题本", "app://user_questions/wrong_collect?type=2", "/uploads/images/icon-wrong.png", 0, 2);
  menu("menu1", "我的收藏", "app://user_questions/wrong_collect?type=1", "/uploads/images/icon-collect.png", 0, 3);
  menu("menu1", "我的笔记", "app://user_notes/list", "/uploads/images/icon-note.png", 0, 4);
  menu("menu1", "我的评论", "app://user_comments/index", "/uploads/images/icon-comment.png", 1, 5);
  menu("menu2", "意见反馈", "/touch/complaint_suggestions", "/uploads/images/icon-feedback.png", 0, 1);
  menu("menu2", "用户协议", "/m/agreement/service", "/uploads/images/icon-agreement.png", 0, 2);
  menu("menu2", "隐私政策", "/m/agreement/privacy_policies", "/uploads/images/icon-privacy.png", 0, 3);
  menu("menu2", "设置", "app://settings/index", "/uploads/images/icon-settings.png", 0, 4);
}

void seed_users(Store& st) {
  // Users 10002 and 10003 have the same phone number, so a lookup by it finds two accounts. A
  // unique constraint on phone would make this insert fail.
  st.exec(
      "INSERT INTO users (id, phone, nickname, sex, unit, school, department, avatar, student_id, "
      "current_examination_id) VALUES "
      "(10001, '13800000001', '考生小安', 2, '市第一人民医院', '滨江医学院', '内科', '/uploads/images/avatar-1.png', "
      "'KV2026001', 1), "
      "(10002, '13800000002', '李会计', 1, '恒信会计师事务所', '江城财经学院', '审计部', "
      "'/uploads/images/avatar-2.png', 'KV2026002', 5), "
      "(10003, '13800000002', '李工', 1, '江城建工集团', '江城理工大学', '工程部', '/uploads/images/avatar-3.png', "
      "'KV2026003', 7)");
  // User 10001 follows examinations 1 and 5 but owns only product 1, and 10003 owns nothing, so
  // the seed holds both bought and unbought examinations.
  st.exec("INSERT INTO user_products (user_id, product_id) VALUES (10001, 1), (10002, 5)");
  st.exec(
      "INSERT INTO user_examinations (user_id, examination_id) VALUES (10001, 1), (10001, 5), (10002, 5), (10003, 7)");
  // Indexed by i % 3, which also picks the product: multiples of 3 are for product 5 and count as
  // completed, so the refunded orders (2, 5, 8 and 11) are all for product 1.
  const char* statuses[] = {"已完成", "已完成", "已退款"};
  for (int i = 1; i <= 12; ++i) {
    std::int64_t product = (i % 3 == 0) ? 5 : 1;
    // These titles repeat the names seed_catalogue builds for products 1 and 5 and have to change
    // along with them.
    std::string title = product == 1 ? "临床执业医师全科题库VIP" : "初级会计职称全科题库VIP";
    char paid[32];
    // The day is at most 25, so it is valid in every month. Order 1 falls in February and order 12
    // wraps round to January, so insertion order is not payment order.
    std::snprintf(paid, sizeof paid, "2026-%02d-%02d 10:%02d", (i % 12) + 1, (i * 2) % 27 + 1, i * 4 % 60);
    // Amounts are text in two forms, plain for odd orders and with a currency sign for even ones,
    // so a reader of the column can't assume a bare number.
    st.exec(
        "INSERT INTO orders (user_id, order_no, product_id, title, status_text, price, num, amount, subject_text, "
        "paid_at, valid_text, cover) VALUES (10001, ?, ?, ?, ?, '399.00', 1, ?, ?, ?, ?, ?)",
        {"KV2026" + std::to_string(100000 + i * 37), product, title, std::string(statuses[i % 3]),
         std::string(i % 2 ? "199.00" : "¥159.00"), std::string(product == 1 ? "全科" : "初级会计实务、经济法基础"),
         std::string(paid), std::string(i % 4 == 0 ? "有效期：2027-12-31" : "永久"),
         "/uploads/images/cover-" + std::to_string(product % 4 + 1) + ".png"});
  }
}

}  // namespace

// The file names are a contract with the seeded rows and with picture() in the question seeding,
// which build the same names from remainders. Shortening a loop here would leave some of those
// links without a file.
void write_seed_pictures(const std::string& dir) {
  const std::uint32_t palette[] = {0x3d79f4, 0x36b37e, 0xff8b00, 0x6554c0, 0xe5493a, 0x00a3bf};
  for (int i = 1; i <= 3; ++i)
    write_image_file(dir, "avatar-" + std::to_string(i) + ".png", make_png(64, 64, palette[i], 0xffffff));
  for (int i = 1; i <= 4; ++i)
    write_image_file(dir, "cover-" + std::to_string(i) + ".png", make_png(160, 120, palette[i], 0xf6f8fc));
  const char* icons[] = {"icon-daily",    "icon-exam",      "icon-paper",   "icon-wrong",    "icon-collect",
                         "icon-note",     "icon-bank",      "icon-switch",  "icon-orders",   "icon-comment",
                         "icon-feedback", "icon-agreement", "icon-privacy", "icon-settings", "tag-hot"};
  int n = 0;
  // There are more icons than colours, so the index wraps: the seventh icon takes the first colour
  // again.
  for (const char* icon : icons)
    write_image_file(dir, std::string(icon) + ".png", make_png(48, 48, palette[n++ % 6], 0xffffff));
  // Files count from 1 and the palette from 0, hence i - 1; the six figures use each colour once.
  for (int i = 1; i <= 6; ++i)
    write_image_file(dir, "figure-" + std::to_string(i) + ".png", make_png(240, 140, 0xf6f8fc, palette[i - 1]));
  const char* captions[] = {"示意图一", "示意图二", "示意图三", "示意图四"};
  for (int i = 1; i <= 4; ++i) {
    std::string svg = make_svg_card(captions[i - 1], "#3d79f4");
    write_image_file(dir, "diagram-" + std::to_string(i) + ".svg", svg);
  }
  // The QR prompt some practice sequences open.
  write_image_file(dir, "qr-follow.svg", qr_svg("https://kavio.example/follow"));
}

void seed_if_needed(Store& store, const std::string& data_dir, bool reset) {
  // The meta table must already exist, so the schema has to be in place before this call. A
  // missing row does not force a reset; it simply leads to seeding below.
  json seeded = store.row("SELECT value FROM meta WHERE key = 'seed_version'");
  if (!seeded.is_null() && text_of(seeded, "value") != kSeedVersion) reset = true;
  if (reset) {
    store.drop_all();
    // Uploaded files belong to the dropped data.
    std::error_code ec;
    // With an error_code, a failed removal doesn't throw a filesystem_error, and ec is not read,
    // so seeding goes on even if some files stay.
    std::filesystem::remove_all(std::filesystem::path(data_dir) / "uploads", ec);
  }
  // Read again because a reset may have removed the row. When it is still there, figure-1.png
  // alone stands for the whole picture set: its absence rewrites every picture, its presence none.
  json v = store.row("SELECT value FROM meta WHERE key = 'seed_version'");
  if (!v.is_null()) {
    // Pictures may have been removed by hand; they are ours to restore.
    if (!std::filesystem::exists(std::filesystem::path(data_dir) / "uploads" / "images" / "figure-1.png"))
      write_seed_pictures(data_dir);
    return;
  }
  // The version row is committed together with the content it vouches for, so a run that fails
  // midway is not taken for a finished seed on the next start.
  store.transaction([&] {
    seed_catalogue(store);
    seed_home(store);
    seed_users(store);
    seed_questions(store);
    store.exec("INSERT INTO meta (key, value) VALUES ('seed_version', ?)", {std::string(kSeedVersion)});
  });
  // Written after the commit, as files can't take part in the transaction. If the process stops
  // before figure-1.png is written, the check above restores the set next time.
  write_seed_pictures(data_dir);
}

// The localhost form is derived from the configured origin and keeps its port. The order of the
// two replacements doesn't matter, because the closing brace keeps "{origin}" from matching inside
// "{origin_localhost}".
std::string expand_origins(const std::string& text, const ServiceConfig& config) {
  std::string localhost = replace_all(config.origin, "127.0.0.1", "localhost");
  return replace_all(replace_all(text, "{origin_localhost}", localhost), "{origin}", config.origin);
}

}  // namespace kavio::service
