// The service's own web pages that the client opens (agreements, feedback,
// product page, download page) and the simulated phone's QR pages.
#include "discussion.h"
#include "http_server.h"
#include "practice.h"
#include "qr.h"
#include "session_flow.h"
#include "store_catalogue.h"
#include "store_session.h"

#include <httplib.h>

#include <cstdint>
#include <optional>

namespace kavio::service {

using nlohmann::json;

namespace {

const char* kHtml = "text/html; charset=utf-8";

// The title is escaped here, but the body goes in as raw HTML, so each caller must escape any
// outside value it puts there.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         html_escape(title) +
         "</title><style>body{font-family:sans-serif;margin:0;padding:16px;color:#2e3748;background:#f6f8fc;"
         "line-height:1.7}h1{font-size:20px}section{background:#fff;border-radius:8px;padding:12px 16px;"
         "margin-bottom:12px}button{background:#3d79f4;color:#fff;border:0;border-radius:18px;padding:8px 20px;"
         "font-size:15px;margin:6px "
         "0}textarea{width:100%;box-sizing:border-box;height:120px}</style></head><body><h1>" +
         html_escape(title) + "</h1>" + body + "</body></html>";
}

// A missing parameter and an empty one both give "".
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : "";
}

// Parses the body as URL-encoded form text and falls back to the query string when the field is
// absent. A field present but empty in the body still wins over the query. The parser comes from
// httplib's detail namespace, which is internal to the library, so check this call when updating
// it.
std::string form_field(const httplib::Request& req, const char* name) {
  httplib::Params form;
  httplib::detail::parse_query_text(req.body, form);
  auto it = form.find(name);
  return it == form.end() ? param(req, name) : it->second;
}

// A page's id parameter, when it is a decimal number of at most nine digits.
std::optional<std::int64_t> id_param(const httplib::Request& req, const char* name) {
  std::string id = param(req, name);
  // Checking length and digits first means stoll cannot throw or overflow: the largest value let
  // through is 999999999. Signs and spaces are refused, while leading zeros pass, so 007 gives 7.
  if (id.empty() || id.size() >= 10 || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(id);
}

void html(httplib::Response& res, const std::string& title, const std::string& body, int status = 200) {
  res.status = status;
  res.set_content(page(title, body), kHtml);
}

// Done has no text because the handlers write their own success page. The switch has no default,
// which lets a compiler warn when a new step is added without a message.
std::string qr_step_text(QrStep step) {
  switch (step) {
    case QrStep::Done: return "";
    case QrStep::Unknown: return "二维码不存在，请在电脑端重新获取";
    case QrStep::Expired: return "二维码已失效，请在电脑端重新获取";
    case QrStep::AlreadyUsed: return "二维码已被使用";
    case QrStep::UnknownPhone: return "该手机号尚未注册";
  }
  return "";
}

}  // namespace

// Gives code outside this unnamed namespace the same page frame; the rule about escaping the body
// applies there too.
std::string web_page(const std::string& title, const std::string& body) { return page(title, body); }

