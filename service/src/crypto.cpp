/*
 * Wraps OpenSSL's EVP calls for digests, DES-ECB, base64 and random text in functions that take
 * string views and return strings. Both DES directions run through des_run, and protect_text
 * chains encryption with base64 encoding. The providers are loaded once per process, by whichever
 * digest or DES call comes first. Failures surface in two ways: the DES and decoding functions
 * return an empty optional, while md5_hex and random_hex throw.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kavio::service {
namespace {

// DES lives in OpenSSL 3's legacy provider; loading "legacy" alone would
// hide the default algorithms, so both are loaded, once per process.
void load_providers() {
  static std::once_flag once;
  std::call_once(once, [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
  });
}

// Characters past the eighth are ignored and missing ones stay zero: "abc" becomes 61 62 63
// followed by five zero bytes.
std::array<unsigned char, 8> des_key_bytes(std::string_view key) {
  std::array<unsigned char, 8> out{};
  for (std::size_t i = 0; i < out.size() && i < key.size(); ++i) out[i] = static_cast<unsigned char>(key[i]);
  return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

// Any failed step gives an empty result. When decrypting, that includes input that is not a whole
// number of 8-byte blocks and padding that does not check out, both reported by the final call.
std::optional<std::string> des_run(std::string_view key, std::string_view input, bool encrypt) {
  load_providers();
  Cipher cipher(EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr), &EVP_CIPHER_free);
  if (!cipher) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  auto k = des_key_bytes(key);
  if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), k.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1)
    return std::nullopt;
  // Padding adds one to eight bytes, and OpenSSL may need a spare block while decrypting, so 16
  // extra bytes cover both directions.
  std::string out(input.size() + 16, '\0');
  int len1 = 0, len2 = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len1,
                       reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1)
    return std::nullopt;
  // The last block goes right behind the len1 bytes already written. Encrypting 10 bytes writes 8
  // in the update and 8 here, so the text is cut to 16.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len1, &len2) != 1)
    return std::nullopt;
  out.resize(static_cast<std::size_t>(len1) + static_cast<std::size_t>(len2));
  return out;
}

}  // namespace

std::string md5_hex(std::string_view data) {
  load_providers();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("md5 unavailable");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Each started group of three bytes becomes four characters, plus one for the NUL that
  // EVP_EncodeBlock appends: 4 bytes need 9, and the resize drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock keeps the bytes that stand for "=" padding.
  std::size_t pad = 0;
  // For "TQ==" the decoder reports 3 bytes and two are padding, which leaves the single byte "M".
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::optional<std::string> des_ecb_encrypt(std::string_view key, std::string_view plain) {
  return des_run(key, plain, true);
}

std::optional<std::string> des_ecb_decrypt(std::string_view key, std::string_view cipher) {
  return des_run(key, cipher, false);
}

std::optional<std::string> protect_text(std::string_view key, std::string_view plain) {
  auto c = des_ecb_encrypt(key, plain);
  if (!c) return std::nullopt;
  return base64_encode(*c);
}

std::string random_hex(std::size_t length) {
  // An odd length rounds up: 31 digits draw 16 bytes, giving 32 digits, and the final resize drops
  // the last one.
  std::string bytes((length + 1) / 2, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("random source unavailable");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  out.resize(length);
  return out;
}

}  // namespace kavio::service
