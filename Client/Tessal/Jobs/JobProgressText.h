#pragma once
// The extended progress text of the job progress window: steps done, percent,
// the time the job has run and an estimate of the time it still needs.
#include <cstdint>
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

// "Обработано: %d/%d (%d%%)\r\nВремя в обработке: %s\r\nОриентировочное время до завершения обработки: %s"
extern KS_EXPORT const char* const SExtendedProgressFormat;

// A duration as hours, minutes and seconds ("00:01:10"); hours go on past 23.
KS_EXPORT std::string DurationText(int64_t AMilliseconds);

// The extended text for position APosition of AMax of a job created at
// ACreateTime (0: unknown), seen at ANow. Before any work is reported it
// shows zeros and "00:00:00" as the remaining time.
KS_EXPORT std::string ExtendedProgressText(int32_t APosition, int32_t AMax, TDateTime ACreateTime,
                                           TDateTime ANow);
