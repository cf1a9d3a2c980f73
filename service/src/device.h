// Device numbers and session ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavio::service {

// Shared with the web client: the check value of a device number is the sum
// of the digest's character codes modulo this constant.
inline constexpr int DEVICE_CHECK_MODULUS = 251;

// The device number a client derives from its 32-character seed.
std::string device_number_for_seed(std::string_view seed);

enum class DeviceNumberFault { None, Length, NotHex, CheckValue };
// Checks length (34), lower-case hex-ness and the two-digit check value.
DeviceNumberFault check_device_number(std::string_view device_number);

// A session id is signed in when, after any leading decimal digits, its
// first character is "s". Guest ids start with "g".
bool is_signed_in_sid(std::string_view sid);
std::string make_guest_sid();
std::string make_user_sid(std::int64_t user_id);

}  // namespace kavio::service
