// QR codes written as SVG (libqrencode).
#pragma once

#include <string>

namespace kavio::service {

// An SVG image of the QR code for `text`; "" when the text cannot be encoded.
std::string qr_svg(const std::string& text);

}  // namespace kavio::service
