// QR sign-in with a simulated phone, shared by the API handlers and the
// phone's web pages.
#pragma once

#include "api.h"

#include <string>

namespace kavio::service {

// Demo phones: the first owns one account, the second two.
inline constexpr const char* kDemoPhone = "13800000001";
inline constexpr const char* kTwoAccountPhone = "13800000002";

// The address a QR code stands for: opening it is the phone's scan.
std::string qr_confirm_address(const Service& service, const std::string& token);

enum class QrStep { Done, Unknown, Expired, AlreadyUsed, UnknownPhone };
// The phone opened the code's address: waiting -> scanned.
QrStep qr_scan(Service& service, const std::string& token);
// The phone confirmed with one of its numbers: scanned -> confirmed, or
// -> choosing when the phone owns several accounts.
QrStep qr_confirm(Service& service, const std::string& token, const std::string& phone);

}  // namespace kavio::service
