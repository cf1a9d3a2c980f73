/* The platform's floor for the start-up benchmark: the least a WebKitGTK
 * window does that Kavio also does. It shows one page served from a custom
 * scheme (with a persistent profile under the user's data folder, like
 * Kavio's) and that page makes one call to a loopback HTTP server.
 *
 *   floor PORT          the page fetches http://127.0.0.1:PORT/floor
 *   floor PORT FOLDER   shows FOLDER/index.html instead, with the files next
 *                       to it; its script /floor-call.js makes that call
 *
 * The second form shows a static copy of Kavio's first screen (snapshot.mjs
 * writes it): what the platform needs for that screen without any script.
 *
 * Not part of the product; bench/startup/run.sh builds it. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char page[512];
static char call_script[256];
static const char *folder;

static void finish_with(WebKitURISchemeRequest *request, gpointer data, gsize length, GDestroyNotify free_data,
                        const char *type) {
  GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)length, free_data);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, type);
  g_object_unref(stream);
}

static const char *type_of(const char *path) {
  static const char *const types[][2] = {
      {".html", "text/html"}, {".css", "text/css"},      {".js", "text/javascript"},
      {".png", "image/png"},  {".svg", "image/svg+xml"}, {".woff2", "font/woff2"},
  };
  for (size_t i = 0; i < sizeof types / sizeof types[0]; i++)
    if (g_str_has_suffix(path, types[i][0])) return types[i][1];
  return "application/octet-stream";
}

static void serve_file(WebKitURISchemeRequest *request, const char *path) {
  if (strcmp(path, "/floor-call.js") == 0) {
    finish_with(request, call_script, strlen(call_script), NULL, "text/javascript");
    return;
  }
  gchar *contents = NULL;
  gsize length = 0;
  gchar *file = strstr(path, "..") ? NULL : g_build_filename(folder, strcmp(path, "/") == 0 ? "index.html" : path, NULL);
  if (file == NULL || !g_file_get_contents(file, &contents, &length, NULL)) {
    GError *error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file: %s", path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    finish_with(request, contents, length, g_free, type_of(file));
  }
  g_free(file);
}

static void serve_page(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  if (folder != NULL)
    serve_file(request, webkit_uri_scheme_request_get_path(request));
  else
    finish_with(request, page, strlen(page), NULL, "text/html");
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    g_printerr("usage: floor PORT [FOLDER]\n");
    return 2;
  }
  folder = argc == 3 ? argv[2] : NULL;
  g_snprintf(call_script, sizeof call_script, "fetch('http://127.0.0.1:%s/floor').catch(() => {})", argv[1]);
  g_snprintf(page, sizeof page,
             "<!doctype html><meta charset=\"utf-8\"><title>floor</title><p>floor</p><script>%s</script>",
             call_script);
  gtk_init(&argc, &argv);

  gchar *data_dir = g_build_filename(g_get_user_data_dir(), "kavio-bench-floor", NULL);
  gchar *cache_dir = g_build_filename(g_get_user_cache_dir(), "kavio-bench-floor", NULL);
  WebKitWebsiteDataManager *data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "floor", serve_page, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 964, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_free(data_dir);
  g_free(cache_dir);
  return 0;
}
