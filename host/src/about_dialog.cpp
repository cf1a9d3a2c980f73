/*
 * Builds the about dialog from the configured texts and a library list gathered at run time.
 * create_about_dialog calls carried_libraries, passes the list to about_licence_text and sets the
 * result as the dialog's licence. The list's order is the order shown, and an empty version is
 * simply left out of its line.
 */
#include "about_dialog.h"

#include <brotli/decode.h>
#include <curl/curl.h>
#include <idn2.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

namespace kavio {

namespace {

std::string dotted(unsigned major, unsigned minor, unsigned micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// A std::string must not be built from a null pointer, and libcurl reports a null ssl_version when
// it was built without TLS.
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::vector<CarriedLibrary> carried_libraries() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  // Packed as major in the top 8 bits, then 12 bits each for minor and patch: 0x01001000 reads as
  // 1.1.0.
  const uint32_t brotli = BrotliDecoderVersion();
  // libcurl names the TLS library it was built with, e.g. "OpenSSL/3.0.15".
  std::string tls = or_empty(curl->ssl_version);
  // Without a slash, find returns npos, so the whole text becomes the name and the version stays
  // empty.
  std::string tls_name = tls.substr(0, tls.find('/'));
  std::string tls_version = tls.find('/') == std::string::npos ? "" : tls.substr(tls.find('/') + 1);
  // GTK, GLib, WebKitGTK, libcurl, libidn2 and Brotli report the version loaded at run time;
  // cpp-httplib and nlohmann-json give the one fixed at compile time by a macro.
  return {
      {"GTK", dotted(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()), "LGPL-2.1-or-later"},
      {"GLib", dotted(glib_major_version, glib_minor_version, glib_micro_version), "LGPL-2.1-or-later"},
      {"WebKitGTK", dotted(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()),
       "LGPL-2.1-or-later AND BSD-2-Clause"},
      {"libcurl", or_empty(curl->version), "curl"},
      {tls_name.empty() ? "OpenSSL" : tls_name, tls_version, "Apache-2.0"},
      {"libidn2", or_empty(idn2_check_version(nullptr)), "LGPL-3.0-or-later OR GPL-2.0-or-later"},
      {"Brotli", dotted(brotli >> 24, (brotli >> 12) & 0xfff, brotli & 0xfff), "MIT"},
      {"cpp-httplib", KAVIO_HTTPLIB_VERSION, "MIT"},
      {"nlohmann-json", dotted(NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR, NLOHMANN_JSON_VERSION_PATCH),
       "MIT"},
      // The web client inside the executable.
      {"Vue", "", "MIT"},
      {"crypto-js", "", "MIT"},
      {"DOMPurify", "", "MPL-2.0 OR Apache-2.0"},
      {"idb", "", "ISC"},
      {"ts-fsrs", "", "MIT"},
      {"uPlot", "", "MIT"},
  };
}

std::string about_licence_text(std::span<const CarriedLibrary> libraries) {
  // No open licence has been given to the program itself.
  std::string text = "Kavio 桌面端：保留所有权利。\n\n本程序包含以下程序库，各自按其许可证提供：\n";
  for (const CarriedLibrary& library : libraries) {
    // An entry with no version, such as Vue, gives "Vue — MIT".
    text += "\n" + library.name;
    if (!library.version.empty()) text += " " + library.version;
    text += " — " + library.licence;
  }
  return text + "\n";
}

GtkWidget* create_about_dialog(GtkWindow* parent, const AppConfig& config, std::span<const unsigned char> icon_rgba) {
  GtkWidget* widget = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(widget);
  gtk_window_set_transient_for(GTK_WINDOW(widget), parent);
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
  // Tall enough that the licence list reads without much scrolling; still
  // inside the narrowest window.
  gtk_window_set_default_size(GTK_WINDOW(widget), 440, 520);
  // Each temporary string lasts until its call returns, which is enough because GTK keeps its own
  // copy.
  gtk_about_dialog_set_program_name(dialog, std::string(config.product_name).c_str());
  gtk_about_dialog_set_version(dialog, std::string(config.version).c_str());
  gtk_about_dialog_set_comments(dialog, std::string(config.description).c_str());
  const std::vector<CarriedLibrary> libraries = carried_libraries();
  gtk_about_dialog_set_license_type(dialog, GTK_LICENSE_CUSTOM);
  gtk_about_dialog_set_license(dialog, about_licence_text(libraries).c_str());
  gtk_about_dialog_set_wrap_license(dialog, TRUE);
  // The pixels must be exactly 4096 bytes, 32 by 32 with four channels; any other size, an empty
  // span included, sets no logo.
  if (icon_rgba.size() == 32 * 32 * 4) {
    // The bytes are wrapped, not copied, so the icon data must stay in place until the scaling
    // below has made a separate image.
    GBytes* bytes = g_bytes_new_static(icon_rgba.data(), icon_rgba.size());
    GdkPixbuf* small = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    GdkPixbuf* logo = gdk_pixbuf_scale_simple(small, 64, 64, GDK_INTERP_BILINEAR);
    gtk_about_dialog_set_logo(dialog, logo);
    // The dialog holds its own reference to the logo, so the local ones can be dropped.
    g_object_unref(logo);
    g_object_unref(small);
    g_bytes_unref(bytes);
  }
  // Any response, including the one sent on closing, destroys the dialog, so the caller must not
  // use the returned pointer after that.
  g_signal_connect(widget, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  return widget;
}

}  // namespace kavio
