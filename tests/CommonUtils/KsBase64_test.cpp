#include "KsBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base64, RoundTripsBinaryAndSkipsLineBreaks) {
  const std::string bytes("\x00\xff\x10 data\r\n", 10);
  const std::string text = Base64Encode(bytes);
  EXPECT_EQ(Base64Decode(text), bytes);
  EXPECT_EQ(Base64Decode(text.substr(0, 4) + "\r\n " + text.substr(4)), bytes);
  EXPECT_EQ(Base64Decode("QQ=="), "A");
  EXPECT_EQ(Base64Decode("QUI="), "AB");
  EXPECT_EQ(Base64Decode(""), "");
}

TEST(Base64, RefusesTextThatIsNotBase64) {
  // Padding anywhere but at the end, or more than two "=", would otherwise decode to stray bytes.
  for (const std::string& bad : std::vector<std::string>{"QQ=", "Q!==", "====", "A===", "QQ==QQ==", "Q=Q="}) {
    EXPECT_THROW(Base64Decode(bad), EConvertError) << bad;
  }
}

}  // namespace
