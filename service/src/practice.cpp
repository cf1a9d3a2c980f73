/*
 * Decides which questions a practice request is about, and judges the answers given to them.
 * resolve_sequence takes the identity of the sequence either from the request's own parameters or
 * from a signed param_data handed out earlier by make_param_data, then loads the question ids and
 * builds the address. The key in that text names the sequence, and the scope selects the stored
 * answers that answers_of returns. For answers, answer_fault checks the form and judge_answer
 * compares with the solution. Bad requests end in a ParamError with a message for the learner.
 */
#include "practice.h"

#include "crypto.h"
#include "service_day.h"
#include "store_catalogue.h"
#include "store_practice.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <set>

namespace kavio::service {

using nlohmann::json;

// Positions count from 0, and -1 means the question is not in this sequence.
std::int64_t Sequence::position_of(std::int64_t question_id) const {
  auto it = std::find(question_ids.begin(), question_ids.end(), question_id);
  return it == question_ids.end() ? -1 : static_cast<std::int64_t>(it - question_ids.begin());
}

namespace {

constexpr std::size_t kDailySize = 10;
// Checked before parsing, so oversized text costs no JSON work.
constexpr std::size_t kMaxParamData = 1024;

// ---- Signed context -----------------------------------------------------

struct ParamContext {
  // The sequence key, such as "chapter:12"; it travels in the JSON as "seq".
  std::string key;
  std::int64_t uid = 0;
  std::int64_t exam_mode = 0;
  std::string method;
};

// The signing secret is made once per database, so a param_data stays
// valid across restarts and never verifies against another installation.
std::string param_secret(Store& store) { return practice_store::signing_secret(store, random_hex(32)); }

// Signs the four fields, separated by line breaks, with HMAC-SHA256. Changing their order or the
// separator invalidates each param_data already handed out.
std::string signature(Store& store, const ParamContext& p) {
  std::string secret = param_secret(store);
  std::string text = p.key + "\n" + std::to_string(p.uid) + "\n" + std::to_string(p.exam_mode) + "\n" + p.method;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Keeps the first 16 bytes of the MAC as 32 hex digits; read_param_data compares against this
  // shortened form.
  for (unsigned int i = 0; i < len && out.size() < 32; ++i) {
    out.push_back(hex[mac[i] >> 4]);
    out.push_back(hex[mac[i] & 15]);
  }
  return out;
}

// Accepts both spellings of the parameter; param_data wins when both are filled.
std::string param_text(Context& ctx) {
  std::string text = ctx.text("param_data");
  return text.empty() ? ctx.text("paramData") : text;
}

// Reads and verifies a param_data text; nullopt when it is empty.
std::optional<ParamContext> read_param_data(Store& store, const std::string& text) {
  // No text is a normal first load, so it gives nullopt. Text that is present but wrong throws
  // instead and is not treated as a first load.
  if (text.empty()) return std::nullopt;
  const char* forged = "练习参数无效，请重新进入练习";
  if (text.size() > kMaxParamData) throw ParamError(forged);
  // With exceptions off, broken JSON gives a discarded value, which fails the object test below.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) throw ParamError(forged);
  auto str = [&](const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // Keeps a missing number apart from a stored 0, so that absent fields are refused instead of
  // read as zero.
  auto num = [&](const char* name) -> std::optional<std::int64_t> {
    auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  auto uid = num("uid");
  auto mode = num("exam_mode");
  ParamContext p{str("seq"), uid.value_or(0), mode.value_or(0), str("method")};
  std::string sig = str("sig");
  if (!uid || !mode || p.key.empty() || sig.empty()) throw ParamError(forged);
  std::string expected = signature(store, p);
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  if (sig.size() != expected.size() || CRYPTO_memcmp(sig.data(), expected.data(), sig.size()) != 0)
    throw ParamError(forged);
  return p;
}

// ---- Sequences ----------------------------------------------------------

std::uint64_t mix(std::uint64_t x) {
  // The splitmix64 step: equal input gives equal output, yet neighbouring ids end up far apart.
  // Overflow of the unsigned products is intended and simply wraps.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

std::string join_ids(const std::vector<std::int64_t>& ids) {
  std::string out;
  for (std::int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// The reverse of join_ids. Empty parts are skipped, so an empty text gives an empty list; a part
// that is not a number makes stoll throw.
std::vector<std::int64_t> split_ids(const std::string& text) {
  std::vector<std::int64_t> out;
  std::string part;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      if (!part.empty()) out.push_back(std::stoll(part));
      part.clear();
    } else {
      part += text[i];
    }
  }
  return out;
}

// The day's daily exercise is drawn once and kept, so it stays the same all
// day even when the learner changes the courses it is drawn from (that
// choice takes effect the next day).
std::vector<std::int64_t> daily_set(Context& ctx, std::int64_t day, std::int64_t today) {
  Store& st = ctx.service.store();
  std::int64_t uid = ctx.caller.user_id;
  std::string kept = practice_store::daily_set(st, uid, day);
  if (!kept.empty()) return split_ids(kept);
  // Only today's set can still be drawn. A past day without a kept set has nothing to show.
  if (day != today) throw ParamError("当天没有每日一练记录");
  std::int64_t exam = ctx.service.current_examination(ctx.caller);
  std::set<std::int64_t> chosen;
  for (std::int64_t course : practice_store::chosen_daily_courses(st, "u" + std::to_string(uid), exam))
    chosen.insert(course);
  std::vector<std::pair<std::uint64_t, std::int64_t>> ranked;
  for (const auto& r : practice_store::daily_candidates(st, exam)) {
    // No chosen course means that candidates from every course of the examination take part.
    if (!chosen.empty() && !chosen.count(int_of(r, "course_id"))) continue;
    // The shift binds tighter than the exclusive or, so the day product is combined with the
    // shifted user id. Day, learner and question id together fix each rank, so a repeated draw
    // from the same candidates gives the same order.
    std::uint64_t seed = static_cast<std::uint64_t>(day) * 1000003ULL ^ static_cast<std::uint64_t>(uid) << 20;
    ranked.emplace_back(mix(seed ^ static_cast<std::uint64_t>(int_of(r, "id"))), int_of(r, "id"));
  }
  // Sorts by the mixed value, and by question id should two values be equal; the first ten then
  // form the set.
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < ranked.size() && i < kDailySize; ++i) ids.push_back(ranked[i].second);
  // An empty draw is not kept, so a later request on the same day can draw again once there are
  // candidates.
  if (ids.empty()) return ids;
  // The ids are read from what keep_daily_set returns, not from the local draw.
  return split_ids(practice_store::keep_daily_set(st, uid, day, exam, join_ids(ids)));
}

// Chapters and papers: the catalogue's own sequences, whose answers are
// the progress the catalogue shows.
void catalogue_sequence(Sequence& seq, const std::string& kind, std::int64_t id, const json& row) {
  seq.kind = kind;
  // Yields "chapter:12" or "paper:7", the form resolve_from_key takes apart again.
  seq.key = kind + ":" + std::to_string(id);
  // Chapters and papers share one answer scope, so a question found in both shows the same stored
  // answer.
  seq.scope = "home";
  seq.title = text_of(row, "name");
  seq.show_score = true;
  seq.course_id = int_of(row, "course_id");
}

void resolve_chapter(Context& ctx, Sequence& seq, std::int64_t id) {
  Store& st = ctx.service.store();
  json ch = catalogue_store::chapter(st, id);
  if (ch.is_null()) throw ParamError("章节不存在");
  seq.question_ids = catalogue_store::chapter_question_ids(st, id);
  catalogue_sequence(seq, "chapter", id, ch);
  seq.chapter_id = id;
  // The course comes from the chapter's row, not from the request, so the address stays consistent
  // even if the request named no course.
  seq.address.emplace_back("course_id", std::to_string(seq.course_id));
  seq.address.emplace_back("chapter_menu_id", std::to_string(id));
}

void resolve_paper(Context& ctx, Sequence& seq, std::int64_t id) {
  Store& st = ctx.service.store();
  json paper = catalogue_store::paper(st, id);
  if (paper.is_null()) throw ParamError("试卷不存在");
  seq.question_ids = catalogue_store::paper_question_ids(st, id);
  catalogue_sequence(seq, "paper", id, paper);
  seq.paper_id = id;
  seq.address.emplace_back("examination_paper_id", std::to_string(id));
}

void resolve_daily(Context& ctx, Sequence& seq, std::int64_t day) {
  std::int64_t today = service_day(ctx.now());
  // Days are service day numbers. Today is the latest one allowed, because a future set has not
  // been drawn.
  if (day <= 0 || day > today) throw ParamError("每日一练日期错误");
  seq.question_ids = daily_set(ctx, day, today);
  seq.kind = "daily";
  seq.key = "daily:" + std::to_string(day);
  // The scope contains the day, so a question that returns on another day starts unanswered there.
  seq.scope = seq.key;
  seq.title = "每日一练";
  seq.nodes = false;
  seq.day = day;
  seq.address.emplace_back("day", std::to_string(day));
}

struct CollectionFilter {
  // Ids of 0 set no limit. The type has no such default: resolve_collection accepts only 1
  // (collected) and 2 (wrong).
  std::int64_t type = 0, course = 0, chapter = 0, paper = 0;
  std::int64_t day = 0;  // the service day the question entered the collection; 0: any day
};

void resolve_collection(Context& ctx, Sequence& seq, const CollectionFilter& f) {
  if (f.type != 1 && f.type != 2) throw ParamError("类型错误");
  if (f.course < 0 || f.chapter < 0 || f.paper < 0 || f.day < 0) throw ParamError("参数错误");
  seq.question_ids = practice_store::collection_question_ids(ctx.service.store(), ctx.caller.user_id, f.type, f.course,
                                                             f.chapter, f.paper, f.day);
  seq.kind = f.type == 2 ? "wrong" : "collect";
  // For wrong questions of course 3 this gives "wrong:c3:m0:p0", with ":d" and the day added only
  // when a day is set. resolve_from_key scans this exact form, so the two must change together.
  seq.key = seq.kind + ":c" + std::to_string(f.course) + ":m" + std::to_string(f.chapter) + ":p" +
            std::to_string(f.paper) + (f.day > 0 ? ":d" + std::to_string(f.day) : "");
  // The scope leaves out the filters, so answers carry over between differently filtered views of
  // one collection.
  seq.scope = seq.kind;
  seq.title = f.type == 2 ? "我的错题" : "我的收藏";
  seq.nodes = false;
  seq.window = 20;
  seq.course_id = f.course;
  seq.chapter_id = f.chapter;
  seq.paper_id = f.paper;
  seq.address.emplace_back("type", std::to_string(f.type));
  // Filters that are not set stay out of the address, and reading it back gives 0 for them again.
  if (f.course > 0) seq.address.emplace_back("course_id", std::to_string(f.course));
  if (f.chapter > 0) seq.address.emplace_back("chapter_menu_id", std::to_string(f.chapter));
  if (f.paper > 0) seq.address.emplace_back("examination_paper_id", std::to_string(f.paper));
  if (f.day > 0) seq.address.emplace_back("day", std::to_string(f.day));
}

// "chapter", "paper", "daily" or "collection"; "" for an unknown method.
std::string method_family(const std::string& m) {
  // Apart from "collection", these names equal the kinds used in sequence keys; resolve_from_key
  // relies on that when it compares them.
  if (m == "chapter_questions" || m == "sub_type_chapter_questions") return "chapter";
  if (m == "paper_questions" || m == "year_questions") return "paper";
  if (m == "daily_exercise_questions" || m == "daily_exercise") return "daily";
  if (m == "user_questions") return "collection";
  return "";
}

// A sequence named by the address's own parameters (a first load, a card
// jump, a result button).
void resolve_from_request(Context& ctx, Sequence& seq, const std::string& family) {
  if (family == "chapter") {
    resolve_chapter(ctx, seq, ctx.required_integer("chapter_menu_id"));
    // The course is optional here, but if given it must be the chapter's own.
    std::int64_t course = ctx.integer("course_id", 0);
    if (course > 0 && course != seq.course_id) throw ParamError("章节不属于该课程");
  } else if (family == "paper") {
    resolve_paper(ctx, seq, ctx.required_integer("examination_paper_id"));
  } else if (family == "daily") {
    resolve_daily(ctx, seq, ctx.integer("day", service_day(ctx.now())));
  } else {
    // A missing type becomes 0, which resolve_collection refuses.
    resolve_collection(ctx, seq,
                       {ctx.integer("type", 0), ctx.integer("course_id", 0), ctx.integer("chapter_menu_id", 0),
                        ctx.integer("examination_paper_id", 0), ctx.integer("day", 0)});
  }
}

const char* kForeign = "练习参数与当前练习不符，请重新进入练习";

std::int64_t key_number(const std::string& text) {
  // At most 18 digits keep stoll within 64 bits, and signs or blanks are refused.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    throw ParamError(kForeign);
  return std::stoll(text);
}

// A sequence named by a signed param_data. Later requests about a sequence
// carry the page's query with the current question's chapter or paper
// written over it, so the signed identity decides; the request's own ids
// only have to agree with it.
void resolve_from_key(Context& ctx, Sequence& seq, const std::string& family, const std::string& key) {
  // Splits at the first colon only: "wrong:c3:m0:p0" gives the kind "wrong" and the rest
  // "c3:m0:p0".
  auto colon = key.find(':');
  std::string kind = key.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : key.substr(colon + 1);
  std::string key_family = kind == "wrong" || kind == "collect" ? "collection" : kind;
  // A param_data from one family cannot be used with a method of another, for example a paper key
  // with chapter_questions.
  if (key_family != family) throw ParamError(kForeign);
  if (family == "chapter") {
    resolve_chapter(ctx, seq, key_number(rest));
    std::int64_t asked = ctx.integer("chapter_menu_id", 0);
    // The request may name a chapter inside the signed one, since the page writes the current
    // question's chapter into its query. The sequence still stays that of the signed chapter.
    bool inside = asked <= 0 || asked == seq.chapter_id ||
                  catalogue_store::chapter_within(ctx.service.store(), seq.chapter_id, asked);
    std::int64_t course = ctx.integer("course_id", 0);
    if (!inside || (course > 0 && course != seq.course_id)) throw ParamError(kForeign);
  } else if (family == "paper") {
    resolve_paper(ctx, seq, key_number(rest));
    std::int64_t asked = ctx.integer("examination_paper_id", 0);
    if (asked > 0 && asked != seq.paper_id) throw ParamError(kForeign);
  } else if (family == "daily") {
    std::int64_t day = key_number(rest);
    std::int64_t asked = ctx.integer("day", 0);
    if (asked > 0 && asked != day) throw ParamError(kForeign);
    resolve_daily(ctx, seq, day);
  } else {
    CollectionFilter f{kind == "wrong" ? 2 : 1};
    // Three values read means a key without a day, four a key with one. Fewer than three means the
    // text is not a collection key.
    int read = std::sscanf(rest.c_str(), "c%" SCNd64 ":m%" SCNd64 ":p%" SCNd64 ":d%" SCNd64, &f.course, &f.chapter,
                           &f.paper, &f.day);
    if (read != 3 && read != 4) throw ParamError(kForeign);
    std::int64_t type = ctx.integer("type", 0);
    if (type > 0 && type != f.type) throw ParamError(kForeign);
    resolve_collection(ctx, seq, f);
  }
}

}  // namespace

// Finds the method's family, checks the signed context if there is one, and lets it decide over
// the request's ids. The ParamError cases cover a missing or unknown method, another learner's
// param_data and ids that do not agree.
Sequence resolve_sequence(Context& ctx) {
  Sequence seq;
  seq.method = ctx.text("method");
  if (seq.method.empty()) throw ParamError("暂无试题");
  std::string family = method_family(seq.method);
  if (family.empty()) throw ParamError("不支持的练习类型");
  auto param = read_param_data(ctx.service.store(), param_text(ctx));
  if (param && param->uid != ctx.caller.user_id) throw ParamError(kForeign);
  std::int64_t mode = ctx.integer("exam_mode", ctx.integer("examMode", 0));
  // A positive mode in the request wins, then the signed one, then 1: a request without a mode and
  // a signed 2 gives 2.
  seq.exam_mode = mode > 0 ? mode : (param && param->exam_mode > 0 ? param->exam_mode : 1);
  if (param)
    resolve_from_key(ctx, seq, family, param->key);
  else
    resolve_from_request(ctx, seq, family);
  // The resolvers have already added their own parameters, so method and mode are inserted in
  // front of them.
  seq.address.insert(seq.address.begin(), {{"method", seq.method}, {"exam_mode", std::to_string(seq.exam_mode)}});
  return seq;
}

// The user id is part of the signed fields, so the text works only for the learner it was made
// for. read_param_data looks the fields up by name, so their order in the JSON does not matter.
std::string make_param_data(Service& service, const Sequence& seq, std::int64_t user_id) {
  ParamContext p{seq.key, user_id, seq.exam_mode, seq.method};
  return json({{"exam_mode", p.exam_mode},
               {"method", p.method},
               {"seq", p.key},
               {"uid", p.uid},
               {"sig", signature(service.store(), p)}})
      .dump();
}

// An empty text passes; a damaged one throws inside read_param_data.
void check_param_data_owner(Context& ctx, const std::string& text) {
  auto param = read_param_data(ctx.service.store(), text);
  if (param && param->uid != ctx.caller.user_id) throw ParamError(kForeign);
}

// A scope can hold answers from other sequences, such as all chapters under "home", so the rows
// are filtered by this sequence's ids. Unanswered questions have no entry in the map.
std::map<std::int64_t, StoredAnswer> answers_of(Service& service, std::int64_t user_id, const Sequence& seq) {
  std::set<std::int64_t> wanted(seq.question_ids.begin(), seq.question_ids.end());
  std::map<std::int64_t, StoredAnswer> out;
  for (const auto& r : practice_store::answers(service.store(), user_id, seq.scope)) {
    std::int64_t id = int_of(r, "question_id");
    if (wanted.count(id)) out[id] = {text_of(r, "answer"), int_of(r, "is_right") == 1};
  }
  return out;
}

// The base must not have a query yet, as the first pair is joined with a question mark. Values are
// URL-encoded, names are written as they are.
std::string sequence_address(const Sequence& seq, const std::string& base,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string out = base;
  char sep = '?';
  auto add = [&](const std::pair<std::string, std::string>& kv) {
    out += sep + kv.first + "=" + url_encode(kv.second);
    sep = '&';
  };
  for (const auto& kv : seq.address) add(kv);
  for (const auto& kv : extra) add(kv);
  return out;
}

// ---- Answers ------------------------------------------------------------

namespace {

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Reads both notations of a multi-part answer: "A, C" and "AC" each give A and C. With commas, an
// empty part is kept as an empty item, so later parts do not move to another sub-question.
std::vector<std::string> btest_items(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  if (text.find(',') != std::string::npos) {
    std::string part;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ',') {
        out.push_back(trim(part));
        part.clear();
      } else {
        part += text[i];
      }
    }
  } else {
    for (char c : text) out.push_back(trim(std::string(1, c)));
  }
  return out;
}

std::string sorted(std::string s) {
  std::sort(s.begin(), s.end());
  return s;
}

// Takes the length of each character from its lead byte and checks that the continuation bytes are
// there. A Chinese character of three bytes counts as one code point. The count is complete only
// when the result is true.
bool valid_utf8(const std::string& s, std::size_t& code_points) {
  code_points = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
    ++code_points;
  }
  return true;
}

// The types answered with option letters alone; answer_fault checks them by one common rule.
bool is_choice(const std::string& type) {
  return type == "ATEST" || type == "XTEST" || type == "PDTEST" || type == "A3TEST";
}

}  // namespace

