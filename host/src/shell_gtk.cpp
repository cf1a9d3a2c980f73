#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "about_dialog.h"
#include "asset_table.h"
#include "bridge_protocol.h"
#include "bridge_scripts.h"
#include "instance.h"
#include "navigation_policy.h"
#include "shell.h"
#include "shortcuts.h"
#include "window_state.h"

namespace kavio {

namespace {

// How a navigation the web view let through began, for the moment its
// answer arrives (see on_decide_policy).
struct StartedNavigation {
  std::string url;
  NavigationKind kind = NavigationKind::other;
  bool user_gesture = false;
};

struct ShellState;

class GtkHostWindow final : public HostWindow {
 public:
  explicit GtkHostWindow(ShellState* state) : state_(state) {}
  std::optional<std::string> show_about() override;
  void save_text_file(const std::string& name, const std::string& text, FileDialogDone done) override;
  void open_text_file(FileDialogDone done) override;

 private:
  ShellState* state_;
};

struct ShellState {
  const ShellContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* about = nullptr;  // while the about dialog is open
  std::string failure;
  std::deque<StartedNavigation> started;  // the most recent few
  GtkHostWindow host_window{this};

  // What the window will remember: its last unmaximised place and size
  // (nothing until it has one), its maximised and full-screen state, the zoom.
  std::optional<WindowRect> normal;
  bool maximized = false;
  bool fullscreen = false;
  double zoom = 1.0;
  guint save_timer = 0;
  WheelZoom wheel;
};

// The state file is written off the window's thread, except the last time
// (the window closing), which must land before the process ends. A write
// older than one already done is dropped, so a slow write never undoes a
// newer one. Never destroyed: a writer may still hold it as the process ends.
struct StateWriter {
  std::mutex mutex;
  unsigned long long issued = 0;   // on the window's thread only
  unsigned long long written = 0;  // under the mutex
};
StateWriter& state_writer() {
  static auto* writer = new StateWriter;
  return *writer;
}

void write_state(StateWriter& writer, const std::string& path, const std::string& text, unsigned long long number) {
  std::lock_guard<std::mutex> lock(writer.mutex);
  if (number <= writer.written) return;
  writer.written = number;
  if (auto error = write_file_atomically(path, text))
    std::fprintf(stderr, "window state not saved: %s\n", error->c_str());
}

enum class SaveWhen { later, now };

void save_window_state(ShellState* state, SaveWhen when) {
  const std::string& path = state->context->state_path;
  if (path.empty()) return;
  WindowState current{state->normal, state->maximized, state->zoom};
  std::string text = serialise_window_state(current);
  StateWriter& writer = state_writer();
  const unsigned long long number = ++writer.issued;
  if (when == SaveWhen::now) {
    write_state(writer, path, text, number);
    return;
  }
  std::thread([&writer, path, text = std::move(text), number] { write_state(writer, path, text, number); }).detach();
}

// While the window is dragged or resized, configure events come by the
// dozen; the file is written once they have settled for a moment.
constexpr guint kSaveDelayMs = 400;

void schedule_save(ShellState* state) {
  if (state->save_timer != 0) g_source_remove(state->save_timer);
  state->save_timer = g_timeout_add(
      kSaveDelayMs,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<ShellState*>(data);
        s->save_timer = 0;
        save_window_state(s, SaveWhen::later);
        return G_SOURCE_REMOVE;
      },
      state);
}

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
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // The client's content policy with every file (the page, and anything a
  // document could be made of): the page holds the bridge, so it runs only
  // the client's own scripts. The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(assets::content_security_policy());
  soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_replace(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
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
  // A file dialog answers when the learner is done: the reply, and the
  // script context its value is made in, are kept until then.
  webkit_script_message_reply_ref(reply);
  JSCContext* script = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  answer_bridge_message(text, *state->context->commands, [reply, script](BridgeAnswer answer) {
    if (answer.ok) {
      JSCValue* value = jsc_value_new_string(script, answer.text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(script);
  });
  g_free(text);
  return TRUE;
}

WebKitUserContentManager* make_content_manager(ShellState* state) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const char* allow[] = {bridge::kOriginPattern, nullptr};
  WebKitUserScript* page_script = webkit_user_script_new(bridge::kPageWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* bridge_script =
      webkit_user_script_new_for_world(bridge::kBridgeWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge::kWorldName, allow, nullptr);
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
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    nav.target = NavigationTarget::new_window;
  else if (frame_name != nullptr && g_strcmp0(frame_name, "_top") == 0)
    nav.target = NavigationTarget::main_frame;
  else
    nav.target = NavigationTarget::subframe;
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

std::optional<std::string> GtkHostWindow::show_about() {
  ShellState* state = state_;
  if (state->window == nullptr) return std::string("the window is not open");
  if (state->about == nullptr) {
    state->about = create_about_dialog(GTK_WINDOW(state->window), *state->context->config, state->context->icon_rgba);
    g_signal_connect(state->about, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<ShellState*>(data)->about = nullptr; }),
                     state);
  }
  gtk_window_present(GTK_WINDOW(state->about));
  return std::nullopt;
}

// GTK's native file chooser (the portal's where one runs), modal over the
// window and shown without a nested main loop: the window keeps drawing and
// the command answers once the learner is done.
GtkFileChooserNative* new_file_chooser(ShellState* state, GtkFileChooserAction action, const char* title) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title, GTK_WINDOW(state->window), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "JSON");
  gtk_file_filter_add_pattern(filter, "*.json");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  return chooser;
}

