/*
 * Converts a field's stored text to TDateTime according to its data type. Date and string fields
 * are parsed as date text, numeric fields as a day count, and any other type is rejected with
 * EConvertError.
 */
#include "NDataTypes.h"

#include "KsDateTime.h"
#include "NDateText.h"
#include "NStringUtils.h"

namespace {

[[noreturn]] void RaiseNotDate(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid date and time");
}

// "YYYY-MM-DDTHH:MM:SS" (19 characters): the system form without milliseconds.
bool IsSecondsForm(const std::string& text) { return text.size() == 19; }

TDateTime DateTextToDateTime(const std::string& text) {
  try {
    // A 19-character text with seconds only gets ".0" appended, so the parser always sees a
    // millisecond part.
    return NStringToDateTime(IsSecondsForm(text) ? text + ".0" : text);
  } catch (const EConvertError&) {
    throw;
  } catch (const Exception&) {
    RaiseNotDate(text);
  }
}

TDateTime NumberToDateTime(const std::string& text) {
  double days = 0;
  // The accepted range runs from 0001-01-01 up to, but not including, the day after 9999-12-31.
  const bool inRange = TryStrToFloat(text, days) && days >= EncodeDate(1, 1, 1) &&
                       days < EncodeDate(9999, 12, 31) + 1;
  if (!inRange) RaiseNotDate(text);
  return days;
}

}  // namespace

TDateTime ValToDateTime(const std::string& Text, TNDataType DataType) {
  switch (DataType) {
    case dtDateTime:
    case dtString:
      return DateTextToDateTime(Text);
    case dtLong:
    case dtCurrency:
    case dtBCD:
      return NumberToDateTime(Text);
    default:
      RaiseNotDate(Text);
  }
}
