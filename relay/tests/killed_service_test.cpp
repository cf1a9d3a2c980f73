// Practice through the relay while the stand-in service is killed without
// warning: every answer the service acknowledged is there after a restart
// on the same data folder, and the relay itself carries on throughout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <httplib.h>
#include <atomic>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "device.h"
#include "service_process.h"
#include "store.h"
#include "test_support.h"

namespace kavio::relay::test {
namespace {

using nlohmann::json;

std::vector<std::string> service_args(int port, const std::filesystem::path& dir) {
  return {"--plain", "--auto-confirm", "--port", std::to_string(port), "--data", dir.string()};
}

// A learner's calls, form-encoded as the web client sends them, through the relay.
struct Learner {
  httplib::Client client;
  std::string sid;
  std::string dno = service::device_number_for_seed("0123456789abcdef0123456789abcdef");
  explicit Learner(int relay_port) : client("127.0.0.1", relay_port) {}

  json call(const std::string& endpoint, json params) {
    params["code"] = "kavio";
    params["pf"] = "windows";
    params["dno"] = dno;
    if (!sid.empty()) params["sid"] = sid;
    httplib::Params form;
    for (const auto& [k, v] : params.items()) form.emplace(k, v.is_string() ? v.get<std::string>() : v.dump());
    auto r = client.Post("/api/" + endpoint, form);
    if (!r || r->status != 200) return json();
    return json::parse(r->body, nullptr, false);
  }
  void sign_in() {
    sid = call("devices/active", json::object()).value("sid", "");
    std::string key = call("home_uni/scan_login_qrcode", {{"type", 4}}).value("scan_key", "");
    // The phone confirms by itself (--auto-confirm) within a few polls.
    json done;
    for (int i = 0; i < 10; ++i) {
      done = call("home_uni/scan_login_result", {{"scan_key", key}, {"type", 4}});
      if (done.contains("sid") && done["sid"].is_string() && !done["sid"].get<std::string>().empty()) break;
    }
    sid = done.value("sid", "");
  }
  // The window of the sequence that holds the question at 0-based `at`.
  json question_at(const json& seq, int at) {
    json window = call("questions/list", with(seq, {{"answer_position", at + 1}}));
    if (window.is_object() && window.contains("chapter_questions"))
      for (const auto& q : window["chapter_questions"])
        if (q["index"] == at) return q;
    return json();
  }
  static json with(json base, const json& extra) {
    for (const auto& [k, v] : extra.items()) base[k] = v;
    return base;
  }
};

TEST(KilledService, KeepsEveryAcknowledgedAnswerAndTheRelayCarriesOn) {
  auto dir = std::filesystem::temp_directory_path() / ("kavio-killed-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const int port = unused_port();
  std::string seen;
  auto service = std::make_unique<service::test::ServiceProcess>(KAVIO_SERVICE_BINARY, service_args(port, dir));
  ASSERT_TRUE(service->wait_listening(service::test::kServiceStartBound, seen)) << seen;

  RelayConfig config;
  config.upstream = "http://127.0.0.1:" + std::to_string(port);
  config.upstream_stall_timeout = 2s;
  RelayHarness relay(config);
  Learner learner(relay.port());
  learner.sign_in();
  ASSERT_FALSE(learner.sid.empty());

  json chapter;
  {
    service::Store store((dir / "kavio-service.db").string());
    chapter = store.row(
        "SELECT ch.id, ch.course_id FROM chapters ch JOIN courses c ON c.id = ch.course_id "
        "WHERE c.examination_id = 1 AND c.sort = 1 AND ch.name = '第三章 综合应用'");
  }
  ASSERT_TRUE(chapter.is_object());
  const json seq = {{"method", "chapter_questions"},
                    {"exam_mode", "1"},
                    {"course_id", chapter["course_id"]},
                    {"chapter_menu_id", chapter["id"]}};
  const std::string param_data = learner.call("questions/list", seq).value("param_data", "");

  // Answers go in one after another; the service dies under them once a
  // few are acknowledged, wherever the next one happens to be.
  std::map<int, std::string> acknowledged;
  std::atomic<int> count{0};
  std::thread killer([&] {
    while (count < 4) std::this_thread::sleep_for(1ms);
    service->kill_now();
  });
  for (int at = 0; at < 40; ++at) {
    json q = learner.question_at(seq, at);
    if (q.is_null()) break;
    std::string given = q.value("answer", "");
    json ack = learner.call("questions/answer_question", Learner::with(seq, {{"param_data", param_data},
                                                                             {"answer_position", at},
                                                                             {"chapter_question_id", q["id"]},
                                                                             {"answer", given}}));
    if (!ack.is_object() || ack.value("error_code", -1) != 0) break;
    acknowledged[at] = given;
    ++count;
  }
  if (count < 4) count = 4;  // fewer questions than expected: still end the killer
  killer.join();
  ASSERT_GE(acknowledged.size(), 4u);

  // The relay answers for the dead service with its own error, then serves
  // the restarted one.
  EXPECT_TRUE(learner.call("questions/list", seq).is_null());
  service::test::ServiceProcess restarted(KAVIO_SERVICE_BINARY, service_args(port, dir));
  ASSERT_TRUE(restarted.wait_listening(service::test::kServiceStartBound, seen)) << seen;
  for (const auto& [at, given] : acknowledged) {
    json q = learner.question_at(seq, at);
    ASSERT_TRUE(q.is_object()) << "question " << at;
    EXPECT_EQ(q.value("user_answer", ""), given) << "question " << at;
  }
  restarted.kill_now();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kavio::relay::test
