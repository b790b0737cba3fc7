// The password form client and server share.
#include <gtest/gtest.h>

#include "PasswordHash.h"

namespace {

TEST(HashPasswordVer3, Md5OfWindows1251Bytes) {
  struct {
    const char* password;
    const char* hash;
  } cases[] = {
      {"", "ver3:D41D8CD98F00B204E9800998ECF8427E"},
      {"wqmz", "ver3:C439284B9F6748BCA1F2971E2E0E10AE"},
      {"Пароль", "ver3:08F8E03BD59A7C67DC44028B3E073D5E"},
      {"ё€", "ver3:7560B9067434F2942DEE94F0332FA21E"},
      // A character Windows-1251 lacks counts as "?".
      {"a✓b", "ver3:0166D849F21A9D699D896EA2A79A375F"},
  };
  for (const auto& c : cases) EXPECT_EQ(HashPasswordVer3(c.password), c.hash) << c.password;
}

}  // namespace
