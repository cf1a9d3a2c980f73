/*
 * Checks which upstream address is chosen: first the pure rule over a table of environment values,
 * then the reader that takes KAVIO_PROXY_TARGET from the real process environment.
 */
#include "app_config.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProxyTarget, RuleForEnvironmentValues) {
  struct Case {
    const char* env;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, KAVIO_DEFAULT_UPSTREAM},
      {"https://api.example.com", "https://api.example.com"},
      // Used verbatim: no trimming, no slash added or removed, no check.
      {"https://api.example.com/", "https://api.example.com/"},
      {" http://x ", " http://x "},
      {"", ""},
      {"not a url", "not a url"},
      {"https://例子.测试", "https://例子.测试"},
      // Not valid UTF-8: the default is used.
      {"https://bad\xff.example", KAVIO_DEFAULT_UPSTREAM},
      {"https://\xc0\xaf.example", KAVIO_DEFAULT_UPSTREAM},
      {"https://\xed\xa0\x80.example", KAVIO_DEFAULT_UPSTREAM},
      {"https://\xe4\xb8", KAVIO_DEFAULT_UPSTREAM},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kavio::proxy_target_from(c.env), c.expected) << (c.env ? c.env : "(unset)");
  }
}

TEST(ProxyTarget, ReadsTheEnvironment) {
  // The last argument makes setenv replace a value that is already there, so the result does not
  // depend on the environment the tests were started from. The unsetenv below covers the absent
  // variable.
  ASSERT_EQ(setenv("KAVIO_PROXY_TARGET", "http://127.0.0.1:9/", 1), 0);
  EXPECT_EQ(kavio::read_proxy_target(), "http://127.0.0.1:9/");
  ASSERT_EQ(unsetenv("KAVIO_PROXY_TARGET"), 0);
  EXPECT_EQ(kavio::read_proxy_target(), KAVIO_DEFAULT_UPSTREAM);
}
