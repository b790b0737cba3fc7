/*
 * Tests the string helpers: trimming, integer and float parsing, placeholder formatting, splitting
 * and replacing, and the name=value parameter helpers in StrUtil. Every parsing or formatting
 * failure here is reported as EConvertError.
 */
#include "NStringUtils.h"

#include <gtest/gtest.h>

#include <limits>

#include "StrUtil.h"

namespace {

TEST(NStringUtils, TrimRemovesBlanksAndControls) {
  // Control characters such as \x01 are trimmed like blanks, while non-ASCII letters are kept.
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \n"), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(" Дата "), "Дата");
}

TEST(NStringUtils, IntegerConversion) {
  struct Case {
    std::string text;
    int64_t value;
  } good[] = {{"0", 0},   {"-17", -17}, {"+5", 5},   {"  42", 42},     {"$FF", 255},
              {"0x10", 16}, {"-$10", -16}, {"2147483647", 2147483647}, {"-2147483648", -2147483648LL}};
  // Leading blanks and a sign are allowed, "$" and "0x" mark hex, and the 32-bit range limits
  // StrToInt.
  for (const Case& c : good) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());

  // Trailing blanks, a sign or prefix with no digits, 2147483648 past the 32-bit maximum and a
  // fractional part are all refused with the same message pattern.
  for (const std::string bad : {"", " ", "12a", "4 2", "42 ", "2147483648", "-", "$", "0x", "1.5", "--1"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + bad + "' is not a valid integer value");
    }
  }
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToIntDef("x", -1), -1);
  EXPECT_EQ(IntToStr(-9000000000LL), "-9000000000");
  EXPECT_EQ(IntToStr(4294967295u), "4294967295");
}

TEST(NStringUtils, FloatConversionUsesThePoint) {
  EXPECT_EQ(StrToFloat("1.5"), 1.5);
  // Blanks around the number and exponent form are accepted; a comma, overflow to infinity, nan
  // and inf are refused.
  EXPECT_EQ(StrToFloat(" -2.25e1 "), -22.5);
  EXPECT_EQ(StrToFloat("+3"), 3);
  for (const std::string bad : {"", "1,5", "abc", "1e999", "nan", "inf", "+-1"}) {
    EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
  }
}

TEST(NStringUtils, FormatFillsPlaceholdersInOrder) {
  EXPECT_EQ(Format("Доступ к объекту %s (%s) запрещен", {"Отчёт", "Отчёты"}),
            "Доступ к объекту Отчёт (Отчёты) запрещен");
  // Arguments are inserted as text and never read again, so a "%s" argument stays literal; "%%"
  // gives one percent sign.
  EXPECT_EQ(Format("%d%% of %s", {"50", "%s"}), "50% of %s");
  EXPECT_EQ(Format("none", {}), "none");
  // Too few arguments, an unknown conversion or a lone trailing percent sign raise.
  EXPECT_THROW(Format("%s and %s", {"one"}), EConvertError);
  EXPECT_THROW(Format("%x", {"1"}), EConvertError);
  EXPECT_THROW(Format("trailing %", {}), EConvertError);
}

TEST(NStringUtils, SplittingAndReplacing) {
  EXPECT_EQ(StringReplace("a.b.c", ".", "::"), "a::b::c");
  // Replacement runs left to right without overlap: the first "aa" becomes "a" and the last "a"
  // stays, giving "aa"; an empty pattern leaves the text unchanged.
  EXPECT_EQ(StringReplace("aaa", "aa", "a"), "aa");
  EXPECT_EQ(StringReplace("abc", "", "x"), "abc");
  // SplitString keeps empty fields; SplitCommaText trims items, honours quotes with doubled quotes
  // inside, drops empty items and lets an unclosed quote run to the end.
  EXPECT_EQ(SplitString("a;;b;", ";"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("", ";"), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitCommaText("a, b ,\"c d\",\"e\"\"f\",,  g"),
            (std::vector<std::string>{"a", "b", "c d", "e\"f", "g"}));
  EXPECT_EQ(SplitCommaText("\"unclosed"), (std::vector<std::string>{"unclosed"}));
  EXPECT_TRUE(SplitCommaText(" , ").empty());
  // The part comes first, the whole second.
  EXPECT_TRUE(StartsStr("ab", "abc"));
  EXPECT_FALSE(StartsStr("abcd", "abc"));
  EXPECT_TRUE(EndsStr(".~new", "file.~new"));
  EXPECT_FALSE(EndsStr("x", ""));
}

TEST(StrUtil, MergeParamsLetsTheCallOverrideTheClass) {
  struct Case {
    std::string classParams, callParams, merged;
  } cases[] = {
      {"A=1\r\nB=2", "b=3\r\nC=4", "A=1\r\nb=3\r\nC=4"},
      {"A=1\n\nFLAG", "", "A=1\r\nFLAG"},
      {"", "X=1", "X=1"},
      {"FLAG\rA=1", "flag=on", "flag=on\r\nA=1"},
      {"A = 1", "A=2=3", "A=2=3"},  // names are trimmed; the value may hold "="
      {"", "", ""},
  };
  // Call values replace class ones in place with the call's spelling, new names go last, blank
  // lines are dropped and every line end becomes CRLF: "FLAG\rA=1" plus "flag=on" gives
  // "flag=on\r\nA=1".
  for (const Case& c : cases) {
    EXPECT_EQ(StrUtil::MergeParams(c.classParams, c.callParams), c.merged) << c.classParams << " + " << c.callParams;
  }
}

TEST(StrUtil, ParamValueReadsTheNamedLine) {
  const std::string params = "PROVIDER = EXPENSES\r\nflag\nDocument=EXPENSE_DOC=2\rEMPTY=";
  // Names and values are trimmed and names compared without case; the value runs from the first
  // "=", and CR, LF or CRLF each end a line.
  EXPECT_EQ(StrUtil::ParamValue(params, "provider"), "EXPENSES");
  EXPECT_EQ(StrUtil::ParamValue(params, "DOCUMENT"), "EXPENSE_DOC=2");
  EXPECT_EQ(StrUtil::ParamValue(params, "FLAG"), "") << "a name without a value";
  EXPECT_EQ(StrUtil::ParamValue(params, "EMPTY"), "");
  EXPECT_EQ(StrUtil::ParamValue(params, "MISSING"), "");
  EXPECT_EQ(StrUtil::ParamValue("", "A"), "");
}

}  // namespace
