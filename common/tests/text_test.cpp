/*
 * Pins the edges of the ASCII helpers and of the UTF-8 validator with literal inputs. The first
 * test calls the text helpers directly; the second runs a table of byte strings through
 * is_valid_utf8 alone, so repair, decoding and encoding are not exercised here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavio/text.h"
#include "kavio/utf8.h"

namespace {

TEST(Text, HexDigitsCaseFoldingAndTrimming) {
  EXPECT_EQ(kavio::hex_value('0'), 0);
  EXPECT_EQ(kavio::hex_value('9'), 9);
  EXPECT_EQ(kavio::hex_value('a'), 10);
  EXPECT_EQ(kavio::hex_value('F'), 15);
  // Slash, colon, at sign and backtick sit right beside the digit and letter ranges in ASCII, so a
  // bound that is off by one shows up here.
  for (char c : {'g', 'G', ' ', '%', '\0', '/', ':', '@', '`'}) EXPECT_EQ(kavio::hex_value(c), -1) << int(c);

  EXPECT_TRUE(kavio::iequals("Content-Length", "content-length"));
  EXPECT_FALSE(kavio::iequals("Content-Length", "Content-Lengt"));
  EXPECT_FALSE(kavio::iequals("a", "\xC3\xA1"));  // only ASCII letters fold
  EXPECT_TRUE(kavio::istarts_with("Location: /x", "location:"));
  EXPECT_FALSE(kavio::istarts_with("Loc", "location:"));
  EXPECT_EQ(kavio::ascii_lower("FILE:///ÄB"), "file:///Äb");  // only ASCII letters fold

  EXPECT_EQ(kavio::trim_ows(" \t value \t "), "value");
  EXPECT_EQ(kavio::trim_ows("a b"), "a b");
  EXPECT_EQ(kavio::trim_ows(" \t "), "");
  EXPECT_EQ(kavio::trim_ows("x\r\n"), "x\r\n");  // line ends are the caller's business
}

TEST(Utf8, ValidOnlyForWellFormedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The last literal is split in two because a hex escape takes in every hex digit that follows,
  // and b is one.
  const std::vector<Case> cases = {
      {"", true},
      {"https://api.example", true},
      {"中文", true},
      {"\xF0\x9F\x98\x80", true},  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xFF", false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"a\x80"
       "b",
       false},  // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(kavio::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
