/*
 * Checks one page call, hands it to invoke_bridge_command and turns the result into the page's
 * answer: JSON text on success, the plain error text otherwise.
 */
#include "bridge_protocol.h"

namespace kavio {

void answer_bridge_message(std::string_view message, HostCommandContext& context,
                           std::function<void(BridgeAnswer)> done) {
  // With exceptions off, broken JSON yields a discarded value, which is no object and so fails the
  // next test.
  const auto call = nlohmann::json::parse(message, nullptr, false);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string())
    return done({false, "malformed bridge message"});
  const nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  invoke_bridge_command(call["cmd"].get<std::string>(), args, context, [done = std::move(done)](CommandResult result) {
    if (!result.ok) return done({false, std::move(result.error)});
    // Texts from the system need not be UTF-8; the page still gets JSON.
    done({true, result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
  });
}

}  // namespace kavio
