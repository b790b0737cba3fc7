#pragma once
// Field data types of server metadata (stored as their ordinals) and the
// conversion of a server value text into a date.
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

enum TNDataType : int {
  dtString = 0,
  dtDateTime = 1,
  dtLong = 2,
  dtCurrency = 3,
  dtBCD = 4,
  dtBinary = 5,
};

// dtDateTime and dtString: the system date text (NStringToDateTime), also
// accepted without milliseconds ("YYYY-MM-DDTHH:MM:SS"); dtLong, dtCurrency,
// dtBCD: a number of days ("." as decimal point). EConvertError for any
// other text or for dtBinary.
KS_EXPORT TDateTime ValToDateTime(const std::string& Text, TNDataType DataType);
