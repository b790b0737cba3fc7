// ENError: the marker rule, the constructor table, server documents and plain server texts.
#include <gtest/gtest.h>

#include "NError.h"
#include "XMLUtils.h"

namespace {

// One input text and the three parts ENError is expected to split it into; Message must still
// return the whole text unchanged.
struct MarkerCase {
  const char* text;
  const char* msg;
  const char* alterMsg;
  const char* params;
};

class MarkerRule : public ::testing::TestWithParam<MarkerCase> {};

// Every case uses code 5, so ErrorCode is checked as the negated code, -5, next to the split
// parts.
TEST_P(MarkerRule, SplitsMessageAlternativeAndParams) {
  const MarkerCase& c = GetParam();
  const ENError e(c.text, 5);
  EXPECT_EQ(e.Msg(), c.msg);
  EXPECT_EQ(e.AlterMsg(), c.alterMsg);
  EXPECT_EQ(e.Params(), c.params);
  EXPECT_EQ(e.Message(), c.text);
  EXPECT_EQ(e.Code(), 5);
  EXPECT_EQ(e.ErrorCode(), -5);
}

// The cases trace the rule: the text is cut at the first <ALTERMSG>, and Params come from an
// <EXINFO> after that cut, or anywhere when there is no <ALTERMSG>. An <EXINFO> before the cut
// stays inside Msg, so "A<EXINFO>C<ALTERMSG>B" gives Msg "A<EXINFO>C", AlterMsg "B" and empty
// Params.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkerRule,
    ::testing::Values(MarkerCase{"A<ALTERMSG>B<EXINFO>C", "A", "B", "C"},
                      MarkerCase{"A<EXINFO>C", "A", "", "C"},
                      MarkerCase{"A<EXINFO>C<ALTERMSG>B", "A<EXINFO>C", "B", ""},
                      MarkerCase{"A<ALTERMSG>B", "A", "B", ""},
                      MarkerCase{"plain", "plain", "", ""},
                      // first occurrence only, case-sensitive
                      MarkerCase{"A<ALTERMSG>B<ALTERMSG>D", "A", "B<ALTERMSG>D", ""},
                      MarkerCase{"A<exinfo>C", "A<exinfo>C", "", ""},
                      MarkerCase{"<ALTERMSG>B", "", "B", ""}));

// A message with a std::string second argument becomes Msg plus AlterMsg with code -1, so
// ErrorCode is 1. CreateFmt fills the placeholders in order and leaves code 0.
TEST(ENErrorConstructors, FollowTheTable) {
  const ENError alter("text", std::string("details"));
  EXPECT_EQ(alter.Code(), -1);
  EXPECT_EQ(alter.ErrorCode(), 1);
  EXPECT_EQ(alter.Msg(), "text");
  EXPECT_EQ(alter.AlterMsg(), "details");

  const ENError fmt = ENError::CreateFmt("Файл %s, строка %d", {"a.txt", "7"});
  EXPECT_EQ(fmt.Message(), "Файл a.txt, строка 7");
  EXPECT_EQ(fmt.Msg(), fmt.Message());
  EXPECT_EQ(fmt.Code(), 0);
  EXPECT_EQ(fmt.ErrorCode(), 0);

  // Msg is formatted as with CreateFmt, but ErrorCode comes out as 1 rather than 0.
  const ENError res = ENError::CreateResFmt("%s!", {"x"});
  EXPECT_EQ(res.Msg(), "x!");
  EXPECT_EQ(res.ErrorCode(), 1);

  // A format that asks for more arguments than the list holds raises EConvertError.
  EXPECT_THROW(ENError::CreateFmt("%s %s", {"only one"}), EConvertError);
}

// The one-argument constructor leaves code 0, unlike the std::string overload above, which gives
// -1.
TEST(ENErrorConstructors, PlainMessageReadsAsMsg) {
  const ENError e("Сообщение оболочки");
  EXPECT_EQ(e.Msg(), "Сообщение оболочки");
  EXPECT_EQ(e.Code(), 0);
}

TEST(ENErrorConstructors, ConnectionLossIsTheAbortCode) {
  const ENError lost("Нет соединения с сервером приложений.", E_ABORT);
  EXPECT_TRUE(lost.IsServerConnectionInvalid());
  // ErrorCode negates the code: E_ABORT as a signed 32-bit value is 0x80004004, and its negation
  // is 0x7FFFBFFC.
  EXPECT_EQ(lost.ErrorCode(), 0x7FFFBFFC);
  // A different code, 8, does not count as a lost connection.
  EXPECT_FALSE(ENError("x", 8).IsServerConnectionInvalid());
  // The most negative code must not overflow when negated.
  EXPECT_EQ(ENError("x", INT32_MIN).ErrorCode(), INT32_MIN);
}

