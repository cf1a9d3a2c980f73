// The answer analysis of a practice sequence as a web page: where the rate
// page's "查看答案解析" leads (the client opens the explanation address under
// /touch/ with the learner's session id).
#include "http_server.h"
#include "practice.h"
#include "questions.h"
#include "store_practice.h"

#include <httplib.h>

namespace kavio::service {

using nlohmann::json;

namespace {

// Shared by the answer list and both error pages, so all of them carry the classes that
// question_section refers to: right, wrong and muted.
std::string analysis_page(const std::string& title, const std::string& body) {
  return web_page(
      title,
      "<style>img{max-width:100%}.right{color:#20b26b}.wrong{color:#e74c3c}.muted{color:#8390ae}</style>" + body);
}

// Seeded rich text is the service's own HTML; the learner's answer is not.
std::string question_section(const json& q, const StoredAnswer* mine) {
  // The record's index is 0-based, so index 0 is printed as "1、".
  std::string out = "<section>" + q.value("front_title", "") + "<div>" + std::to_string(q.value("index", 0) + 1) +
                    "、" + q.value("title", "") + "</div>";
  // Lookup on a const json needs the key to exist; question_record sets both lists, using an empty
  // array when the stored text is no array, so the loops then print nothing.
  for (const auto& item : q["selected_items"])
    out += "<div>" + html_escape(item.value("option", "")) + ". " + item.value("content", "") + "</div>";
  // Sub-questions are numbered from 1 within their question: （1）, （2）.
  int n = 0;
  for (const auto& item : q["test_items"])
    out += "<div>（" + std::to_string(++n) + "）" + item.value("title", "") + "</div>";
  std::string type = q.value("style_type", "");
  // For these two types the stored answer is inserted as HTML, like the title; for other types it
  // is escaped as plain text.
  bool text = type == "TKTEST" || type == "JDTEST";
  out += "<p class=\"right\">答案：" + (text ? q.value("answer", "") : html_escape(q.value("answer", ""))) + "</p>";
  if (mine)
    out += std::string("<p class=\"") + (mine->right ? "right" : "wrong") + "\">您的答案：" +
           html_escape(mine->answer) + "</p>";
  else
    out += "<p class=\"muted\">您的答案：您未作答</p>";
  return out + "<div>解析：" + q.value("pure_explain", "") + "</div></section>";
}

}  // namespace

void register_practice_pages(httplib::Server& server, Service& service) {
  // The handler keeps a reference to the service, which must therefore outlive the server's use of
  // this route.
  server.Get("/touch/questions/list", [&service](const httplib::Request& req, httplib::Response& res) {
    ApiRequest api;
    api.endpoint = "questions/list";
    for (const auto& [k, v] : req.params) api.params[k] = v;
    Caller caller = service.resolve_caller(api);
    // Set before the first return, so the 401 and 400 pages carry it as well as the analysis.
    res.set_header("Cache-Control", "no-store");
    if (!caller.known || caller.user_id == 0) {
      res.status = 401;
      res.set_content(analysis_page("答案解析", "<section><p>请先登录后查看答案解析。</p></section>"),
                      "text/html; charset=utf-8");
      return;
    }
    Context ctx(service, api, caller);
    // A ParamError, such as resolve_sequence throws for an unknown method or id, becomes a 400
    // page with its message.
    try {
      Sequence seq = resolve_sequence(ctx);
      auto answers = answers_of(service, caller.user_id, seq);
      std::string body;
      // Counts positions in sequence order, giving question_record the index from which the
      // printed number is made.
      std::int64_t i = 0;
      for (std::int64_t id : seq.question_ids) {
        json row = practice_store::question(service.store(), id);
        // A question without a stored answer is passed on as a null pointer and shown as
        // unanswered.
        auto mine = answers.find(id);
        body += question_section(question_record(service, row, i++), mine == answers.end() ? nullptr : &mine->second);
      }
      if (body.empty()) body = "<section><p>暂无试题</p></section>";
      res.set_content(analysis_page(seq.title + " 答案解析", body), "text/html; charset=utf-8");
    } catch (const ParamError& e) {
      res.status = 400;
      res.set_content(analysis_page("答案解析", "<section><p>" + html_escape(e.what()) + "</p></section>"),
                      "text/html; charset=utf-8");
    }
  });
}

}  // namespace kavio::service
