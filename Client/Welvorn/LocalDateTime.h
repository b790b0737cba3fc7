#pragma once
// Times of certificates arrive in UTC; windows show the machine's local time.
#include "KsExceptions.h"
#include "KsTypes.h"

// The local date and time of a UTC date and time (the machine's time zone,
// summer time included).
KS_EXPORT TDateTime DateTimeToLocalDateTime(TDateTime AUtc);
