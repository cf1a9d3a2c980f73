/* The platform's floor for the start-up benchmark: the least a WebKitGTK
 * window does that Kavio also does. It shows one page served from a custom
 * scheme (with a persistent profile under the user's data folder, like
 * Kavio's) and that page makes one call to a loopback HTTP server.
 *
 *   floor PORT      the page fetches http://127.0.0.1:PORT/floor
 *
 * Not part of the product; bench/startup/run.sh builds it. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char page[512];

static void serve_page(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  GInputStream *stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    g_printerr("usage: floor PORT\n");
    return 2;
  }
  g_snprintf(page, sizeof page,
             "<!doctype html><meta charset=\"utf-8\"><title>floor</title><p>floor</p>"
             "<script>fetch('http://127.0.0.1:%s/floor').catch(() => {})</script>",
             argv[1]);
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
