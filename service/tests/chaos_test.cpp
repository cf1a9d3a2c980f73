// Spoiled answers: each kind of damage does what it says, and the same seed
// spoils the same calls the same way.
#include "chaos.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

namespace kavio::service {
namespace {

using nlohmann::json;

// Holds one array, four numbers and three strings, so each kind of damage has something to work on
// and the counts below are easy to check by hand.
const json kAnswer = {{"error_code", 0},
                      {"error_reason", ""},
                      {"data", {{"list", {{{"id", 1}, {"name", "一"}}, {{"id", 2}, {"name", "二"}}}}, {"total", 2}}}};

// Every value of a JSON tree, depth first.
void values(const json& node, std::vector<json>& out) {
  // Containers are pushed as well as leaves, otherwise count could not find arrays.
  out.push_back(node);
  if (node.is_structured())
    for (const auto& v : node) values(v, out);
}
std::size_t count(const json& root, const std::function<bool(const json&)>& keep) {
  std::vector<json> all;
  values(root, all);
  std::size_t n = 0;
  for (const auto& v : all) n += keep(v) ? 1 : 0;
  return n;
}

TEST(Chaos, EachKindDoesItsOwnDamage) {
  const std::string body = kAnswer.dump();
  auto is_array = [](const json& v) { return v.is_array(); };
  auto is_number = [](const json& v) { return v.is_number(); };
  auto is_text = [](const json& v) { return v.is_string(); };
  for (std::uint64_t pick = 0; pick < 40; ++pick) {
    SCOPED_TRACE(pick);
    EXPECT_EQ(spoil_answer(body, ChaosKind::none, pick), body);
    EXPECT_EQ(spoil_answer(body, ChaosKind::empty_body, pick), "");
    EXPECT_TRUE(json::parse(spoil_answer(body, ChaosKind::not_json, pick), nullptr, false).is_discarded());

    json swapped = json::parse(spoil_answer(body, ChaosKind::swap_type, pick));
    EXPECT_NE(swapped, kAnswer);

    std::string dropped = spoil_answer(body, ChaosKind::drop_field, pick);
    // flatten gives one entry per leaf, 7 for kAnswer. Losing a name leaves 6, losing the whole
    // data object leaves 2.
    EXPECT_EQ(json::parse(dropped).flatten().size() < kAnswer.flatten().size(), true) << dropped;

    json listed = json::parse(spoil_answer(body, ChaosKind::list_as_object, pick));
    EXPECT_EQ(count(listed, is_array), count(kAnswer, is_array) - 1) << listed.dump();

    json texted = json::parse(spoil_answer(body, ChaosKind::number_as_text, pick));
    // Exactly one number may turn into text: four numbers become three while three strings become
    // four. A second change, or a number that vanished, would upset one of the two counts.
    EXPECT_EQ(count(texted, is_number), count(kAnswer, is_number) - 1) << texted.dump();
    EXPECT_EQ(count(texted, is_text), count(kAnswer, is_text) + 1);

    std::string cut = spoil_answer(body, ChaosKind::truncated, pick);
    EXPECT_LT(cut.size(), body.size());
    // The cut answer must be a prefix of the body: the end is lost and nothing before it is
    // altered.
    EXPECT_EQ(body.rfind(cut, 0), 0u);
  }
}

TEST(Chaos, ProtectedAnswersLoseTheEndOfTheirCipherText) {
  // When data is itself a text, the cut falls inside it and the envelope around it stays valid
  // JSON. That is why the parse below may throw on failure and error_code must still read 0.
  const std::string cipher = "U2FsdGVkX19hYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5eg==";
  const json answer = {{"error_code", 0}, {"data", cipher}};
  for (std::uint64_t pick = 0; pick < 20; ++pick) {
    json out = json::parse(spoil_answer(answer.dump(), ChaosKind::truncated, pick));
    EXPECT_EQ(out["error_code"], 0);
    std::string data = out["data"];
    EXPECT_LT(data.size(), cipher.size());
    EXPECT_EQ(cipher.rfind(data, 0), 0u);
  }
  // A bare cipher text is cut too.
  EXPECT_LT(spoil_answer(cipher, ChaosKind::truncated, 3).size(), cipher.size());
}

TEST(Chaos, NothingOfTheKindToSpoilCutsTheAnswerInstead) {
  // The error_code is the text "0", so there is neither a number nor a list to spoil. Both kinds
  // must then fall back to a cut that no longer parses, not pass the answer whole.
  const std::string flat = R"({"error_code":"0","error_reason":"ok"})";
  for (ChaosKind kind : {ChaosKind::list_as_object, ChaosKind::number_as_text}) {
    std::string out = spoil_answer(flat, kind, 5);
    EXPECT_LT(out.size(), flat.size()) << to_string(kind);
    EXPECT_TRUE(json::parse(out, nullptr, false).is_discarded()) << to_string(kind);
  }
}

TEST(Chaos, TheSameSeedSpoilsTheSameCallsTheSameWay) {
  // Each run builds its own Chaos, so two runs with one seed start from the same state and can be
  // compared answer by answer, 90 in all.
  auto run = [](std::uint64_t seed) {
    Chaos chaos(seed);
    std::vector<std::string> out;
    for (int i = 0; i < 30; ++i)
      for (const char* endpoint : {"home/index", "questions/list", "users/detail"})
        out.push_back(chaos.apply(endpoint, kAnswer.dump()));
    return out;
  };
  auto a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Some answers pass whole, the others show several kinds of damage.
  std::set<ChaosKind> kinds;
  Chaos chaos(7);
  for (std::uint64_t n = 0; n < 60; ++n) {
    // Left unread here, because only the returned kind counts for this test.
    std::uint64_t pick;
    kinds.insert(chaos.kind_for("questions/list", n, pick));
  }
  EXPECT_TRUE(kinds.count(ChaosKind::none));
  // The set includes none, so five kinds mean at least four sorts of real damage within 60 draws.
  EXPECT_GE(kinds.size(), 5u);
}

}  // namespace
}  // namespace kavio::service
