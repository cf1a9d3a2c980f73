/*
 * Checks the answer format clients rely on, from the bare helpers up to dispatched endpoints. The
 * envelope and paging helpers are called directly with plain values, while the Contract tests go
 * through the service fixture and its store. There sign_in supplies the sid for requests that need
 * a learner, and answers are judged by error_code and error_reason. The last test is a crawl:
 * collect_links gathers addresses from answers, percent_decode restores their parameters, and each
 * list that is opened feeds new addresses back into the queue until none is left.
 */
#include "test_support.h"

#include <map>
#include <set>

namespace kavio::service::test {
namespace {

using nlohmann::json;

TEST(Envelope, OkAndFailCarryTheFourFields) {
  auto good = ok({{"x", 1}});
  EXPECT_EQ(good["error_code"], 0);
  EXPECT_EQ(good["error_reason"], "");
  EXPECT_EQ(good["x"], 1);
  auto bad = fail(-100, "请先登录", "app://users/login");
  EXPECT_EQ(bad["error_code"], -100);
  EXPECT_EQ(bad["error_url"], "app://users/login");
}

TEST(Paging, SlicesAndCountsPages) {
  json items = json::array();
  for (int i = 0; i < 25; ++i) items.push_back(i);
  // first is the expected first element, or -1 where the page is empty and there is nothing to
  // read. Items hold their own index, so page 3 at 10 a page starts at (3 - 1) * 10 = 20 and keeps
  // the 5 left of 25.
  struct Case {
    json list;
    std::int64_t page, per, first, count, total_page;
  } cases[] = {
      {items, 1, 10, 0, 10, 3},         {items, 3, 10, 20, 5, 3}, {items, 4, 10, -1, 0, 3},
      {json::array(), 1, 10, -1, 0, 1}, {items, 1, 25, 0, 25, 1},
  };
  for (const auto& c : cases) {
    auto out = paged(c.list, c.page, c.per, "list");
    EXPECT_EQ(out["list"].size(), static_cast<std::size_t>(c.count));
    if (c.first >= 0) {
      EXPECT_EQ(out["list"][0], c.first);
    }
    // The page asked for is echoed even past the end: page 4 of 3 reports 4 beside an empty list.
    EXPECT_EQ(out["current_page"], c.page);
    EXPECT_EQ(out["page"], c.page);
    EXPECT_EQ(out["total_page"], c.total_page);
    EXPECT_EQ(out["total_entries"], c.list.size());
    EXPECT_EQ(out["error_code"], 0);
  }
}

// The one rule every list's total_page follows: an empty list is one page.
TEST(Paging, EveryListHasAtLeastOnePage) {
  // Pages round up, so 11 entries at 10 a page need 2 and 101 at 50 need 3. The last two rows pass
  // a page size of 0, which must give one page instead of a division by zero.
  struct Case {
    std::int64_t total, per, pages;
  } cases[] = {{0, 10, 1}, {1, 10, 1}, {10, 10, 1}, {11, 10, 2}, {100, 50, 2}, {101, 50, 3}, {0, 0, 1}, {7, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(page_count(c.total, c.per), c.pages) << c.total << "/" << c.per;
    // Page 2 is asked for even where only one page exists, so the fields must repeat it unclamped.
    json fields = page_fields(2, c.total, c.per);
    EXPECT_EQ(fields["total_page"], c.pages);
    EXPECT_EQ(fields["total_entries"], c.total);
    EXPECT_EQ(fields["page"], 2);
    EXPECT_EQ(fields["current_page"], 2);
  }
}

class Contract : public ServiceTest {};

TEST_F(Contract, UnknownEndpointsGetAnEnvelopeIn404) {
  for (Family f : {Family::Api, Family::Wxcx}) {
    ApiRequest req;
    req.family = f;
    req.endpoint = "no/such_endpoint";
    auto res = service_->dispatch(req);
    EXPECT_EQ(res.status, 404);
    auto body = json::parse(res.body);
    EXPECT_EQ(body["error_code"], 404);
    EXPECT_EQ(body["error_reason"], "接口不存在");
  }
}

// Every registered endpoint, fed garbage, answers with an envelope: a
// non-zero code where it must refuse, never a crash or a bare 500.
TEST_F(Contract, BadInputOnEveryEndpointGetsAnEnvelope) {
  std::string sid = sign_in();
  // The sets range from nothing at all through wrong types to extreme sizes. 1e300 and the run of
  // twenty-two nines exceed 64 bits; the page of eighteen nines fits, yet an offset of (page - 1)
  // * 10 would not. The login_key would drop the users table if it were pasted into SQL, which is
  // why a user row is looked up at the end.
  json garbage[] = {
      json::object(),
      {{"sid", sid},
       {"examination_id", "abc"},
       {"course_id", {{"x", 1}}},
       {"page", "-1"},
       {"scan_key", json::array()},
       {"uid", "x"},
       {"course_ids", ",,,"},
       {"type", "四"},
       {"name", 5},
       {"login_key", "'; DROP TABLE users; --"}},
      {{"sid", sid},
       {"examination_id", 1e300},
       {"course_id", -5},
       {"parent_id", "9999999999999999999999"},
       {"nickname", std::string(100000, 'x')},
       {"sex", 7},
       {"dno", std::string(34, 'z')}},
      {{"sid", std::string(5000, 's')}, {"dno", 12}, {"page", "999999999999999999"}},
      {{"sid", sid}, {"page", -9007199254740993.0}, {"examination_id", true}, {"course_id", "1"}, {"type", 99}},
  };
  auto routes = service_->routes();
  // Without this an empty or shrunken route table would let the loops below pass having tested
  // little or nothing.
  ASSERT_GT(routes.size(), 25u);
  for (const auto& [family, endpoint] : routes) {
    for (const auto& params : garbage) {
      ApiRequest req;
      req.family = family;
      req.endpoint = endpoint;
      req.params = params;
      auto res = service_->dispatch(req);
      // The parameters are cut to 200 characters in the message because one set holds a nickname
      // of 100000.
      ASSERT_NE(res.status, 500) << endpoint << " " << params.dump().substr(0, 200) << " -> " << res.body;
      // Protected answers decode like any other.
      json body = json::parse(res.body, nullptr, false);
      // Parsing with exceptions off yields a discarded value for text that is not JSON, such as
      // cipher text. That is not an object either, so the request is made again through call,
      // which must return the decoded envelope.
      if (!body.is_object()) body = service_->call(req);
      ASSERT_TRUE(body.is_object()) << endpoint;
      ASSERT_TRUE(body["error_code"].is_number_integer()) << endpoint;
      ASSERT_TRUE(body["error_reason"].is_string()) << endpoint;
      if (body["error_code"] != 0) {
        EXPECT_FALSE(body["error_reason"].get<std::string>().empty()) << endpoint;
      }
    }
    // Stands for a request whose body could not be read, so no params are set. The answer must be
    // plain JSON on every route, as the parse below throws on anything else.
    ApiRequest broken;
    broken.family = family;
    broken.endpoint = endpoint;
    broken.body_fault = "请求内容不是有效的 JSON";
    auto body = json::parse(service_->dispatch(broken).body);
    EXPECT_EQ(body["error_code"], 1) << endpoint;
  }
  // The garbage did no harm to the data.
  EXPECT_FALSE(store_->row("SELECT id FROM users WHERE id = 10001").is_null());
}

TEST_F(Contract, MissingAndMalformedParametersAreNamed) {
  std::string sid = sign_in();
  // The reasons are compared word for word. A value must be present, then an integer, then known:
  // "1x" fails the second step because a leading digit is not enough, and 999 fails the third.
  struct Case {
    const char* endpoint;
    json params;
    const char* reason;
  } cases[] = {
      {"home/change_examination_code1_v4", json::object(), "缺少参数 examination_id"},
      {"home/change_examination_code1_v4", {{"examination_id", "1x"}}, "参数 examination_id 必须是整数"},
      {"home/change_examination_code1_v4", {{"examination_id", 999}}, "考试科目不存在，请重新选择"},
      {"chapter_menus/index_v5", json::object(), "缺少参数 course_id"},
      {"chapter_menus/index_v5", {{"course_id", {{"a", 1}}}}, "参数 course_id 必须是整数"},
      {"home_uni/scan_login_result", json::object(), "缺少参数 scan_key"},
  };
  for (const auto& c : cases) {
    auto out = api(c.endpoint, with_sid(sid, c.params));
    EXPECT_EQ(out["error_code"], 1) << c.endpoint;
    EXPECT_EQ(out["error_reason"], c.reason) << c.endpoint;
  }
}

}  // namespace
}  // namespace kavio::service::test

namespace kavio::service::test {
namespace {

// Works on bytes, so a Chinese character escaped as three %XX groups comes back as its three UTF-8
// bytes. A percent sign with fewer than two characters after it is copied as it stands, and a plus
// sign stays a plus sign.
std::string percent_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Looks at string values in whichever field they sit, so a new field holding an address is picked
// up without being named here. rfind with position 0 is a starts-with test. Repeats are kept; the
// crawl drops them.
void collect_links(const json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    std::string s = j;
    if (s.rfind("app://", 0) == 0 || s.rfind("/m/", 0) == 0 || s.rfind("/touch/", 0) == 0) out.push_back(s);
  } else if (j.is_structured()) {
    for (const auto& v : j) collect_links(v, out);
  }
}

// Follows every list address the service hands out, level by level, from
// the home page: each must be a link the client maps to a page, and each
// list level must answer successfully with the parameters in its link.
TEST_F(Contract, EveryHandedOutAddressLeadsSomewhere) {
  // The endpoint can't be derived from the address, since version suffixes and sometimes the whole
  // name differ, so a new list address needs its own entry here.
  const std::map<std::string, std::pair<Family, std::string>> lists = {
      {"app://chapter_menus/index", {Family::Api, "chapter_menus/index_v5"}},
      {"app://courses/list", {Family::Api, "courses/list_v5"}},
      {"app://courses/old_exam", {Family::Api, "courses/list_old_exam"}},
      {"app://year_menus/list_old_exam", {Family::Api, "chapter_menus/list_old_exam"}},
      {"app://user_questions/chapter_index", {Family::Api, "user_questions/chapter_index"}},
      {"app://home/exam_menu", {Family::Api, "home/exam_menu_v6"}},
      {"app://categories/menu", {Family::Wxcx, "categories/menu_v2"}},
  };
  // Addresses that end the crawl: they only have to be known and are not opened.
  const std::set<std::string> pages = {"app://home",
                                       "app://users/login",
                                       "app://users/multiple_account_login",
                                       "app://settings/index",
                                       "app://user/orders",
                                       "app://questions/list",
                                       "app://user_notes/list",
                                       "app://user_comments/index",
                                       "app://simulated_examination_paper/detail",
                                       "app://simulated_examination/index",
                                       "app://user_questions/wrong_collect",
                                       "app://user_questions/new_wrong_list"};
  std::string sid = sign_in();
  std::vector<std::string> queue;
  for (const char* start : {"home_uni/index", "home_uni/exam_menu", "home_uni/menu", "orders/list_v4"})
    collect_links(api(start, with_sid(sid)), queue);
  std::set<std::string> seen;
  int followed = 0;
  while (!queue.empty()) {
    std::string link = queue.back();
    queue.pop_back();
    // Whole links are remembered, parameters included, so the same list for another course is
    // still followed. Dropping repeats is what ends the crawl when lists point back at each other.
    if (!seen.insert(link).second) continue;
    std::string base = link.substr(0, link.find('?'));
    if (base.rfind("/m/", 0) == 0 || base.rfind("/touch/", 0) == 0) continue;
    auto list = lists.find(base);
    if (list == lists.end()) {
      EXPECT_TRUE(pages.count(base)) << "unmapped address " << link;
      continue;
    }
    json params = with_sid(sid);
    if (auto q = link.find('?'); q != std::string::npos) {
      std::string query = link.substr(q + 1);
      // For "a=1&b" the first pass stores a as "1" and moves pos to 4; the second finds no further
      // '&', stores b as an empty string and stops.
      for (std::size_t pos = 0; pos <= query.size();) {
        std::size_t amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        auto eq = pair.find('=');
        params[pair.substr(0, eq)] = eq == std::string::npos ? "" : percent_decode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        pos = amp + 1;
      }
    }
    auto out = call(list->second.first, list->second.second, params);
    ASSERT_EQ(out["error_code"], 0) << link << " " << out.dump();
    ++followed;
    collect_links(out, queue);
  }
  // Start pages without list links would leave the loop with nothing to fail on, so a minimum
  // number of lists must really have been opened.
  EXPECT_GT(followed, 12);
}

}  // namespace
}  // namespace kavio::service::test
