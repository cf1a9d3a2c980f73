// The bridge's reading of one message text from the page, with the
// argument checks and the two commands behind it. Whatever the text, the
// page gets an answer: JSON text when it succeeded, an error text
// otherwise; and only http or https addresses ever reach the system.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_protocol.h"
#include "fuzz_check.h"

namespace {

class RecordingOpener final : public kavio::UrlOpener {
 public:
  std::optional<std::string> open(const std::string& url) override {
    opened.push_back(url);
    return std::nullopt;
  }
  std::vector<std::string> opened;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  RecordingOpener opener;
  kavio::HostCommandContext context{"k3y0ab9z", opener};
  // Without a window every command answers at once, and exactly once.
  int answers = 0;
  kavio::BridgeAnswer answer;
  kavio::answer_bridge_message(message, context, [&](kavio::BridgeAnswer given) {
    ++answers;
    answer = std::move(given);
  });
  FUZZ_CHECK(answers == 1);
  if (answer.ok) {
    FUZZ_CHECK(!nlohmann::json::parse(answer.text, nullptr, false).is_discarded());
  } else {
    FUZZ_CHECK(!answer.text.empty());
  }
  FUZZ_CHECK(opener.opened.size() <= 1);
  for (const std::string& url : opener.opened)
    FUZZ_CHECK(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
  return 0;
}
