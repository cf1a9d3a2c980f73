/*
 * Checks the digest, device-number, session-id and cipher helpers directly, then the enciphered
 * answers of the service from end to end. Those later tests dispatch a request, give the body to
 * the openssl command and parse what comes out, so a mistake shared by our own encryption and
 * decryption would still show. The last fixture turns on plain mode and expects readable JSON from
 * the same dispatch call.
 */
#include "crypto.h"
#include "device.h"
#include "test_support.h"

#include <cstdio>
#include <fstream>

namespace kavio::service::test {
namespace {

TEST(Md5, MatchesKnownDigests) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// The number is 32 digest characters plus a two-digit check, 34 in all. A character sum of 2000
// leaves 2000 - 7 * 251 = 243, written "f3". The remainder is at most 250, so two hex digits and
// the closing zero fit the three-byte buffer.
TEST(DeviceNumber, CheckValueIsDigestCharacterSumModulo251) {
  std::string seed = "0123456789abcdef0123456789abcdef";
  std::string digest = md5_hex(seed);
  int sum = 0;
  for (char c : digest) sum += c;
  char check[3];
  std::snprintf(check, sizeof check, "%02x", sum % 251);
  EXPECT_EQ(device_number_for_seed(seed), digest + check);
}

TEST(DeviceNumber, CheckFindsEachFault) {
  std::string good = test_device_number();
  std::string wrong_check = good;
  // Index 33 is the last check digit. The replacement differs from it and is still a hex digit, so
  // the check value is the only fault left.
  wrong_check[33] = wrong_check[33] == '0' ? '1' : '0';
  std::string upper = good;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string letter_g = good;
  // This also spoils the check value, so the expected NotHex shows that the characters are judged
  // before the sum.
  letter_g[3] = 'g';
  struct Case {
    std::string number;
    DeviceNumberFault fault;
  } cases[] = {
      {good, DeviceNumberFault::None},
      {good.substr(0, 33), DeviceNumberFault::Length},
      {good + "0", DeviceNumberFault::Length},
      {"", DeviceNumberFault::Length},
      {wrong_check, DeviceNumberFault::CheckValue},
      {upper, upper == good ? DeviceNumberFault::None : DeviceNumberFault::NotHex},
      {letter_g, DeviceNumberFault::NotHex},
  };
  for (const auto& c : cases) EXPECT_EQ(check_device_number(c.number), c.fault) << c.number;
}

// Any run of digits, even none, must be followed by a lowercase s; what comes after it may be
// empty. Digits alone, another letter or a capital S do not count as signed in.
TEST(SessionId, SignedInAfterLeadingDigits) {
  struct Case {
    const char* sid;
    bool signed_in;
  } cases[] = {{"1234567890sabc", true}, {"sabc", true}, {"10001s", true}, {"1234567890gabc", false},
               {"g123", false},          {"", false},    {"123", false},   {"S123", false}};
  for (const auto& c : cases) EXPECT_EQ(is_signed_in_sid(c.sid), c.signed_in) << c.sid;
  EXPECT_TRUE(is_signed_in_sid(make_user_sid(10001)));
  EXPECT_EQ(make_user_sid(10001).rfind("10001s", 0), 0u);
  EXPECT_FALSE(is_signed_in_sid(make_guest_sid()));
  EXPECT_NE(make_guest_sid(), make_guest_sid());
}

TEST(Des, RoundTripsAndRejectsWrongKey) {
  std::string plain = R"({"error_code":0,"名字":"考生"})";
  auto cipher = des_ecb_encrypt("abcdefgh", plain);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size() % 8, 0u);
  EXPECT_EQ(des_ecb_decrypt("abcdefgh", *cipher), plain);
  // DES ignores the lowest bit of each key byte, so the wrong key has to differ in a higher one: h
  // is 0x68 and X is 0x58. Decryption may then fail on the padding or, by chance, yield other
  // bytes; both are accepted.
  auto other = des_ecb_decrypt("abcdefgX", *cipher);
  EXPECT_TRUE(!other || *other != plain);
  // A short key is zero-filled, as the web client does.
  EXPECT_EQ(des_ecb_encrypt("abc", plain), des_ecb_encrypt(std::string("abc\0\0\0\0\0", 8), plain));
  // One and two bytes exercise both padded endings, "YQ==" and "YWI=". Three characters are no
  // whole group of four and must be refused.
  EXPECT_EQ(base64_decode(base64_encode("a")), "a");
  EXPECT_EQ(base64_decode(base64_encode("ab")), "ab");
  EXPECT_FALSE(base64_decode("abc"));
}

// The openssl command decodes what the service sends: an independent DES
// implementation agrees with ours.
std::string openssl_decrypt(const std::string& base64, const std::string& key, const std::filesystem::path& dir) {
  auto in = dir / "cipher.b64";
  std::ofstream(in) << base64 << "\n";
  std::string hex;
  // The -K option takes the key in hex. Reading it as unsigned char keeps bytes above 0x7f from
  // being widened to negative numbers and printed with more than two digits.
  for (unsigned char c : key) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  // OpenSSL 3 keeps single DES in its legacy provider, and naming a provider stops the default one
  // from loading by itself, so both are named. With -a -A the input is read as base64 on one line.
  std::string cmd = "openssl enc -d -des-ecb -provider legacy -provider default -a -A -K " + hex + " -in " +
                    in.string() + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class ProtectedAnswers : public ServiceTest {};

TEST_F(ProtectedAnswers, DecryptWithOpensslToTheSameJson) {
  std::string sid = sign_in();
  for (const char* endpoint : {"users/detail", "home_uni/index"}) {
    ApiRequest req;
    req.endpoint = endpoint;
    req.params = with_sid(sid);
    ApiResponse raw = service_->dispatch(req);
    EXPECT_EQ(raw.content_type.rfind("text/plain", 0), 0u);
    // A brace is not in the base64 alphabet, so finding one means JSON went out in the clear.
    EXPECT_EQ(raw.body.find('{'), std::string::npos) << "answer is not enciphered";
    std::string plain = openssl_decrypt(raw.body, kTestKey, dir_);
    // With exceptions off, failed decryption gives a discarded value, which the is_object check
    // below reports together with the endpoint.
    auto decoded = nlohmann::json::parse(plain, nullptr, false);
    ASSERT_TRUE(decoded.is_object()) << endpoint;
    EXPECT_EQ(decoded["error_code"], 0);
    auto direct = service_->call(req);
    EXPECT_EQ(decoded.dump(), direct.dump()) << endpoint;
  }
}

TEST_F(ProtectedAnswers, OneEndpointSendsAJsonStringOfCipherText) {
  ApiRequest req;
  req.endpoint = "home_uni/menu";
  req.params = with_sid(activate());
  ApiResponse raw = service_->dispatch(req);
  // Here the cipher text is wrapped in JSON quotes, so the body is parsed once to unwrap it and
  // again after decryption.
  auto body = nlohmann::json::parse(raw.body);
  ASSERT_TRUE(body.is_string());
  auto decoded = nlohmann::json::parse(openssl_decrypt(body.get<std::string>(), kTestKey, dir_), nullptr, false);
  ASSERT_TRUE(decoded.is_object());
  EXPECT_FALSE(decoded["data"]["menu1"].empty());
}

class PlainAnswers : public ServiceTest {
  void configure(ServiceConfig& c) override { c.plain = true; }
};

TEST_F(PlainAnswers, PlainModeSendsJson) {
  ApiRequest req;
  req.endpoint = "users/detail";
  req.params = with_sid(sign_in());
  auto body = nlohmann::json::parse(service_->dispatch(req).body);
  EXPECT_EQ(body["error_code"], 0);
  EXPECT_EQ(body["user_info"]["uid"], 10001);
}

}  // namespace
}  // namespace kavio::service::test
