#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <string>

#include "asset_table.h"
#include "bridge_protocol.h"
#include "bridge_scripts.h"
#include "navigation_policy.h"
#include "shell.h"

namespace kavio {

namespace {

// How a navigation the web view let through began, for the moment its
// answer arrives (see on_decide_policy).
struct StartedNavigation {
  std::string url;
  NavigationKind kind = NavigationKind::other;
  bool user_gesture = false;
};

struct ShellState {
  const ShellContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  std::string failure;
  std::deque<StartedNavigation> started;  // the most recent few
};

std::string origin_prefix(const ShellContext& context) { return std::string(context.config->origin); }

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_private_origin(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = assets::lookup_asset(path != nullptr ? path : "");
  if (!asset) {
    finish_with_error(request, "the embedded web client is unavailable");
    return;
  }
  auto* body = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  // The handler lives in an isolated world injected only into our own top
  // document; checking the view's address as well keeps a navigated-away
  // top document out even if a script of that world survived.
  const char* uri = webkit_web_view_get_uri(state->view);
  if (uri == nullptr || !g_str_has_prefix(uri, origin_prefix(*state->context).c_str())) {
    webkit_script_message_reply_return_error_message(reply, "the host bridge is not available to this page");
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  const BridgeAnswer answer = answer_bridge_message(text, *state->context->commands);
  g_free(text);
  if (answer.ok) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer.text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
  }
  return TRUE;
}

WebKitUserContentManager* make_content_manager(ShellState* state) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const char* allow[] = {bridge::kOriginPattern, nullptr};
  WebKitUserScript* page_script =
      webkit_user_script_new(bridge::kPageWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* bridge_script = webkit_user_script_new_for_world(
      bridge::kBridgeWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      bridge::kWorldName, allow, nullptr);
  webkit_user_content_manager_add_script(manager, page_script);
  webkit_user_content_manager_add_script(manager, bridge_script);
  webkit_user_script_unref(page_script);
  webkit_user_script_unref(bridge_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge::kHandlerName,
                                                                         bridge::kWorldName);
  std::string signal = std::string("script-message-with-reply-received::") + bridge::kHandlerName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_bridge_message), state);
  return manager;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  return static_cast<ShellState*>(user_data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Kavio");
  webkit_application_info_set_version(info, 1, 2, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), user_data);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // A crashed or killed renderer would leave a blank window; start over.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

NavigationKind navigation_kind(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationKind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationKind::reload;
    default: return NavigationKind::other;
  }
}

gboolean apply(ShellState* state, WebKitPolicyDecision* decision, NavigationDecision what, const char* uri) {
  if (what == NavigationDecision::allow) return FALSE;  // the web view's default: go ahead
  std::fprintf(stderr, "desktop navigation %s: %s\n", std::string(to_string(what)).c_str(), uri);
  webkit_policy_decision_ignore(decision);
  if (what == NavigationDecision::open_externally) {
    if (auto error = state->context->commands->opener.open(uri))
      std::fprintf(stderr, "open external url failed: %s\n", error->c_str());
  }
  return TRUE;
}

// Every navigation passes decide_navigation. WebKitGTK does not say whether
// a navigation is for the top document or a frame, except for targets such
// as "_top", so the rest are let through as frame loads and the top
// document's own is caught when its answer arrives (the response decision
// names the main frame), before anything replaces the client.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  const std::string origin = origin_prefix(*state->context);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr) return FALSE;
    NavigationRequest top{uri, NavigationTarget::main_frame, NavigationKind::other, false};
    for (auto it = state->started.rbegin(); it != state->started.rend(); ++it) {
      if (it->url == uri) {
        top.kind = it->kind;
        top.user_gesture = it->user_gesture;
        break;
      }
    }
    return apply(state, decision, decide_navigation(top, origin), uri);
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return FALSE;
  const char* frame_name = webkit_navigation_action_get_frame_name(action);
  NavigationRequest nav;
  nav.url = uri;
  nav.kind = navigation_kind(webkit_navigation_action_get_navigation_type(action));
  nav.user_gesture = webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) nav.target = NavigationTarget::new_window;
  else if (frame_name != nullptr && g_strcmp0(frame_name, "_top") == 0) nav.target = NavigationTarget::main_frame;
  else nav.target = NavigationTarget::subframe;
  const NavigationDecision what = decide_navigation(nav, origin);
  if (what == NavigationDecision::allow) {
    state->started.push_back({uri, nav.kind, nav.user_gesture});
    if (state->started.size() > 16) state->started.pop_front();
  }
  return apply(state, decision, what, uri);
}

// window.close() from the page, or an automation session ending.
void on_web_view_close(WebKitWebView*, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  if (state->window != nullptr) gtk_widget_destroy(state->window);
}

void set_window_icon(GtkWindow* window, std::span<const unsigned char> rgba) {
  if (rgba.size() != 32 * 32 * 4) return;
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}

void on_activate(GtkApplication* app, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  const ShellContext& context = *state->context;
  const WindowSettings& ws = context.config->window;

  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", context.data_dir.c_str(), "base-cache-directory", context.cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  webkit_web_context_register_uri_scheme(web_context, "shell", serve_private_origin, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Secure, so the page may call the loopback relay and use secure-context
  // APIs (clipboard); CORS-enabled, so module scripts load from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, "shell");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "shell");

  if (context.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), state);
  }

  WebKitUserContentManager* content_manager = make_content_manager(state);
  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                             "user-content-manager", content_manager, "is-controlled-by-automation",
                                             context.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content_manager);
  g_object_unref(web_context);
  g_signal_connect(state->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(state->view, "close", G_CALLBACK(on_web_view_close), state);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(on_decide_policy), state);

  GtkWidget* window = gtk_application_window_new(app);
  state->window = window;
  gtk_window_set_title(GTK_WINDOW(window), std::string(ws.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), ws.width, ws.height);
  GdkGeometry hints{};
  hints.min_width = ws.min_width;
  hints.min_height = ws.min_height;
  hints.max_width = ws.max_width;
  hints.max_height = ws.max_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  set_window_icon(GTK_WINDOW(window), context.icon_rgba);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->view));

  const std::string start = origin_prefix(context) + std::string(context.config->start_page);
  webkit_web_view_load_uri(state->view, start.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(state->view));
}

}  // namespace

std::optional<std::string> run_shell(const ShellContext& context) {
  ShellState state;
  state.context = &context;
  g_set_application_name(std::string(context.config->product_name).c_str());
  // Not unique: a second copy opens its own window, as users of the
  // previous version expect.
  GtkApplication* app =
      gtk_application_new(std::string(context.config->identifier).c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
  int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  if (status != 0) return "the window shell exited with status " + std::to_string(status);
  return std::nullopt;
}

}  // namespace kavio
