// The host side of the command bridge, shared by every window shell: one
// page call arrives as JSON text {"cmd": name, "args": record} and leaves
// as the answer the shell hands back to the page. The shell only carries
// text (and checks who sent it); everything else happens here.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands.h"

namespace kavio {

struct BridgeAnswer {
  bool ok = false;
  // ok: the command's result as JSON text (the page parses it back);
  // otherwise the error text the page's promise rejects with.
  std::string text;
};

// `done` is called once: at once, or when a dialog the command opened closes.
void answer_bridge_message(std::string_view message, HostCommandContext& context,
                           std::function<void(BridgeAnswer)> done);

}  // namespace kavio
