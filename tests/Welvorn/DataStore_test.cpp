// Reading fetched cells: an empty text is null in number, date and picture fields.
#include <gtest/gtest.h>

#include "DataStore.h"
#include "NError.h"

namespace {

// The variant's kind and scalar value, for comparison.
std::string Describe(const TVariant& AValue) {
  // The checks run from most to least specific: null first, then int64, double and text. Any other
  // kind becomes "other", so a value of the wrong kind still shows up as a mismatch.
  if (AValue.IsEmpty()) return "null";
  if (auto i = std::get_if<int64_t>(&AValue.value)) return "int " + std::to_string(*i);
  if (auto d = std::get_if<double>(&AValue.value)) return "float " + std::to_string(*d);
  if (AValue.IsText()) return "text '" + AValue.Text() + "'";
  return "other";
}

TEST(FetchedCell, EmptyTextIsNullExceptInTextFields) {
  struct TCase {
    const char* Text;
    TNDataType Type;
    TVariant Expected;
  } cases[] = {
      {"", dtString, TVariant(std::string())}, {"", dtLong, TVariant()},
      {"", dtCurrency, TVariant()},           {"", dtBCD, TVariant()},
      {"", dtDateTime, TVariant()},           {"", dtBinary, TVariant()},
      {"12", dtLong, TVariant(int64_t{12})},  {"-3", dtLong, TVariant(int64_t{-3})},
      {"1.5", dtCurrency, TVariant(1.5)},     {"0", dtString, TVariant("0")},
      {"QUJD", dtBinary, TVariant("QUJD")},
  };
  for (const auto& c : cases) {
    // The result depends on the declared field type. For example, "" read as dtString stays empty
    // text, while "" read as dtLong becomes null.
    const TVariant value = ReadFetchedCell(c.Text, c.Type);
    EXPECT_EQ(Describe(value), Describe(c.Expected)) << "'" << c.Text << "' as type " << c.Type;
  }
  // A date text is read as a day count held in a double. This ISO timestamp gives 45352.0.
  EXPECT_DOUBLE_EQ(std::get<double>(ReadFetchedCell("2024-03-01T00:00:00", dtDateTime).value), 45352.0);
  // A text that is only partly numeric is refused whole, not read up to its first bad character.
  EXPECT_THROW(ReadFetchedCell("12a", dtLong), EConvertError);
  EXPECT_THROW(ReadFetchedCell("x", dtCurrency), EConvertError);
}

TEST(DataStore, RowsAreReadByFieldNameWithNullsKept) {
  TDataStore store("MenuItem");
  const TNServerFieldDefs fields = {{"ID", dtLong}, {"CAPTION", dtString, 100}, {"PARENT_ID", dtLong}};
  // The fetch is column-major: each inner array is one field's column, in the order of the field
  // list. So two entries per column means two rows.
  const TVariant fetched(TVariantArray{TVariant(TVariantArray{TVariant("1"), TVariant("2")}),
                                       TVariant(TVariantArray{TVariant("Файл"), TVariant("")}),
                                       TVariant(TVariantArray{TVariant(""), TVariant("1")})});
  store.Load(fields, fetched);
  ASSERT_EQ(store.RowCount(), 2u);
  // Field names are matched regardless of case, as "parent_id" and "Caption" show.
  EXPECT_TRUE(store.IsNull(0, "parent_id"));
  EXPECT_EQ(store.Int(1, "PARENT_ID"), 1);
  EXPECT_EQ(store.Text(0, "Caption"), "Файл");
  EXPECT_FALSE(store.IsNull(1, "CAPTION")) << "an empty text field is empty, not null";
  // FindInt returns the index of the matching row, here row 1 for ID 2.
  EXPECT_EQ(store.FindInt("ID", 2), 1);
  EXPECT_EQ(store.FindInt("PARENT_ID", 5), -1);
  // An unknown field name throws instead of returning null.
  EXPECT_THROW(store.Value(0, "NOPE"), ENError);
  // A fetch of another shape is refused whole; the store keeps what it had.
  EXPECT_THROW(store.Load(fields, TVariant(TVariantArray{TVariant(TVariantArray{})})), ENError);
  // The refused fetch has one empty column for three declared fields.
  EXPECT_EQ(store.RowCount(), 2u);
}

}  // namespace
