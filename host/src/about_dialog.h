// The desktop's standard about dialog: the program's name, version and
// licence, and each library the executable carries with its version and
// licence.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>
#include <vector>

#include "app_config.h"

namespace kavio {

struct CarriedLibrary {
  std::string name;
  std::string version;  // empty when the build cannot tell
  std::string licence;  // SPDX expression
};

// What this executable links or embeds, with the versions it runs with.
std::vector<CarriedLibrary> carried_libraries();

// The dialog's licence text: the program's own terms, then one line per
// library.
std::string about_licence_text(std::span<const CarriedLibrary> libraries);

// A new dialog over `parent`, not yet shown; it destroys itself when closed.
GtkWidget* create_about_dialog(GtkWindow* parent, const AppConfig& config, std::span<const unsigned char> icon_rgba);

}  // namespace kavio