// The chosen file's path, or nothing when the learner cancelled.
std::optional<std::string> chosen_path(GtkNativeDialog* dialog, int response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  std::optional<std::string> path;
  if (chosen != nullptr) path = chosen;
  g_free(chosen);
  return path;
}

struct SaveJob {
  std::string text;
  FileDialogDone done;
};

void on_save_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  auto path = chosen_path(dialog, response);
  if (path && json_file_name(*path) != *path) {
    // A name typed without ".json" gets it, and the dialog asks again with
    // that name, so an existing file is still never replaced unasked.
    gchar* base = g_path_get_basename(path->c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), json_file_name(base).c_str());
    g_free(base);
    gtk_native_dialog_show(dialog);
    return;
  }
  FileDialogOutcome outcome;
  if (!path)
    outcome.cancelled = true;
  else if (auto error = write_file_atomically(*path, job->text))
    outcome.error = *error;
  FileDialogDone done = std::move(job->done);
  delete job;
  g_object_unref(dialog);
  done(std::move(outcome));
}

void GtkHostWindow::save_text_file(const std::string& name, const std::string& text, FileDialogDone done) {
  if (state_->window == nullptr) return done({false, {}, std::string("the window is not open")});
  GtkFileChooserNative* chooser = new_file_chooser(state_, GTK_FILE_CHOOSER_ACTION_SAVE, "导出学习记录");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  auto* job = new SaveJob{text, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct OpenJob {
  FileDialogDone done;
  FileDialogOutcome outcome;
};

void on_open_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<OpenJob*>(data);
  auto path = chosen_path(dialog, response);
  g_object_unref(dialog);
  if (!path) {
    FileDialogDone done = std::move(job->done);
    delete job;
    return done({true, {}, std::nullopt});
  }
  // Checked and read on a thread of its own: a slow disk, a large file or
  // a FIFO never holds up the window. The answer comes back on its thread.
  std::thread([job, path = std::move(*path)] {
    job->outcome = read_importable_file(path);
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* finished = static_cast<OpenJob*>(data);
          FileDialogDone done = std::move(finished->done);
          FileDialogOutcome outcome = std::move(finished->outcome);
          delete finished;
          done(std::move(outcome));
          return G_SOURCE_REMOVE;
        },
        job);
  }).detach();
}