bool judge_answer(const std::string& type, const std::string& correct, const std::string& given) {
  if (correct.empty() || given.empty()) return false;
  // Order does not matter for these types, so "CA" matches "AC", but a missing or extra letter
  // makes the answer wrong.
  if (type == "XTEST" || type == "A3TEST") return sorted(correct) == sorted(given);
  // Here the position counts, as each item belongs to its own sub-question; the two notations may
  // be mixed between solution and answer.
  if (type == "BTEST") return btest_items(correct) == btest_items(given);
  return correct == given;
}

// Gives "" for an acceptable answer, otherwise the message to show. It checks form only; whether
// the answer is right is left to judge_answer.
std::string answer_fault(const json& question, const std::string& given) {
  std::size_t length = 0;
  if (given.empty()) return "请先作答";
  // A code point takes at most 4 bytes, so text above 12000 bytes must exceed 3000 characters and
  // is refused before it is scanned.
  if (given.size() > 4 * 3000 || !valid_utf8(given, length)) return "答案格式错误";
  std::string type = text_of(question, "style_type");
  if (type == "TKTEST" || type == "JDTEST") {
    if (length > 3000) return "答案不能超过3000个字";
    // Line breaks and tabs are allowed in written answers, other control characters are not.
    for (unsigned char c : given)
      if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f) return "答案格式错误";
    return "";
  }
  // Collects the letters the question really offers. If the option list is not valid JSON the set
  // stays empty, and every letter is refused below.
  std::set<char> options;
  json items = json::parse(text_of(question, "selected_items"), nullptr, false);
  if (items.is_array())
    for (const auto& item : items)
      if (item.is_object() && item.value("option", "").size() == 1) options.insert(item.value("option", "")[0]);
  if (is_choice(type)) {
    // Refuses letters that are not offered and repeated ones, so "AA" is a format error.
    std::set<char> seen;
    for (char c : given)
      if (!options.count(c) || !seen.insert(c).second) return "答案格式错误";
    std::string correct = text_of(question, "answer");
    // The solution decides whether several letters are allowed: with "B" only one is accepted,
    // even for XTEST, while "BD" permits more. Without a solution, ATEST and PDTEST still take a
    // single letter.
    bool single = correct.size() == 1 || (correct.empty() && (type == "ATEST" || type == "PDTEST"));
    if (single && given.size() != 1) return "本题只能选择一个答案";
    return "";
  }
  if (type == "BTEST") {
    json tests = json::parse(text_of(question, "test_items"), nullptr, false);
    std::size_t slots = tests.is_array() ? tests.size() : 0;
    auto list = btest_items(given);
    // Fewer items than sub-questions are accepted, more are not: with three parts "AB" passes and
    // "ABCD" fails. A short answer is then judged wrong, because the lists differ.
    if (list.empty() || list.size() > slots) return "答案格式错误";
    for (const auto& item : list)
      if (item.size() != 1 || !options.count(item[0])) return "答案格式错误";
    return "";
  }
  return "题型不支持作答";
}

}  // namespace kavio::service