// The description constructor writes an ERROR document into Message with the text in a CDATA
// section, so a "]]>" inside the text must survive the round trip; the MESSAGE read below checks
// that.
TEST(ENErrorConstructors, DescriptionIsAnErrorDocumentThatReadsBack) {
  const ENError e = ENError::CreateWithDescription("Нет ]]> доступа", "подробно", 12);
  EXPECT_EQ(e.Msg(), "Нет ]]> доступа");
  EXPECT_EQ(e.AlterMsg(), "подробно");
  EXPECT_EQ(e.Code(), 12);
  EXPECT_EQ(e.ErrorCode(), -12);
  const TXmlNode root = LoadFromXML(e.Message(), true);
  EXPECT_EQ(root.Name(), "ERROR");
  EXPECT_EQ(GetChildCDATA(root, "MESSAGE"), "Нет ]]> доступа");

  // Parsing Message as a server result restores Msg and AlterMsg but not the code.
  const ENError back = ENError::CreateFromServerResult(e.Message());
  EXPECT_EQ(back.Msg(), e.Msg());
  EXPECT_EQ(back.AlterMsg(), e.AlterMsg());
  EXPECT_EQ(back.Code(), -1);  // the written document has no code attribute
}

// Clone returns a std::unique_ptr<Exception>, yet ClassName and Raise still act as ENError, so the
// thrown object keeps its code, message and ignore list.
TEST(ENErrorConstructors, CloneAndRaiseKeepTheType) {
  // The ignore list is an IGNORE_PARAMS element whose own IGNORE_PARAMS children carry CODE
  // attributes.
  const ENError e = ENError::CreateFromServerResult(
      "<E code='3'><MESSAGE><![CDATA[m]]></MESSAGE><IGNORE_PARAMS><IGNORE_PARAMS CODE='c'/></IGNORE_PARAMS></E>");
  std::unique_ptr<Exception> copy = e.Clone();
  EXPECT_STREQ(copy->ClassName(), "ENError");
  try {
    copy->Raise();
    FAIL() << "Raise returned";
  } catch (const ENError& raised) {
    EXPECT_EQ(raised.Code(), 3);
    EXPECT_EQ(raised.Msg(), "m");
    ASSERT_EQ(raised.IgnoreParams().size(), 1u);
    EXPECT_EQ(raised.IgnoreParams()[0].Code, "c");
  }
}

TEST(ServerDocument, ReadsEveryPart) {
  const std::string xml =
      "<ERR code='1234'>"
      "<IGNORE_PARAMS><IGNORE_PARAMS CODE='LIMIT' PARAM='42'/><OTHER CODE='x'/>"
      "<IGNORE_PARAMS CODE='DATE'/></IGNORE_PARAMS>"
      "<BODY><MESSAGE>plain<![CDATA[Пре]]><![CDATA[вышен лимит]]></MESSAGE></BODY>"
      "<ALTERMSG><![CDATA[детали]]></ALTERMSG><PARAMS><![CDATA[p=1]]></PARAMS>"
      "<MESSAGE><![CDATA[second]]></MESSAGE></ERR>";
  // Trace: the code attribute 1234 gives Code 1234 and ErrorCode -1234. Msg comes from the MESSAGE
  // under BODY, which appears first: its two adjacent CDATA sections are joined and its plain text
  // "plain" is dropped. The later top-level MESSAGE "second" does not replace it.
  const ENError e = ENError::CreateFromServerResult(xml);
  EXPECT_EQ(e.Code(), 1234);
  EXPECT_EQ(e.ErrorCode(), -1234);
  EXPECT_EQ(e.Msg(), "Превышен лимит");
  EXPECT_EQ(e.AlterMsg(), "детали");
  EXPECT_EQ(e.Params(), "p=1");
  // Message and ResponseData both keep the raw document as received.
  EXPECT_EQ(e.Message(), xml);
  EXPECT_EQ(e.ResponseData(), xml);
  // The list element alone makes the error ignorable. Of its children, only those named
  // IGNORE_PARAMS become entries, so OTHER is skipped, and a missing PARAM reads as an empty
  // string.
  EXPECT_TRUE(e.Ignorable());
  ASSERT_EQ(e.IgnoreParams().size(), 2u);
  EXPECT_EQ(e.IgnoreParams()[0].Code, "LIMIT");
  EXPECT_EQ(e.IgnoreParams()[0].Param, "42");
  EXPECT_EQ(e.IgnoreParams()[1].Code, "DATE");
  EXPECT_EQ(e.IgnoreParams()[1].Param, "");
}

struct DocumentCase {
  const char* name;
  const char* xml;
  int32_t code;
  const char* msg;
  bool ignorable;
};

class ServerDocumentEdges : public ::testing::TestWithParam<DocumentCase> {};

