// Text rules of the dialogs and what they read from an error: no windows.
#include <gtest/gtest.h>

#include "NError.h"
#include "QtDialogTexts.h"
#include "QtErrorDlgContent.h"

namespace {

struct MessageCase {
  const char* input;
  TMsgDlgType type;
  const char* shown;
};

// The table pins down what PrepareDialogMessage keeps. Surrounding blanks and line breaks are
// trimmed. A stop is added when the text does not already end in ".", "?" or "!". An empty or
// blank error becomes "Ошибка.", while an empty warning stays empty. Inner line breaks survive, so
// "строка 1\r\nстрока 2" only gains its final stop.
TEST(DialogTexts, MessageIsTrimmedAndEndsWithAStop) {
  const MessageCase cases[] = {
      {"Сохранено", TMsgDlgType::mtInformation, "Сохранено."},
      {"  Сохранить?\r\n ", TMsgDlgType::mtConfirmation, "Сохранить?"},
      {"Внимание!", TMsgDlgType::mtWarning, "Внимание!"},
      {"Готово.", TMsgDlgType::mtInformation, "Готово."},
      {"", TMsgDlgType::mtError, "Ошибка."},
      {" \r\n\t", TMsgDlgType::mtError, "Ошибка."},
      {"", TMsgDlgType::mtWarning, ""},
      {"строка 1\r\nстрока 2", TMsgDlgType::mtCustom, "строка 1\r\nстрока 2."},
  };
  // The input goes into the failure message so a broken case can be told from the others.
  for (const MessageCase& c : cases)
    EXPECT_EQ(PrepareDialogMessage(c.input, c.type), c.shown) << c.input;
}

TEST(DialogTexts, LineBreaks) {
  // A bare LF gains a CR while an existing CRLF is left alone, so no CR is ever doubled.
  EXPECT_EQ(LineFeedsToCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  // The rule goes by LF only: in "\n\r" the LF gains its CR and the lone trailing CR stays as it
  // is.
  EXPECT_EQ(LineFeedsToCrLf("\n\r"), "\r\n\r");
  // Every form of line break is one break on screen; two CRs are two.
  EXPECT_EQ(ToDisplayText("a\r\nb\n\rc\rd\ne\r\rf"), QString("a\nb\nc\nd\ne\n\nf"));
}

// An XML error document gives Msg from MESSAGE and Info from ALTERMSG, with every LF widened to
// CRLF in both.
TEST(DialogTexts, ExceptionTexts) {
  EOleException document("<ERROR><MESSAGE><![CDATA[Текст\nошибки]]></MESSAGE>"
                         "<ALTERMSG><![CDATA[Подробно]]></ALTERMSG></ERROR>",
                         E_FAIL);
  TExceptionTexts texts = ExceptionDialogTexts(document);
  EXPECT_EQ(texts.Msg, "Текст\r\nошибки");
  EXPECT_EQ(texts.Info, "Подробно");

  // Text that is not an XML error document is taken whole as the message, with empty details.
  texts = ExceptionDialogTexts(EOleException("не XML\nтекст", E_FAIL));
  EXPECT_EQ(texts.Msg, "не XML\r\nтекст");
  EXPECT_EQ(texts.Info, "");

  // An ENError's message and details come back as Msg and Info, the details with LF widened to
  // CRLF.
  texts = ExceptionDialogTexts(ENError("Сообщение", "Детали\nстрока"));
  EXPECT_EQ(texts.Msg, "Сообщение");
  EXPECT_EQ(texts.Info, "Детали\r\nстрока");

  // Other exception kinds give only their message and no details.
  texts = ExceptionDialogTexts(EConvertError("'x' is not a valid integer value"));
  EXPECT_EQ(texts.Msg, "'x' is not a valid integer value");
  EXPECT_EQ(texts.Info, "");
}

TEST(ErrorDlgContent, ItemsComeFromTheErrorList) {
  ENError error = ENError::CreateFromServerResult(
      "<ERROR code=\"12\"><IGNORE_PARAMS/><error-list>"
      "<ITEM flags=\"1\"><MESSAGE><![CDATA[Первая]]></MESSAGE></ITEM>"
      "<ITEM flags=\"2\"><message><![CDATA[Вторая]]></message></ITEM>"
      "<OTHER><MESSAGE>без CDATA</MESSAGE></OTHER>"
      "</error-list></ERROR>");
  // Items follow the children of error-list in order, whatever their tag, so OTHER is the third
  // item. MESSAGE is found in either case, and a child without CDATA gives an empty message.
  // flags="1" makes an item ignorable and flags="2" does not.
  TErrorDlgContent content = ReadErrorDlgContent(error);
  ASSERT_EQ(content.Items.size(), 3u);
  EXPECT_EQ(content.Items[0].Msg, "Первая");
  EXPECT_TRUE(content.Items[0].IsIgnorable());
  EXPECT_EQ(content.Items[1].Msg, "Вторая");
  EXPECT_EQ(content.Items[1].Flags, 2);
  EXPECT_FALSE(content.Items[1].IsIgnorable());
  EXPECT_EQ(content.Items[2].Msg, "");
  EXPECT_EQ(content.Items[2].Flags, 0);
  // Response keeps the raw server answer from its first byte, so the developer view can show it
  // unchanged.
  EXPECT_EQ(content.Response.rfind("<ERROR code=\"12\">", 0), 0u);
}

TEST(ErrorDlgContent, WithoutAListTheErrorItselfIsTheItem) {
  ENError ignorable = ENError::CreateFromServerResult(
      "<ERROR><MESSAGE><![CDATA[Проверка]]></MESSAGE><IGNORE_PARAMS/></ERROR>");
  // With IGNORE_PARAMS but no list, the error itself becomes the single item with flags 1.
  TErrorDlgContent content = ReadErrorDlgContent(ignorable);
  ASSERT_EQ(content.Items.size(), 1u);
  EXPECT_EQ(content.Items[0].Msg, "Проверка");
  EXPECT_EQ(content.Items[0].Flags, 1);

  // A plain-text server answer yields one item with the error's own message and flags 0, and
  // Response holds the text as received.
  ENError plain = ENError::CreateFromServerResult("KELDA-1234 сервер недоступен");
  content = ReadErrorDlgContent(plain);
  ASSERT_EQ(content.Items.size(), 1u);
  EXPECT_EQ(content.Items[0].Msg, plain.Msg());
  EXPECT_EQ(content.Items[0].Flags, 0);
  EXPECT_EQ(content.Response, "KELDA-1234 сервер недоступен");

  // An error raised on the client has no server answer, so Response is empty.
  content = ReadErrorDlgContent(ENError("Клиентская ошибка", "детали"));
  ASSERT_EQ(content.Items.size(), 1u);
  EXPECT_EQ(content.Items[0].Msg, "Клиентская ошибка");
  EXPECT_EQ(content.Response, "");
}

// An empty list or bad flags must not leave the user without a message.
TEST(ErrorDlgContent, EmptyListAndBadFlags) {
  // An empty ERROR-LIST falls back to the error's own MESSAGE rather than leaving the dialog with
  // no item.
  ENError empty = ENError::CreateFromServerResult(
      "<ERROR><MESSAGE><![CDATA[Общая]]></MESSAGE><ERROR-LIST/></ERROR>");
  TErrorDlgContent content = ReadErrorDlgContent(empty);
  ASSERT_EQ(content.Items.size(), 1u);
  EXPECT_EQ(content.Items[0].Msg, "Общая");

  // A flags value that does not parse as a number reads as 0, and the item is still listed.
  ENError badFlags = ENError::CreateFromServerResult(
      "<ERROR><ERROR-LIST><I flags=\"x1\"><MESSAGE><![CDATA[a]]></MESSAGE></I></ERROR-LIST></ERROR>");
  content = ReadErrorDlgContent(badFlags);
  ASSERT_EQ(content.Items.size(), 1u);
  EXPECT_EQ(content.Items[0].Flags, 0);
}

}  // namespace
