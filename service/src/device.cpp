/*
 * Builds and checks device numbers, which are an MD5 digest followed by two check digits, and
 * makes session ids whose first non-digit letter tells users from guests. Building and checking
 * share check_value, so both follow any change to it.
 */
#include "device.h"

#include "crypto.h"

#include <cstdio>

namespace kavio::service {
namespace {

std::string check_value(std::string_view digest) {
  int sum = 0;
  for (char c : digest) sum += static_cast<unsigned char>(c);
  char buf[3];
  // The remainder is at most 250 and so fits two digits: a sum of 1000 leaves 247, written "f7".
  std::snprintf(buf, sizeof buf, "%02x", sum % DEVICE_CHECK_MODULUS);
  return buf;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string device_number_for_seed(std::string_view seed) {
  std::string digest = md5_hex(seed);
  return digest + check_value(digest);
}

DeviceNumberFault check_device_number(std::string_view number) {
  // Testing the length first keeps both substr calls below in range.
  if (number.size() != 34) return DeviceNumberFault::Length;
  for (char c : number)
    if (!is_lower_hex(c)) return DeviceNumberFault::NotHex;
  if (check_value(number.substr(0, 32)) != number.substr(32)) return DeviceNumberFault::CheckValue;
  return DeviceNumberFault::None;
}

bool is_signed_in_sid(std::string_view sid) {
  std::size_t i = 0;
  while (i < sid.size() && sid[i] >= '0' && sid[i] <= '9') ++i;
  return i < sid.size() && sid[i] == 's';
}

std::string make_guest_sid() { return "g" + random_hex(31); }

std::string make_user_sid(std::int64_t user_id) { return std::to_string(user_id) + "s" + random_hex(31); }

}  // namespace kavio::service