// None of these documents holds an ignore entry or the abort code, so the list stays empty and the
// connection counts as valid.
TEST_P(ServerDocumentEdges, Read) {
  const DocumentCase& c = GetParam();
  const ENError e = ENError::CreateFromServerResult(c.xml);
  EXPECT_EQ(e.Code(), c.code);
  EXPECT_EQ(e.Msg(), c.msg);
  EXPECT_EQ(e.Ignorable(), c.ignorable);
  EXPECT_TRUE(e.IgnoreParams().empty());
  EXPECT_FALSE(e.IsServerConnectionInvalid());
}

// A zero, missing or non-numeric code attribute gives -1. A MESSAGE holding only plain text reads
// as empty. An empty IGNORE_PARAMS at the root still makes the error ignorable even though it
// yields no entries.
INSTANTIATE_TEST_SUITE_P(
    Documents, ServerDocumentEdges,
    ::testing::Values(
        DocumentCase{"CodeZero", "<E code='0'><MESSAGE><![CDATA[m]]></MESSAGE></E>", -1, "m", false},
        DocumentCase{"NoCode", "<E><MESSAGE><![CDATA[m]]></MESSAGE></E>", -1, "m", false},
        DocumentCase{"CodeNotANumber", "<E code='abc'/>", -1, "", false},
        DocumentCase{"PlainTextMessage", "<E code='7'><MESSAGE>plain</MESSAGE></E>", 7, "", false},
        DocumentCase{"NoMessage", "<E code='7'/>", 7, "", false},
        DocumentCase{"EmptyIgnoreList", "<E code='2'><IGNORE_PARAMS/></E>", 2, "", true},
        // IGNORE_PARAMS counts only as a direct child of the root
        DocumentCase{"NestedIgnoreList", "<E><X><IGNORE_PARAMS/></X></E>", -1, "", false},
        DocumentCase{"MessageOnlyInErrorList",
                     "<E><ERROR-LIST><ITEM flags='1'><MESSAGE><![CDATA[first]]></MESSAGE></ITEM>"
                     "<ITEM><MESSAGE><![CDATA[second]]></MESSAGE></ITEM></ERROR-LIST></E>",
                     -1, "first", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlainTextCase {
  const char* name;
  const char* text;
  int32_t code;
};

class PlainServerText : public ::testing::TestWithParam<PlainTextCase> {};

// Text that is not one well-formed document becomes the message behind a fixed prefix and a
// carriage return, while ResponseData keeps the text exactly as received.
TEST_P(PlainServerText, FallsBackToThePrefixedMessage) {
  const PlainTextCase& c = GetParam();
  const ENError e = ENError::CreateFromServerResult(c.text);
  const std::string combined = std::string("Произошла серверная ошибка \r") + c.text;
  EXPECT_EQ(e.Code(), c.code);
  EXPECT_EQ(e.Message(), combined);
  EXPECT_EQ(e.Msg(), combined);
  EXPECT_EQ(e.ResponseData(), c.text);
  EXPECT_FALSE(e.Ignorable());
  EXPECT_TRUE(e.IgnoreParams().empty());
}

// The code is the run of digits after the leading word and hyphen, ended by a space: "ERROR-5678
// сбой" gives 5678. A non-digit in that run, a text that ends early, or no such prefix at all
// gives -1. Broken XML, text after a root and two roots all fall back to plain text.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainServerText,
    ::testing::Values(PlainTextCase{"Prefixed", "KELDA-1234 нет прав на бюджет", 1234},
                      PlainTextCase{"OtherPrefix", "ERROR-5678 сбой", 5678},
                      PlainTextCase{"NotANumber", "KELDA-12x4 сбой", -1},
                      PlainTextCase{"TooShort", "KELDA-12", -1},
                      PlainTextCase{"Empty", "", -1},
                      PlainTextCase{"BrokenXml", "<E code='5'><MESSAGE>", -1},
                      // Tags inside a plain text do not make it a document.
                      PlainTextCase{"TagInsideText", "KELDA-2001 поле <b>Сумма</b> пусто", 2001},
                      PlainTextCase{"TextAfterDocument", "<E code='5'/> KELDA", -1},
                      PlainTextCase{"TwoRoots", "<E code='5'/><E code='6'/>", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The markers are applied to the already prefixed message, so the prefix stays in Msg and only the
// tail after <ALTERMSG> goes to AlterMsg. The digits 0042 read as code 42.
TEST(PlainServerText, MarkersInsideStillSplit) {
  const ENError e = ENError::CreateFromServerResult("KELDA-0042 текст<ALTERMSG>подробно");
  EXPECT_EQ(e.Code(), 42);
  EXPECT_EQ(e.Msg(), "Произошла серверная ошибка \rKELDA-0042 текст");
  EXPECT_EQ(e.AlterMsg(), "подробно");
  EXPECT_EQ(e.ErrorCode(), -42);
}

}  // namespace
