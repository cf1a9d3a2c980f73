/*
 * Damages API answers in a repeatable way. Chaos::apply numbers the calls of each endpoint,
 * kind_for derives a kind of damage and a pick from seed, endpoint and number, and spoil_answer
 * carries it out. For damage inside the JSON, the body is parsed, the fitting places are collected
 * as Slots, one is chosen by pick and changed in place, and the tree is written out again. The
 * counters are the only state that changes between calls.
 */
#include "chaos.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <iterator>
#include <vector>

namespace kavio::service {
namespace {

using nlohmann::json;

// splitmix64: a small, well-mixed step so one seed gives one sequence.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The hash is spelled out because std::hash may give other values with another standard library,
// and the sequence for a seed would then change.
std::uint64_t hash_text(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// A place in the answer: the value at `parent[key]` or `parent[index]`.
struct Slot {
  // Points into the parsed tree, so a Slot is usable only while that tree is alive and its
  // containers are not restructured. The key counts for object parents, the index for arrays.
  json* parent;
  std::string key;
  std::size_t index;
  json& value() const { return parent->is_object() ? (*parent)[key] : (*parent)[index]; }
};

// Lists each parent before its children. Objects are walked in sorted key order, so the order of
// fields in the body does not affect which slot a pick selects. The root itself is never a slot,
// and a body that is a bare value yields none.
void collect(json& node, std::vector<Slot>& out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      out.push_back({&node, it.key(), 0});
      collect(it.value(), out);
    }
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) {
      out.push_back({&node, "", i});
      collect(node[i], out);
    }
  }
}

template <typename Keep>
std::vector<Slot> slots_where(json& root, Keep keep) {
  std::vector<Slot> all, kept;
  collect(root, all);
  for (const Slot& s : all)
    if (keep(s)) kept.push_back(s);
  return kept;
}

// Another type than the value's own, chosen by `pick`.
json other_type(const json& value, std::uint64_t pick) {
  const std::vector<json> choices = {json(nullptr), json("x"), json(7), json(false), json::object(), json::array({1})};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Starts at the picked choice and moves on while the type matches: for a text and pick 1, "x"
    // is skipped and 7 is returned.
    const json& c = choices[(pick + i) % choices.size()];
    if (c.type() != value.type()) return c;
  }
  return nullptr;
}

std::string cut_short(const std::string& body, std::uint64_t pick) {
  if (body.size() < 2) return "";
  // The length runs from 1 to size - 1, so the result is never empty or whole: 10 bytes with pick
  // 23 keep 1 + 23 % 9 = 6. The guard above keeps the divisor from being zero.
  return body.substr(0, 1 + pick % (body.size() - 1));
}

// A long Base64 text: the DES-protected part of an answer.
bool looks_like_cipher(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  // Judged by shape alone: a 32-digit hexadecimal id passes as well.
  if (s.size() < 24 || s.size() % 4 != 0) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
  return true;
}

}  // namespace

std::string to_string(ChaosKind kind) {
  switch (kind) {
    case ChaosKind::none: return "none";
    case ChaosKind::swap_type: return "swap_type";
    case ChaosKind::drop_field: return "drop_field";
    case ChaosKind::list_as_object: return "list_as_object";
    case ChaosKind::number_as_text: return "number_as_text";
    case ChaosKind::empty_body: return "empty_body";
    case ChaosKind::not_json: return "not_json";
    case ChaosKind::truncated: return "truncated";
  }
  return "none";
}

std::string spoil_answer(const std::string& body, ChaosKind kind, std::uint64_t pick) {
  switch (kind) {
    case ChaosKind::none: return body;
    case ChaosKind::empty_body: return "";
    case ChaosKind::not_json:
      return "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
    default: break;
  }
  json root = json::parse(body, nullptr, false);
  // A body that is not JSON, such as bare cipher text, has no fields to damage, so it is cut
  // whatever kind was asked for.
  if (root.is_discarded()) return cut_short(body, pick);
  std::vector<Slot> slots;
  switch (kind) {
    case ChaosKind::swap_type: slots = slots_where(root, [](const Slot&) { return true; }); break;
    case ChaosKind::drop_field: slots = slots_where(root, [](const Slot& s) { return s.parent->is_object(); }); break;
    case ChaosKind::list_as_object:
      slots = slots_where(root, [](const Slot& s) { return s.value().is_array(); });
      break;
    case ChaosKind::number_as_text:
      slots = slots_where(root, [](const Slot& s) { return s.value().is_number(); });
      break;
    case ChaosKind::truncated: {
      // Protected answers lose the end of their cipher text; others are
      // cut anywhere.
      auto ciphers = slots_where(root, [](const Slot& s) { return looks_like_cipher(s.value()); });
      // The root is not among the slots, so an answer that is one JSON string is tested
      // separately. Cutting the raw body also removes its closing quote.
      if (root.is_string() && looks_like_cipher(root)) return cut_short(body, pick);
      if (ciphers.empty()) return cut_short(body, pick);
      json& text = ciphers[pick % ciphers.size()].value();
      // Only the cipher text gets shorter; the JSON around it stays valid. Mixing pick again keeps
      // the cut position from following the choice of slot.
      text = cut_short(text.get<std::string>(), mix(pick));
      return root.dump();
    }
    default: break;
  }
  if (slots.empty()) return cut_short(body, pick);
  const Slot& slot = slots[pick % slots.size()];
  json& value = slot.value();
  switch (kind) {
    case ChaosKind::swap_type: value = other_type(value, mix(pick)); break;
    // Only slots with an object parent were kept for this kind, so erasing by key is valid. The
    // reference value dangles afterwards and must not be used.
    case ChaosKind::drop_field: slot.parent->erase(slot.key); break;
    case ChaosKind::list_as_object: {
      // Built apart from value, which is still being read: [10,20] becomes {"0":10,"1":20}.
      json object = json::object();
      for (std::size_t i = 0; i < value.size(); ++i) object[std::to_string(i)] = value[i];
      value = object;
      break;
    }
    case ChaosKind::number_as_text: value = value.dump(); break;
    default: break;
  }
  return root.dump();
}

ChaosKind Chaos::kind_for(const std::string& endpoint, std::uint64_t n, std::uint64_t& pick) const {
  std::uint64_t r = mix(seed_ ^ mix(hash_text(endpoint) + n));
  pick = mix(r);
  // Half of the answers stay whole, so that a walk still gets somewhere;
  // the rest are spread over the kinds of damage.
  if (r % 2 == 0) return ChaosKind::none;
  static const ChaosKind kinds[] = {ChaosKind::swap_type,      ChaosKind::drop_field, ChaosKind::list_as_object,
                                    ChaosKind::number_as_text, ChaosKind::empty_body, ChaosKind::not_json,
                                    ChaosKind::truncated};
  // The lowest bit has already decided whether to spoil and is always 1 here, so it is shifted
  // out: r = 7 gives 3 % 7 = 3, number_as_text.
  return kinds[(r >> 1) % std::size(kinds)];
}

std::string Chaos::apply(const std::string& endpoint, const std::string& body) {
  std::uint64_t n;
  {
    // The lock covers just the counter; the spoiling works on local data and can run in parallel.
    // A new endpoint starts at 0.
    std::lock_guard lock(mu_);
    n = calls_[endpoint]++;
  }
  std::uint64_t pick = 0;
  ChaosKind kind = kind_for(endpoint, n, pick);
  return spoil_answer(body, kind, pick);
}

}  // namespace kavio::service