void GtkHostWindow::open_text_file(FileDialogDone done) {
  if (state_->window == nullptr) return done({false, {}, std::string("the window is not open")});
  GtkFileChooserNative* chooser = new_file_chooser(state_, GTK_FILE_CHOOSER_ACTION_OPEN, "导入学习记录");
  auto* job = new OpenJob{std::move(done), {}};
  g_signal_connect(chooser, "response", G_CALLBACK(on_open_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::vector<WindowRect> monitor_rects(GdkDisplay* display) {
  std::vector<WindowRect> rects;
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    rects.push_back({area.x, area.y, area.width, area.height});
  }
  return rects;
}

// The window's own limits, or (full screen) the minimum only: the monitor
// decides a full-screen window's size, and a window manager that honours
// the maximum would otherwise leave it a strip.
void apply_size_hints(GtkWindow* window, const WindowSettings& ws, bool fullscreen) {
  GdkGeometry hints{};
  hints.min_width = ws.min_width;
  hints.min_height = ws.min_height;
  hints.max_width = ws.max_width;
  hints.max_height = ws.max_height;
  const auto which =
      fullscreen ? GDK_HINT_MIN_SIZE : static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  gtk_window_set_geometry_hints(window, nullptr, &hints, which);
}

gboolean on_window_configure(GtkWidget* widget, GdkEventConfigure*, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  // The window's own state, which may be ahead of the last state event: a
  // maximised size must never become the size to come back to.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  const GdkWindowState now = gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  if (state->maximized || state->fullscreen ||
      (now & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) != 0)
    return FALSE;
  WindowRect rect;
  gtk_window_get_position(GTK_WINDOW(widget), &rect.x, &rect.y);
  gtk_window_get_size(GTK_WINDOW(widget), &rect.width, &rect.height);
  if (state->normal == rect) return FALSE;
  state->normal = rect;
  schedule_save(state);
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen != state->fullscreen) apply_size_hints(GTK_WINDOW(widget), state->context->config->window, fullscreen);
  // Full screen is left out of the file: a program that starts full screen
  // by surprise is hard to get out of.
  if (maximized != state->maximized) schedule_save(state);
  state->maximized = maximized;
  state->fullscreen = fullscreen;
  return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  if (state->save_timer != 0) {
    g_source_remove(state->save_timer);
    state->save_timer = 0;
  }
  save_window_state(state, SaveWhen::now);
  state->window = nullptr;
}

// The web view's zoom follows the user's choice and the window's width.
void apply_zoom(ShellState* state) {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(state->view));
  const double zoom = effective_zoom(state->zoom, width > 1 ? width : 0, state->context->config->window.min_page_width);
  if (zoom != webkit_web_view_get_zoom_level(state->view)) webkit_web_view_set_zoom_level(state->view, zoom);
}

void set_zoom(ShellState* state, double zoom) {
  if (zoom == state->zoom) return;
  state->zoom = zoom;
  apply_zoom(state);
  schedule_save(state);
}

void on_view_size_allocate(GtkWidget*, GdkRectangle*, gpointer user_data) {
  apply_zoom(static_cast<ShellState*>(user_data));
}

// Goes back one page the way the navigation bar's back arrow does, by
// pressing it: only a page that has one (never the first) can go back, and a
// page that asks before it is left still asks. Nothing happens while the
// learner is typing, where the key belongs to the text.
constexpr const char* kBackScript = R"JS((() => {
  const active = document.activeElement
  if (active && (active.isContentEditable || /^(TEXTAREA|SELECT)$/.test(active.tagName) ||
      (active.tagName === 'INPUT' && !/^(button|checkbox|radio|range|submit|reset|image|color|file)$/i.test(active.type)))) {
    return 'typing'
  }
  const shown = [...document.querySelectorAll('.k-page')].filter((page) => page.style.display !== 'none')
  const back = shown.length ? shown[shown.length - 1].querySelector('.k-navbar__back') : null
  if (!back) return 'first page'
  back.click()
  return 'back'
})())JS";

