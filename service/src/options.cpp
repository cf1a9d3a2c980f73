/*
 * Turns the command line into an Options value and finds the default data folder and the response
 * key. Parsing stops at the first fault and reports it through the error text, which the caller
 * prints. The environment is read only by the folder and key lookups, not by the parser.
 */
#include "options.h"

#include <cstdlib>
#include <fstream>

namespace kavio::service {

std::string usage_text() {
  return "usage: kavio-service [--port N] [--data DIR] [--reset] [--auto-confirm]\n"
         "                     [--log-requests FILE] [--plain] [--chaos SEED]\n"
         "  --port N             listen on 127.0.0.1:N (default 8720)\n"
         "  --data DIR           database and uploads (default $XDG_DATA_HOME/kavio-service)\n"
         "  --reset              drop all data and seed again\n"
         "  --auto-confirm       QR codes confirm themselves (scanned, then signed in)\n"
         "  --log-requests FILE  append one JSON line per request to FILE\n"
         "  --plain              answer protected endpoints without encryption\n"
         "  --chaos SEED         spoil about half of the API answers, the same way for the same seed\n";
}

// Arguments are read from left to right, and a repeated option keeps its last value.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the following argument and moves the loop index past it. A missing or empty value is
    // an error, but one that starts with a dash is accepted: "--data --reset" names a folder
    // "--reset".
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--port") {
      auto v = value(a);
      if (!v) return std::nullopt;
      // Five digits at most keep atoi within int. Other text becomes 0, which the range check
      // refuses along with values such as 70000.
      bool digits = v->size() <= 5;
      for (char c : *v) digits = digits && c >= '0' && c <= '9';
      int port = digits ? std::atoi(v->c_str()) : 0;
      if (port < 1 || port > 65535) {
        error = "invalid port: " + *v + " (1-65535)";
        return std::nullopt;
      }
      o.port = port;
    } else if (a == "--data") {
      auto v = value(a);
      if (!v) return std::nullopt;
      o.data_dir = *v;
    } else if (a == "--log-requests") {
      auto v = value(a);
      if (!v) return std::nullopt;
      o.log_requests = *v;
    } else if (a == "--reset") {
      o.reset = true;
    } else if (a == "--auto-confirm") {
      o.auto_confirm = true;
    } else if (a == "--chaos") {
      auto v = value(a);
      if (!v) return std::nullopt;
      // The largest 19-digit number is below the 64-bit unsigned limit, so stoull cannot overflow.
      bool digits = !v->empty() && v->size() <= 19;
      for (char c : *v) digits = digits && c >= '0' && c <= '9';
      if (!digits) {
        error = "invalid chaos seed: " + *v + " (a whole number)";
        return std::nullopt;
      }
      o.chaos_seed = std::stoull(*v);
    } else if (a == "--plain") {
      o.plain = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on, so a bad option after --help is still reported as an error.
      o.help = true;
    } else {
      error = "unknown option: " + a;
      return std::nullopt;
    }
  }
  return o;
}

// A relative XDG_DATA_HOME is ignored, as the XDG rules ask. An empty result means HOME gave no
// folder either, and main then refuses to start.
std::string default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/kavio-service";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/kavio-service";
  return "";
}

namespace {
// The range starts above the space, so a key containing a blank is refused.
bool usable_key(const std::string& k) {
  if (k.empty() || k.size() > 8) return false;
  for (unsigned char c : k)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}
}  // namespace

std::string load_response_key(const std::string& key_file, std::string& error) {
  // An empty variable counts as unset. One that is set but unusable is an error and does not fall
  // back to the file, so a mistyped key is noticed.
  if (const char* env = std::getenv("KAVIO_RESPONSE_KEY"); env && *env) {
    if (usable_key(env)) return env;
    error = "KAVIO_RESPONSE_KEY must be 1 to 8 printable ASCII characters";
    return "";
  }
  std::ifstream in(key_file);
  std::string key;
  // Only the first line counts. Trailing spaces and carriage returns are cut off below, so a file
  // saved with Windows line ends works too.
  if (!in || !std::getline(in, key)) {
    error = "cannot read the response key file " + key_file + " (set KAVIO_RESPONSE_KEY or use --plain)";
    return "";
  }
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ' || key.back() == '\n')) key.pop_back();
  if (!usable_key(key)) {
    error = "the response key file " + key_file + " does not hold a usable key";
    return "";
  }
  return key;
}

}  // namespace kavio::service
