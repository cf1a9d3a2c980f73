// Hashing, the response cipher and random tokens (OpenSSL 3).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavio::service {

// Lower-case hexadecimal MD5 digest.
std::string md5_hex(std::string_view data);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// DES-ECB with PKCS#7 padding. The key is the first eight bytes of the key
// text, zero-filled when shorter, as the web client derives it. Empty result
// means the cipher could not be set up (the legacy provider is missing).
std::optional<std::string> des_ecb_encrypt(std::string_view key, std::string_view plain);
std::optional<std::string> des_ecb_decrypt(std::string_view key, std::string_view cipher);

// Base64 of the DES cipher text: the form protected answers travel in.
std::optional<std::string> protect_text(std::string_view key, std::string_view plain);

// Random lower-case hexadecimal text of the given length (CSPRNG).
std::string random_hex(std::size_t length);

}  // namespace kavio::service
