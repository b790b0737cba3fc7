#pragma once
// A store of the system data module: the rows of one data provider of the
// server, held in memory with the provider's field descriptions. Values are
// variants: texts for text fields, integers, numbers or dates for the others,
// empty for null.
#include <cstdint>
#include <string>
#include <vector>

#include "KsTypes.h"
#include "NDataTypes.h"
#include "NServerCalls.h"

class KS_EXPORT TDataStore {
public:
  explicit TDataStore(std::string AName) : FName(std::move(AName)) {}

  const std::string& Name() const { return FName; }
  const TNServerFieldDefs& Fields() const { return FFields; }
  size_t RowCount() const { return FRows.size(); }

  // Replaces the contents with the fetched [field][row] array, read by the
  // field descriptions (ReadFetchedCell says how one cell is read).
  void Load(const TNServerFieldDefs& AFields, const TVariant& AFetched);
  void Clear();

  // The field's position (without regard to case); -1 when there is none.
  int FieldIndex(const std::string& AName) const;
  const TVariant& Value(size_t ARow, const std::string& AField) const;
  bool IsNull(size_t ARow, const std::string& AField) const { return Value(ARow, AField).IsEmpty(); }
  // Null reads as "" and 0.
  std::string Text(size_t ARow, const std::string& AField) const;
  int64_t Int(size_t ARow, const std::string& AField) const;
  // The first row whose field holds the integer; -1 when there is none.
  int64_t FindInt(const std::string& AField, int64_t AValue) const;

private:
  std::string FName;
  TNServerFieldDefs FFields;
  std::vector<std::vector<TVariant>> FRows;
};

// One fetched cell as a value of the field's type. The server sends every
// value as text and null as an empty text: an empty text in a number, date or
// picture field is null; in a text field it is the empty text. Numbers use
// "." as the decimal point; dates the system date text; a picture stays as
// the text it came in (Base64). A text that is not of the field's type raises
// EConvertError.
KS_EXPORT TVariant ReadFetchedCell(const std::string& AText, TNDataType AType);

// A value as a window shows it: null empty, dates as dd.mm.yyyy, currency
// and other numbers of a currency field with two decimals, the rest as text.
KS_EXPORT std::string DisplayText(const TVariant& AValue, TNDataType AType);