void go_back(ShellState* state) {
  const char* uri = webkit_web_view_get_uri(state->view);
  if (uri == nullptr || !g_str_has_prefix(uri, origin_prefix(*state->context).c_str())) return;
  webkit_web_view_evaluate_javascript(state->view, kBackScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs before the web view sees the key, so none of these reaches the page.
gboolean on_window_key_press(GtkWidget*, GdkEventKey* event, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const KeyChord chord{event->keyval, (mods & GDK_CONTROL_MASK) != 0, (mods & GDK_MOD1_MASK) != 0,
                       (mods & GDK_SUPER_MASK) != 0};
  switch (shortcut_for(chord)) {
    case ShortcutAction::none: return FALSE;
    case ShortcutAction::back: go_back(state); break;
    case ShortcutAction::quit: gtk_window_close(GTK_WINDOW(state->window)); break;
    case ShortcutAction::toggle_fullscreen:
      if (state->fullscreen) {
        gtk_window_unfullscreen(GTK_WINDOW(state->window));
      } else {
        apply_size_hints(GTK_WINDOW(state->window), state->context->config->window, true);
        gtk_window_fullscreen(GTK_WINDOW(state->window));
      }
      break;
    case ShortcutAction::zoom_in: set_zoom(state, step_zoom(state->zoom, 1)); break;
    case ShortcutAction::zoom_out: set_zoom(state, step_zoom(state->zoom, -1)); break;
    case ShortcutAction::zoom_reset: set_zoom(state, 1.0); break;
  }
  return TRUE;
}

gboolean on_view_scroll(GtkWidget*, GdkEventScroll* event, gpointer user_data) {
  auto* state = static_cast<ShellState*>(user_data);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP)
    dy = -1;
  else if (event->direction == GDK_SCROLL_DOWN)
    dy = 1;
  else if (event->direction == GDK_SCROLL_SMOOTH)
    dy = event->delta_y;
  if (const int direction = state->wheel.feed(dy)) set_zoom(state, step_zoom(state->zoom, direction));
  return TRUE;  // Control + wheel never scrolls the page
}

// Puts the window where it was last time, if that is still on a monitor.
void restore_window(ShellState* state, GtkWindow* window) {
  const WindowState& saved = state->context->saved_state;
  const std::vector<WindowRect> monitors = monitor_rects(gtk_widget_get_display(GTK_WIDGET(window)));
  if (auto rect = restore_geometry(saved.geometry, monitors, state->context->config->window)) {
    gtk_window_set_default_size(window, rect->width, rect->height);
    gtk_window_move(window, rect->x, rect->y);
    state->normal = rect;
  }
  if (saved.maximized) gtk_window_maximize(window);
  state->zoom = clamp_zoom(saved.zoom.value_or(1.0));
  // Until the window has its size, the width it is about to get.
  const WindowSettings& ws = state->context->config->window;
  const int width = state->normal ? state->normal->width : ws.width;
  webkit_web_view_set_zoom_level(state->view, effective_zoom(state->zoom, width, ws.min_page_width));
}

// ---- Later starts of the program -------------------------------------------

// Opens a client page the way a start with its address does: the client
// starts over there. Its fragment is replaced rather than navigated, which
// the client would take for the window's own back.
void open_page(ShellState* state, const std::string& address) {
  const std::string start = origin_prefix(*state->context) + std::string(state->context->config->start_page);
  const char* uri = webkit_web_view_get_uri(state->view);
  if (uri == nullptr || !g_str_has_prefix(uri, origin_prefix(*state->context).c_str())) {
    webkit_web_view_load_uri(state->view, (start + "#" + address).c_str());
    return;
  }
  const std::string script =
      "history.replaceState(null, '', '#' + " + nlohmann::json(address).dump() + "); location.reload()";
  webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

struct HandoverRead {
  ShellState* state;
  GSocketConnection* connection;
  char bytes[kMaxHandoverBytes + 1];
};

void on_handover_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<HandoverRead*>(data);
  gsize length = 0;
  GError* error = nullptr;
  std::optional<StartRequest> request;
  if (g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &length, &error))
    request = decode_handover(std::string_view(read->bytes, length));
  else
    g_clear_error(&error);
  ShellState* state = read->state;
  if (!request) {
    std::fprintf(stderr, "desktop ignored a malformed request from another start\n");
  } else if (state->window != nullptr) {
    gtk_window_present(GTK_WINDOW(state->window));
    // While the client cannot run, there is no page to open.
    if (request->address && !state->context->notice) open_page(state, *request->address);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(read->connection));
    g_output_stream_write_all(out, kHandoverAck.data(), kHandoverAck.size(), nullptr, nullptr, nullptr);
  }
  g_io_stream_close(G_IO_STREAM(read->connection), nullptr, nullptr);
  g_object_unref(read->connection);
  delete read;
}

