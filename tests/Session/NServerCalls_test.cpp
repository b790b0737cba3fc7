// The answer forms of the job and data calls, and the escaped list texts.
#include <gtest/gtest.h>

#include "NError.h"
#include "NServerCalls.h"
#include "NXMLUtils.h"

namespace {

// Builds a variant array of text items, so the escaping cases below can be written as plain string
// lists.
TVariant Strings(std::initializer_list<const char*> AItems) {
  TVariantArray items;
  for (const char* item : AItems) items.emplace_back(item);
  return items;
}

// Shorthand for reaching into the nested arrays that TextToArray returns.
const TVariantArray& Cells(const TVariant& AArray) { return AArray.Array(); }

// TextToArray's table result is indexed field first, then row, so Cell(t, 1, 0) is the second
// field of the first row. An unset cell prints as "<empty>", which keeps a missing value apart
// from an empty text.
std::string Cell(const TVariant& AArray, size_t AField, size_t ARow) {
  const TVariant& cell = Cells(Cells(AArray)[AField])[ARow];
  return cell.IsEmpty() ? "<empty>" : cell.Text();
}

// A null variant and an empty array both give "emptyArray". Each ';' and '\' inside an item gets a
// backslash, and a line feed is kept after a backslash. Two empty strings join as a lone ";", and
// numbers and booleans use their text forms, with true written as "True".
TEST(ArrayToText, EscapesAndJoins) {
  struct {
    TVariant array;
    std::string text;
  } cases[] = {
      {TVariant(), "emptyArray"},
      {TVariant(TVariantArray{}), "emptyArray"},
      {Strings({"a;b", "c\\d"}), "a\\;b;c\\\\d"},
      {Strings({"line1\nline2"}), "line1\\\nline2"},
      {Strings({"", ""}), ";"},
      {TVariant(TVariantArray{TVariant(int64_t{-42}), TVariant(2.5), TVariant(true)}), "-42;2.5;True"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArrayToText(c.array), c.text);
  // A scalar is not an array, so it raises a type-cast error instead of being written as a
  // one-item list.
  EXPECT_THROW(ArrayToText(TVariant("scalar")), EVariantTypeCastError);
}

// With the last argument false the result is a table of the given fields by rows, and each row
// ends with a line feed. With it true, a single list of the given length is read, and each value
// ends with ';'.
TEST(TextToArray, ReadsFieldsAndRows) {
  // "x;y\n" puts "x" in field 0 and "y" in field 1, both in row 0.
  TVariant table = TextToArray("x;y\n", 2, 1, false);
  EXPECT_EQ(Cell(table, 0, 0), "x");
  EXPECT_EQ(Cell(table, 1, 0), "y");
  // Without the closing line feed the last value is not stored.
  EXPECT_EQ(Cell(TextToArray("x;y", 2, 1, false), 1, 0), "<empty>");
  // The second row starts after the first line feed, so row 1 holds "c" in field 0 and "d" in
  // field 1.
  TVariant rows = TextToArray("a;b\nc;d\n", 2, 2, false);
  EXPECT_EQ(Cell(rows, 0, 1), "c");
  EXPECT_EQ(Cell(rows, 1, 1), "d");
  // The escaped ';' inside "h\;2" stays in the value, so the list's two items are "h1" and "h;2".
  TVariant list = TextToArray("h1;h\\;2;", 2, 0, true);
  EXPECT_EQ(Cells(list)[1].Text(), "h;2");
}

TEST(TextToArray, RoundTripsArrayToTextExceptCarriageReturns) {
  TVariant written = Strings({"semi;colon", "back\\slash", "two\nlines", "cr\r\nlf"});
  // ArrayToText puts no ';' after its last item, but the list form of TextToArray needs every
  // value ended, hence the appended ";".
  TVariant read = TextToArray(ArrayToText(written) + ";", 4, 0, true);
  EXPECT_EQ(Cells(read)[0].Text(), "semi;colon");
  EXPECT_EQ(Cells(read)[1].Text(), "back\\slash");
  EXPECT_EQ(Cells(read)[2].Text(), "two\nlines");
  // The carriage return in "cr\r\nlf" does not come back, and the value reads as "cr\nlf".
  EXPECT_EQ(Cells(read)[3].Text(), "cr\nlf");
}

TEST(TextToArray, RejectsCellsOutsideTheBounds) {
  // Three values do not fit a two-item list.
  EXPECT_THROW(TextToArray("a;b;c;", 2, 0, true), EVariantBadIndexError);
  // One field and one row are declared, but the text holds two rows.
  EXPECT_THROW(TextToArray("a\nb\n", 1, 1, false), EVariantBadIndexError);
  // A negative count is refused even when the text is empty.
  EXPECT_THROW(TextToArray("", -1, 0, true), EVariantBadIndexError);
  // A forged count far beyond the text is refused before anything is allocated.
  EXPECT_THROW(TextToArray("a;", 100000, 100000, false), EVariantBadIndexError);
  // A count of two billion with no text behind it is refused too.
  EXPECT_THROW(TextToArray("", 2000000000, 0, false), EVariantBadIndexError);
  // Zero fields with a huge row count is accepted and yields an empty outer array.
  EXPECT_TRUE(Cells(TextToArray("", 0, 0x30000000, false)).empty());
  // The list form with empty text still returns the three items asked for.
  EXPECT_EQ(Cells(TextToArray("", 3, 0, true)).size(), 3u);
}

// The text form reads the attributes of the status element under the root. The array form takes
// the six values in the same order as the record's members.
TEST(ReadJobStatus, TextAndArrayFormsGiveTheSameRecord) {
  const TNServerJobStatus expected{10, 4, "A", 0, 0, ""};
  EXPECT_EQ(ReadJobStatus(TVariant("<job><STATUS global_work_amount=\"10\" global_completion_status=\"4\" "
                                   "global_task_name=\"A\" local_work_amount=\"0\" local_completion_status=\"0\" "
                                   "local_task_name=\"\"/></job>")),
            expected);
  EXPECT_EQ(ReadJobStatus(TVariant(TVariantArray{10, 4, "A", 0, 0, ""})), expected);
}

// With no element the failure is a general Exception, and unclosed markup is a parse error. With
// an element present, a non-numeric or missing attribute is a type-cast error, and an array with
// two items instead of six is a bad index.
TEST(ReadJobStatus, BadAnswersRaise) {
  EXPECT_THROW(ReadJobStatus(TVariant("<job/>")), Exception);
  EXPECT_THROW(ReadJobStatus(TVariant("<job><status")), EXmlParseError);
  EXPECT_THROW(ReadJobStatus(TVariant("not xml")), Exception);
  EXPECT_THROW(ReadJobStatus(TVariant("<job><status global_work_amount=\"x\"/></job>")), EVariantTypeCastError);
  EXPECT_THROW(ReadJobStatus(TVariant("<job><status/></job>")), EVariantTypeCastError);
  EXPECT_THROW(ReadJobStatus(TVariant(TVariantArray{1, 2})), EVariantBadIndexError);
}

// An answer starting with "error:" becomes an ENError carrying the server's code and the CDATA
// message, and both readers behave alike.
TEST(ReadAnswers, ServerErrorAnswersRaiseTheServersError) {
  const TVariant answer("error: <ERROR code=\"77\"><MESSAGE><![CDATA[Нет такого]]></MESSAGE></ERROR>");
  // The unary + turns each capture-less lambda into a plain function pointer, so both fit one
  // initializer list.
  for (auto read : {+[](const TVariant& a) { ReadJobStatus(a); }, +[](const TVariant& a) { ReadMetadata(a); }}) {
    try {
      read(answer);
      FAIL() << "no exception";
    } catch (const ENError& E) {
      EXPECT_EQ(E.Code(), 77);
      EXPECT_EQ(E.Msg(), "Нет такого");
    }
  }
}

// The error document may follow "error:" directly or after the server's blank;
// a bare "error:" (a fuzzer's find) once ended the readers with std::out_of_range.
TEST(ReadAnswers, ServerErrorAnswerWithOrWithoutDocumentRaisesTheServersError) {
  const std::string document = "<ERROR code=\"77\"><MESSAGE><![CDATA[Нет такого]]></MESSAGE></ERROR>";
  struct Case {
    std::string answer;
    int32_t code;
  };
  // Without a document the code is -1. With one it is the document's 77, whether or not a blank
  // follows the colon.
  const Case cases[] = {{"error:", -1}, {"error: ", -1}, {"error:" + document, 77}, {"error: " + document, 77}};
  for (const Case& c : cases) {
    for (auto read : {+[](const TVariant& a) { ReadJobStatus(a); }, +[](const TVariant& a) { ReadMetadata(a); }}) {
      try {
        read(TVariant(c.answer));
        ADD_FAILURE() << "no exception for " << c.answer;
      } catch (const ENError& E) {
        EXPECT_EQ(E.Code(), c.code) << c.answer;
        if (c.code == 77) {
          EXPECT_EQ(E.Msg(), "Нет такого");
        }
      } catch (const std::exception& E) {
        // Any other exception class, such as std::out_of_range, counts as a failure here rather
        // than passing as the server's error.
        ADD_FAILURE() << c.answer << ": " << E.what();
      }
    }
  }
}

// The function strips "error:" and then at most one blank, so a second blank stays in the
// document. Text without the prefix comes back unchanged.
TEST(ServerErrorAnswerDocument, SkipsThePrefixAndOneBlank) {
  EXPECT_EQ(ServerErrorAnswerDocument("error:"), "");
  EXPECT_EQ(ServerErrorAnswerDocument("error:<E/>"), "<E/>");
  EXPECT_EQ(ServerErrorAnswerDocument("error: <E/>"), "<E/>");
  EXPECT_EQ(ServerErrorAnswerDocument("error:  <E/>"), " <E/>");
  EXPECT_EQ(ServerErrorAnswerDocument("<E/>"), "<E/>");
}

// The text form groups definitions under fields, header and params. The array form gives each
// group as four parallel arrays of types, names, lengths and scales, in that order.
TEST(ReadMetadata, TextAndArrayFormsGiveTheSameFields) {
  const std::string text =
      "<m><fields><f type=\"2\" name=\"ID\" len=\"0\" scale=\"0\"/><f type=\"0\" name=\"NAME\" len=\"255\" "
      "scale=\"0\"/></fields><header><f type=\"3\" name=\"TOTAL\" len=\"0\" scale=\"4\"/></header><params/></m>";
  TVariant arrays = TVariantArray{
      TVariantArray{TVariantArray{2, 0}, Strings({"ID", "NAME"}), TVariantArray{0, 255}, TVariantArray{0, 0}},
      TVariantArray{TVariantArray{3}, Strings({"TOTAL"}), TVariantArray{0}, TVariantArray{4}},
      TVariantArray{TVariantArray{}, TVariantArray{}, TVariantArray{}, TVariantArray{}}};
  for (const TVariant& answer : {TVariant(text), arrays}) {
    TNServerMetadata metadata = ReadMetadata(answer);
    ASSERT_EQ(metadata.Fields.size(), 2u);
    EXPECT_EQ(metadata.Fields[1], (TNServerFieldDef{"NAME", dtString, 255, 0, false}));
    EXPECT_EQ(metadata.Header, (TNServerFieldDefs{{"TOTAL", dtCurrency, 0, 4, false}}));
    EXPECT_TRUE(metadata.Params.empty());
  }
  // A text answer without the header group fails to read.
  EXPECT_THROW(ReadMetadata(TVariant("<m><fields/><params/></m>")), Exception);
}

// Counts and version come from the root's attributes, and the three blocks from CDATA children. An
// absent block, DELETED here, reads as an empty string.
TEST(FetchAnswer, ReadsItemsAndBlocks) {
  TNServerFetchAnswer answer = ReadFetchAnswer(
      "<X recordCount=\"7\" fieldCount=\"2\" rowCount=\"1\" headerCount=\"1\" deletedCount=\"0\" "
      "dataVersion=\"12.5\" finished=\"true\"><HEADER><![CDATA[h;]]></HEADER><RESULT><![CDATA[a;b\n]]></RESULT></X>");
  EXPECT_EQ(answer.RecordCount, 7);
  // Currency keeps four decimals in an integer, so "12.5" is stored as 125000.
  EXPECT_EQ(answer.DataVersion.scaled, 125000);
  EXPECT_FALSE(answer.Finished);  // only "1" means finished
  EXPECT_EQ(answer.Header, "h;");
  EXPECT_EQ(answer.Result, "a;b\n");
  EXPECT_EQ(answer.Deleted, "");
  // Only one attribute is present and the others are missing, so reading fails.
  EXPECT_THROW(ReadFetchAnswer("recordCount=\"1\""), Exception);
  // A count that is not a number raises a conversion error rather than a general one.
  EXPECT_THROW(ReadFetchAnswer("recordCount=\"x\" fieldCount=\"1\" rowCount=\"1\" headerCount=\"0\" "
                               "deletedCount=\"0\" dataVersion=\"0\" finished=\"1\""),
               EConvertError);
}

// Attributes come out in a fixed order. Unset arrays are written as "emptyArray", the scaled
// version -30001 as "-3.0001", and ZipResult true as "1".
TEST(DataSetFetchTask, AttributesInProtocolOrder) {
  TNServerFetchRequest request;
  request.ProviderName = "BUDGETS";
  request.ParamNames = Strings({"YEAR"});
  request.ParamValues = Strings({"2024"});
  request.MaxRows = 10;
  request.DataVersion.scaled = -30001;
  request.ZipResult = true;
  EXPECT_EQ(BuildDataSetFetchTask(request),
            "<DATASETFETCH action=\"fetch\" providerName=\"BUDGETS\" paramNames=\"YEAR\" paramValues=\"2024\" "
            "fields=\"emptyArray\" indexFieldNames=\"emptyArray\" indexFieldValues=\"emptyArray\" "
            "headFields=\"emptyArray\" maxRows=\"10\" dataVersion=\"-3.0001\" zip_result=\"1\"/>");
}

// Each value round-trips both ways. The largest int64 gives the longest text,
// 922337203685477.5807.
TEST(Currency, TextForms) {
  struct {
    int64_t scaled;
    const char* text;
  } cases[] = {{0, "0"}, {125000, "12.5"}, {-30001, "-3.0001"}, {INT64_MAX, "922337203685477.5807"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CurrToStr(Currency{c.scaled}), c.text);
    EXPECT_EQ(StrToCurr(c.text).scaled, c.scaled);
  }
  // These are rejected: empty text, a fifth decimal, letters, exponent notation, and one unit past
  // the int64 maximum.
  for (const char* bad : {"", "1.23456", "abc", "1e5", "922337203685477.5808"})
    EXPECT_THROW(StrToCurr(bad), EConvertError) << bad;
}

}  // namespace