// The handlers keep a reference to service, so it must outlive the server. httplib tries handlers
// in the order they were added, so a practice page would win over a later pattern matching the
// same path.
void register_web_pages(httplib::Server& s, Service& service) {
  register_practice_pages(s, service);
  s.Get("/m/agreement/service", [](const httplib::Request&, httplib::Response& res) {
    html(res, "用户协议",
         "<section><p>欢迎使用 Kavio 题库。本协议是您与 Kavio 之间关于使用题库服务的约定。</p>"
         "<p>一、您应当使用本人账号登录，妥善保管账号，不得转让或出借。</p>"
         "<p>二、题库内容仅供个人学习使用，未经许可不得复制、传播或用于商业目的。</p>"
         "<p>三、您在评论、笔记中发布的内容应当合法、文明，不得侵犯他人权益。</p>"
         "<p>四、我们会持续更新题库内容，并在必要时调整服务，调整前会以适当方式通知您。</p></section>");
  });
  s.Get("/m/agreement/privacy_policies", [](const httplib::Request&, httplib::Response& res) {
    html(res, "隐私政策",
         "<section><p>我们重视您的个人信息保护。本政策说明我们如何收集、使用和保护您的信息。</p>"
         "<p>一、我们收集的信息：设备号、登录账号、做题记录、收藏与笔记，用于提供练习与统计服务。</p>"
         "<p>二、我们不会向第三方出售您的个人信息。</p>"
         "<p>三、您可以随时在“我的”页面查看和修改个人资料，或退出登录。</p></section>");
  });
  s.Get("/touch/complaint_suggestions", [](const httplib::Request& req, httplib::Response& res) {
    // The sid arrives in the query and is carried in a hidden field, so that the POST below can
    // store it with the text. Escaping keeps a quote in it from ending the attribute.
    std::string sid = param(req, "sid");
    html(res, "意见反馈",
         "<section><form method=\"post\" action=\"/touch/complaint_suggestions\">"
         "<input type=\"hidden\" name=\"sid\" value=\"" +
             html_escape(sid) +
             "\">"
             "<p>请描述您遇到的问题或建议（500字以内）：</p><textarea name=\"content\" maxlength=\"500\"></textarea>"
             "<p><button type=\"submit\">提交反馈</button></p></form></section>");
  });
  s.Post("/touch/complaint_suggestions", [&service](const httplib::Request& req, httplib::Response& res) {
    std::string content = form_field(req, "content");
    std::size_t chars = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes, those of the form
    // 10xxxxxx. "好a" is E5 A5 BD 61: A5 and BD are skipped, which gives 2. Counting bytes would
    // cut Chinese text off at about a third of the promised 500.
    for (unsigned char c : content) chars += (c & 0xC0) != 0x80;
    // Text made only of spaces, tabs and line breaks counts as empty. The check is repeated here
    // because the textarea's maxlength binds only the browser.
    if (content.find_first_not_of(" \t\r\n") == std::string::npos || chars > 500) {
      html(res, "意见反馈", "<section><p>反馈内容不能为空，且不能超过500字。</p></section>", 400);
      return;
    }
    session_store::insert_feedback(service.store(), form_field(req, "sid"), content, service.now());
    html(res, "意见反馈", "<section><p>感谢您的反馈，我们会尽快处理。</p></section>");
  });
  s.Get("/m/products/detail", [&service](const httplib::Request& req, httplib::Response& res) {
    json p;
    // A malformed id leaves p null, so it gets the same 404 page as a product that is not found.
    if (auto id = id_param(req, "product_id")) p = catalogue_store::product(service.store(), *id);
    if (p.is_null()) {
      html(res, "商品不存在", "<section><p>该商品不存在或已下架。</p></section>", 404);
      return;
    }
    // The name goes in unescaped because page() escapes titles; the other fields land in the body
    // and are escaped one by one.
    html(res, text_of(p, "name"),
         "<section><img src=\"" + html_escape(text_of(p, "cover")) +
             "\" alt=\"\" width=\"160\" height=\"120\">"
             "<p>" +
             html_escape(text_of(p, "description")) + "</p><p>限时特惠 ￥" + html_escape(text_of(p, "amount")) +
             "（原价 ￥" + html_escape(text_of(p, "market_amount")) + "）</p><p>" + html_escape(text_of(p, "buy_num")) +
             "</p><p>请在 Kavio 手机 App 中完成购买，购买后电脑端自动开通。</p></section>");
  });
  s.Get("/m/chapter_points/detail", [&service](const httplib::Request& req, httplib::Response& res) {
    std::string out;
    // An empty string covers both a bad id and a question without key points.
    if (auto id = id_param(req, "chapter_question_id")) out = key_points_page(service.store(), *id);
    if (out.empty()) {
      html(res, "考点详情", "<section><p>暂无考点内容</p></section>", 404);
      return;
    }
    res.status = 200;
    // Sent as it is and not through html(), which would wrap it in a second page frame.
    res.set_content(out, kHtml);
  });
  s.Get("/m/download", [](const httplib::Request&, httplib::Response& res) {
    html(res, "下载 Kavio", "<section><p>您使用的已是最新版本的 Kavio 桌面版。</p></section>");
  });

  // The QR image: the code stands for the phone's scan address.
  s.Get(R"(/qr/([0-9a-f]{32})\.svg)", [&service](const httplib::Request& req, httplib::Response& res) {
    // The route pattern admits only 32 lowercase hex digits, so any other token never reaches this
    // handler.
    std::string token = req.matches[1];
    // Only existence is tested: a code already used or expired still gets its picture, and the
    // scan step reports its state.
    if (!session_store::qr_login_exists(service.store(), token)) {
      res.status = 404;
      res.set_content(fail(404, "二维码不存在").dump(), "application/json; charset=utf-8");
      return;
    }
    // Tells browsers and proxies not to keep the picture of a sign-in code.
    res.set_header("Cache-Control", "no-store");
    res.set_content(qr_svg(qr_confirm_address(service, token)), "image/svg+xml");
  });
  // The simulated phone: opening the address is the scan ...
  s.Get("/m/qr_login", [&service](const httplib::Request& req, httplib::Response& res) {
    std::string token = param(req, "token");
    // This GET changes state: loading the page performs the scan, so it must run before the
    // buttons are drawn. Every result but Done answers 410, and only the text tells the cases
    // apart.
    QrStep step = qr_scan(service, token);
    if (step != QrStep::Done) {
      html(res, "扫码登录", "<section><p>" + qr_step_text(step) + "</p></section>", 410);
      return;
    }
    // The token comes from the query, so it is escaped once here for both forms. The button lambda
    // inserts phone and label unescaped, which suits the fixed strings passed below.
    std::string t = html_escape(token);
    auto button = [&](const char* phone, const char* label) {
      return "<form method=\"post\" action=\"/m/qr_login/confirm\"><input type=\"hidden\" name=\"token\" value=\"" + t +
             "\"><input type=\"hidden\" name=\"phone\" value=\"" + phone + "\"><button type=\"submit\">" + label +
             "</button></form>";
    };
    html(res, "扫码登录",
         "<section><p>已扫码，请确认在电脑端登录 Kavio。</p>" + button(kDemoPhone, "确认登录（13800000001）") +
             button(kTwoAccountPhone, "确认登录（13800000002，两个账号）") + "</section>");
  });
  // ... and confirming signs the computer in.
  s.Post("/m/qr_login/confirm", [&service](const httplib::Request& req, httplib::Response& res) {
    std::string phone = form_field(req, "phone");
    // A form without a phone confirms as kDemoPhone. The token is read from the posted form, where
    // the scan page placed it as a hidden field.
    QrStep step = qr_confirm(service, form_field(req, "token"), phone.empty() ? kDemoPhone : phone);
    if (step != QrStep::Done) {
      html(res, "扫码登录", "<section><p>" + qr_step_text(step) + "</p></section>", 410);
      return;
    }
    html(res, "扫码登录", "<section><p>已确认登录，请回到电脑端继续。</p></section>");
  });
}

}  // namespace kavio::service
