/*
 * Tests TGUID. KS_GUID parses at compile time, and FromString and TryParse accept braced hex in
 * either case. Other forms are rejected, FromString with CO_E_CLASSSTRING. ToString writes upper
 * case, and GUIDs order and hash by value.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ComErrors.h"
#include "ComGuid.h"

TEST(ComGuid, ParsesEitherCaseAndFormatsUpperCase) {
  // The lower-case text is parsed at compile time, as the static_assert on the first field and the
  // last byte shows.
  constexpr TGUID compiled = KS_GUID("{0d9dc269-3797-4586-9097-d2d086ba5fd8}");
  static_assert(compiled.D1 == 0x0D9DC269 && compiled.D4[7] == 0xD8);
  TGUID parsed = TGUID::FromString("{0D9DC269-3797-4586-9097-D2D086BA5FD8}");
  EXPECT_EQ(parsed, compiled);
  EXPECT_EQ(parsed.D2, 0x3797);
  EXPECT_EQ(parsed.D3, 0x4586);
  EXPECT_EQ(parsed.D4[0], 0x90);
  EXPECT_EQ(parsed.D4[2], 0xD2);
  EXPECT_EQ(parsed.ToString(), "{0D9DC269-3797-4586-9097-D2D086BA5FD8}");
  EXPECT_TRUE(TGUID{}.IsNull());
  EXPECT_EQ(TGUID{}.ToString(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(ComGuid, RejectsMalformedTexts) {
  const char* bad[] = {
      "",
      "0D9DC269-3797-4586-9097-D2D086BA5FD8",     // no braces
      "{0D9DC269-3797-4586-9097-D2D086BA5FD}",    // one digit short
      "{0D9DC269-3797-4586-9097-D2D086BA5FD80}",  // one digit too many
      "{0D9DC269+3797-4586-9097-D2D086BA5FD8}",   // wrong separator
      "{0D9DC269-3797-4586-90975D2D086BA5FD8}",   // separator missing
      "{0D9DC26G-3797-4586-9097-D2D086BA5FD8}",   // not hex
      "{0D9DC269-3797-4586-9097-D2D086BA5F D}",
  };
  // Each text must fail both ways: TryParse gives no value, and FromString throws EOleSysError
  // with CO_E_CLASSSTRING.
  for (const char* text : bad) {
    EXPECT_FALSE(TGUID::TryParse(text).has_value()) << text;
    try {
      TGUID::FromString(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
    }
  }
}

TEST(ComGuid, OrdersAndHashesByValue) {
  TGUID a = KS_GUID("{00000001-0000-0000-0000-000000000000}");
  TGUID b = KS_GUID("{00000001-0000-0000-0000-000000000001}");
  EXPECT_LT(a, b);
  // The third element is a copy of a taken through text and back, so the set holds two GUIDs.
  std::unordered_set<TGUID> set{a, b, TGUID::FromString(a.ToString())};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.count(b));
}