// Only this user's own starts are listened to (the socket file is theirs
// alone as well); the request is read whole once the other side is done.
gboolean on_handover_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data) {
  GCredentials* peer = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
  const bool ours = peer != nullptr && g_credentials_get_unix_user(peer, nullptr) == getuid();
  if (peer != nullptr) g_object_unref(peer);
  if (!ours) return TRUE;
  auto* read = new HandoverRead{static_cast<ShellState*>(user_data), G_SOCKET_CONNECTION(g_object_ref(connection)), {}};
  g_input_stream_read_all_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), read->bytes, sizeof read->bytes,
                                G_PRIORITY_DEFAULT, nullptr, on_handover_read, read);
  return TRUE;
}

void listen_for_later_starts(ShellState* state) {
  if (state->context->handover_fd < 0) return;
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(state->context->handover_fd, &error);
  GSocketService* service = g_socket_service_new();
  if (socket == nullptr || !g_socket_listener_add_socket(G_SOCKET_LISTENER(service), socket, nullptr, &error)) {
    std::fprintf(stderr, "desktop cannot listen for later starts: %s\n", error != nullptr ? error->message : "?");
    g_clear_error(&error);
    if (socket != nullptr) g_object_unref(socket);
    g_object_unref(service);
    return;
  }
  g_object_unref(socket);
  g_signal_connect(service, "incoming", G_CALLBACK(on_handover_incoming), state);
  g_socket_service_start(service);
  // Kept for the life of the process, like the window.
}

// What the window shows in place of the client when it must not run.
std::string notice_page(const ShellContext::Notice& notice) {
  gchar* title = g_markup_escape_text(notice.title.c_str(), -1);
  gchar* text = g_markup_escape_text(notice.text.c_str(), -1);
  std::string page =
      std::string("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Kavio</title></head>") +
      "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "font-family:sans-serif;text-align:center\"><main style=\"max-width:30em;padding:2em\">" +
      "<h1 id=\"notice-title\" style=\"font-size:1.4em\">" + title + "</h1>" +
      "<p id=\"notice-text\" style=\"line-height:1.7\">" + text + "</p></main></body></html>";
  g_free(title);
  g_free(text);
  return page;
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
  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                             content_manager, "is-controlled-by-automation",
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
  apply_size_hints(GTK_WINDOW(window), ws, false);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  restore_window(state, GTK_WINDOW(window));
  g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configure), state);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key_press), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), state);
  g_signal_connect(state->view, "scroll-event", G_CALLBACK(on_view_scroll), state);
  g_signal_connect(state->view, "size-allocate", G_CALLBACK(on_view_size_allocate), state);
  context.commands->window = &state->host_window;
  set_window_icon(GTK_WINDOW(window), context.icon_rgba);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->view));

  const std::string start = origin_prefix(context) + std::string(context.config->start_page);
  if (context.notice) {
    // Not the client: nothing that could call the service is loaded.
    webkit_web_view_load_html(state->view, notice_page(*context.notice).c_str(),
                              (origin_prefix(context) + "notice").c_str());
  } else if (context.start_address) {
    webkit_web_view_load_uri(state->view, (start + "#" + *context.start_address).c_str());
  } else {
    webkit_web_view_load_uri(state->view, start.c_str());
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(state->view));
}

}  // namespace

std::optional<std::string> run_shell(const ShellContext& context) {
  ShellState state;
  state.context = &context;
  g_set_application_name(std::string(context.config->product_name).c_str());
  // One copy per data folder, which start-up has decided already (see
  // instance.h): GApplication's own uniqueness needs a session bus, which
  // not every desktop (nor every test run) has, and knows nothing of the
  // data folder that must not be shared.
  GtkApplication* app = gtk_application_new(std::string(context.config->identifier).c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &state);
  listen_for_later_starts(&state);
  int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  if (status != 0) return "the window shell exited with status " + std::to_string(status);
  return std::nullopt;
}

}  // namespace kavio
