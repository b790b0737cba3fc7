/*
 * Tests the UTF-8 text helpers: case mapping for ASCII and Cyrillic, case-insensitive ordering and
 * equality, validation including its word-at-a-time ASCII path, and conversion between UTF-8 and
 * UTF-16 with its failures on malformed input. The case functions pass invalid bytes through
 * unchanged instead of rejecting them.
 */
#include <gtest/gtest.h>

#include "KsText.h"

TEST(KsText, CaseMappingCoversCyrillicAndAscii) {
  EXPECT_EQ(UpperCase("Kelda2clnt.ini"), "KELDA2CLNT.INI");
  EXPECT_EQ(LowerCase("KELDA2"), "kelda2");
  EXPECT_EQ(UpperCase("Ядро ёж"), "ЯДРО ЁЖ");
  EXPECT_EQ(LowerCase("ЯДРО Mixed"), "ядро mixed");
}

TEST(KsText, SameTextAndCompareTextIgnoreCase) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"Server", "SERVER", 0},   {"сервер", "СЕРВЕР", 0}, {"abc", "ABD", -1}, {"b", "A", 1},
      {"abc", "ab", 1},          {"", "", 0},             {"URL", "URLX", -1}, {"Ёлка", "ёлкА", 0},
      {"a_b", "aB", -1},         {"Я", "а", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // The orders show the comparison works on lowercased text. In "a_b" against "aB", '_' (0x5F)
    // sorts before 'b' (0x62), though it would sort after 'B' (0x42). A prefix sorts before the
    // longer text.
    EXPECT_EQ(CompareText(c.a, c.b), c.order);
    EXPECT_EQ(CompareText(c.b, c.a), -c.order);
    EXPECT_EQ(SameText(c.a, c.b), c.order == 0);
  }
}

TEST(KsText, InvalidUtf8KeepsItsBytesAndComparesStably) {
  std::string broken = "Ab\xFF\xC3";
  EXPECT_FALSE(IsValidUtf8(broken));
  // Only the ASCII letter is mapped; the invalid bytes are kept as they are, and equality compares
  // them exactly.
  EXPECT_EQ(UpperCase(broken), "AB\xFF\xC3");
  EXPECT_TRUE(SameText(broken, "aB\xFF\xC3"));
  EXPECT_FALSE(SameText(broken, "aB\xFE\xC3"));
}

TEST(KsText, Utf8Validation) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},           {"Ядро", true},         {"\xF0\x9F\x98\x80", true},  // 4-byte emoji
      {"\xC0\xAF", false},       // overlong "/"
      {"\xED\xA0\x80", false},   // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},       // truncated
      {"\x80", false},           // lone continuation byte
      // Long ASCII runs are checked a word at a time: faults right after,
      // inside and across the words are still found.
      {"12345678\x80", false},
      {"1234567\xD0\xAF" "abcdefgh", true},
      {"abcdefg\xC0\xAF" "abcdefgh", false},
      {"abcdefghijklmnop\xE2\x82", false},
      {"abcdefgh" "abcdefgh" "\xF0\x9F\x98\x80" "abcdefgh", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(KsText, Utf16LEBytesRoundTrip) {
  // The Cyrillic letter is code point U+044F, stored low byte first; the four-byte UTF-8 emoji
  // becomes a surrogate pair of two units.
  EXPECT_EQ(Utf8ToUtf16LEBytes("Aя"), std::string("A\0\x4F\x04", 4));
  std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8ToUtf16LEBytes(emoji), std::string("\x3D\xD8\x00\xDE", 4));
  EXPECT_EQ(Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes("Клиент 2.40")), "Клиент 2.40");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(emoji)), emoji);
}

TEST(KsText, ConversionRejectsMalformedInput) {
  EXPECT_THROW(Utf8ToUtf16("\xFF"), EConvertError);
  // An odd byte count can't form whole UTF-16 units and is refused, as is a high surrogate with
  // nothing after it.
  EXPECT_THROW(Utf16LEBytesToUtf8(std::string("A", 1)), EConvertError);
  EXPECT_THROW(Utf16LEBytesToUtf8(std::string("\x3D\xD8", 2)), EConvertError);  // lone high surrogate
  // A low surrogate with no high surrogate before it is refused.
  EXPECT_THROW(Utf16ToUtf8(u"\xDC00x"), EConvertError);
}
