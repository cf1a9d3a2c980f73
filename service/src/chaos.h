// Garbage answers on purpose: with --chaos SEED the service spoils some of
// its API answers the way a broken network, a half-deployed server or a
// buggy proxy would, so that the web client can be walked against them.
// The same seed and the same calls give the same answers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kavio::service {

enum class ChaosKind {
  none,            // the answer as it was
  swap_type,       // one value replaced by a value of another type
  drop_field,      // one field removed
  list_as_object,  // one list turned into an object keyed "0", "1", ...
  number_as_text,  // one number written as a text
  empty_body,      // nothing at all
  not_json,        // an HTML error page instead of JSON
  truncated,       // the answer cut short (cipher text included)
};

std::string to_string(ChaosKind kind);

// Spoils `body` as `kind` says, choosing where with `pick` (any value: the
// same value picks the same place). An answer with nothing of the kind to
// spoil (no list, no number) comes back truncated instead.
std::string spoil_answer(const std::string& body, ChaosKind kind, std::uint64_t pick);

class Chaos {
 public:
  explicit Chaos(std::uint64_t seed) : seed_(seed) {}
  // The answer to the n-th call of `endpoint` (counted per endpoint, so the
  // choice does not depend on how calls to other endpoints interleave).
  std::string apply(const std::string& endpoint, const std::string& body);
  // What apply() does to the n-th (0-based) call of `endpoint`.
  ChaosKind kind_for(const std::string& endpoint, std::uint64_t n, std::uint64_t& pick) const;

 private:
  std::uint64_t seed_;
  std::mutex mu_;
  std::map<std::string, std::uint64_t> calls_;
};

}  // namespace kavio::service
