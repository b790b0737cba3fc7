/*
 * Turns the server's fetched texts into typed values and serves them by row and field name. Load
 * converts a [field][row] array cell by cell through ReadFetchedCell. Value is the one lookup that
 * Text, Int, IsNull and FindInt go through, so an unknown field or row raises the same way
 * everywhere. DisplayText formats a single value for a window.
 */
#include "DataStore.h"

#include <charconv>
#include <cstdio>

#include "KsDateTime.h"
#include "KsText.h"
#include "NError.h"
#include "NStringUtils.h"

namespace {

int64_t IntegerText(const std::string& AText) {
  int64_t value = 0;
  // The whole text must be consumed, so "12a", " 5" and "+5" all raise, while "-5" gives -5.
  auto [end, ec] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  if (ec != std::errc() || end != AText.data() + AText.size())
    throw EConvertError("'" + AText + "' is not a valid integer value");
  return value;
}

const std::string& CellText(const TVariant& AFetched, size_t AField, size_t ARow) {
  static const std::string empty;
  // Both indices are checked by at(), so a column shorter than the row count throws
  // std::out_of_range. A cell that is not text reads as the empty text, which means null for
  // non-text fields.
  const TVariant& cell = AFetched.Array().at(AField).Array().at(ARow);
  return cell.IsText() ? cell.Text() : empty;
}

}  // namespace

TVariant ReadFetchedCell(const std::string& AText, TNDataType AType) {
  // Text fields are tested before the empty check, so an empty text stays "" here and only other
  // types turn it into null.
  if (AType == dtString) return TVariant(AText);
  if (AText.empty()) return TVariant();
  switch (AType) {
    case dtLong: return TVariant(IntegerText(AText));
    case dtCurrency:
    case dtBCD: return TVariant(StrToFloat(AText));
    case dtDateTime: return TVariant(ValToDateTime(AText, dtDateTime));
    default: return TVariant(AText);
  }
}

void TDataStore::Load(const TNServerFieldDefs& AFields, const TVariant& AFetched) {
  std::vector<std::vector<TVariant>> rows;
  // A fetch that is not an array is taken as zero fields and zero rows, so it empties the store
  // without raising.
  const size_t fieldCount = AFetched.IsArray() ? AFetched.Array().size() : 0;
  if (fieldCount != AFields.size() && fieldCount != 0)
    throw ENError(Format("Набор данных %s: получено полей %s, ожидалось %s",
                         {FName, std::to_string(fieldCount), std::to_string(AFields.size())}),
                  -1);
  // The row count comes from the first column; the other columns are read for the same number of
  // rows.
  const size_t rowCount = fieldCount ? AFetched.Array()[0].Array().size() : 0;
  for (size_t r = 0; r < rowCount; ++r) {
    std::vector<TVariant> row;
    for (size_t f = 0; f < fieldCount; ++f) row.push_back(ReadFetchedCell(CellText(AFetched, f, r), AFields[f].DataType));
    rows.push_back(std::move(row));
  }
  // Fields and rows are replaced only after every cell converted, so a failing cell leaves the
  // previous contents untouched.
  FFields = AFields;
  FRows = std::move(rows);
}

void TDataStore::Clear() {
  FFields.clear();
  FRows.clear();
}

int TDataStore::FieldIndex(const std::string& AName) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (SameText(FFields[i].Name, AName)) return static_cast<int>(i);
  return -1;
}

const TVariant& TDataStore::Value(size_t ARow, const std::string& AField) const {
  const int index = FieldIndex(AField);
  // The field name is found without regard to case. A row past the end throws std::out_of_range
  // from at().
  if (index < 0) throw ENError(Format("Поле %s не найдено в наборе данных %s", {AField, FName}), -1);
  return FRows.at(ARow).at(static_cast<size_t>(index));
}

std::string TDataStore::Text(size_t ARow, const std::string& AField) const {
  const TVariant& v = Value(ARow, AField);
  if (v.IsEmpty()) return {};
  return VarToStr(v);
}

int64_t TDataStore::Int(size_t ARow, const std::string& AField) const {
  const TVariant& v = Value(ARow, AField);
  if (auto i = std::get_if<int64_t>(&v.value)) return *i;
  // A number is truncated toward zero, e.g. 2.9 gives 2 and -2.9 gives -2.
  if (auto d = std::get_if<double>(&v.value)) return static_cast<int64_t>(*d);
  // Text is parsed by the same whole-text rule as a fetched integer, so non-numeric text raises
  // EConvertError.
  if (v.IsText() && !v.Text().empty()) return IntegerText(v.Text());
  return 0;
}

int64_t TDataStore::FindInt(const std::string& AField, int64_t AValue) const {
  for (size_t r = 0; r < FRows.size(); ++r)
    if (!IsNull(r, AField) && Int(r, AField) == AValue) return static_cast<int64_t>(r);
  return -1;
}

std::string DisplayText(const TVariant& AValue, TNDataType AType) {
  if (AValue.IsEmpty()) return {};
  // Only double values get special formatting; integers and texts go through VarToStr unchanged.
  if (auto d = std::get_if<double>(&AValue.value)) {
    char text[64];
    if (AType == dtDateTime) {
      int year = 0, month = 0, day = 0;
      DecodeDate(*d, year, month, day);
      std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    } else {
      // Every non-date double is shown with two decimals, e.g. 3.14159 as "3.14".
      std::snprintf(text, sizeof text, "%.2f", *d);
    }
    return text;
  }
  return VarToStr(AValue);
}
