/*
 * Each setting is read as text from section HTTP of the given ini file, or of the client settings
 * when none is given. Any value that is not a plain number in range falls back to 0 or to the
 * default.
 */
#include "HttpSettings.h"

#include <cerrno>
#include <cstdlib>

#include "ClientIniParams.h"
#include "IniFile.h"
#include "KsText.h"
#include "NStringUtils.h"

namespace {

std::string ReadHttpSection(const TMemIniFile* AIniFile, const std::string& AKey) {
  return AIniFile ? AIniFile->ReadString("HTTP", AKey, "") : GetClientIniSectionParam("HTTP", AKey);
}

// A whole non-negative number, or 0 when the text is anything else.
long long NonNegative(const std::string& AText) {
  std::string text = Trim(AText);
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // Overflow, trailing characters or a minus sign give 0: " 12s" gives 0, " 30 " gives 30.
  return errno != 0 || *end != '\0' || value < 0 ? 0 : value;
}

int Seconds(const std::string& AText) {
  long long value = NonNegative(AText);
  // Anything above 2,073,600 seconds (24 days) counts as 0, which means no limit.
  return value > 24LL * 24 * 3600 ? 0 : static_cast<int>(value);
}

}  // namespace

size_t ReadMaxAnswerSize(const TMemIniFile* AIniFile) {
  long long megabytes = NonNegative(ReadHttpSection(AIniFile, "MaxAnswerSize"));
  // 0 or anything unreadable keeps the default: a limit cannot be switched off.
  if (megabytes <= 0 || megabytes > (1LL << 20)) megabytes = DEFAULT_MAX_ANSWER_MB;
  // A value of 8 gives 8,388,608 bytes; the megabyte bound keeps the product at or below 2^40
  // bytes.
  return static_cast<size_t>(megabytes) * 1024 * 1024;
}

TfxHttpLimits ReadHttpLimits(const TMemIniFile* AIniFile) {
  TfxHttpLimits limits;
  limits.ConnectTimeout = Seconds(ReadHttpSection(AIniFile, "ConnectTimeout"));
  limits.ReadTimeout = Seconds(ReadHttpSection(AIniFile, "ReadTimeout"));
  limits.MaxAnswerSize = ReadMaxAnswerSize(AIniFile);
  // Trimmed, so a value of only spaces means no extra bundle.
  limits.CAFile = Trim(ReadHttpSection(AIniFile, "CAFile"));
  return limits;
}

void RaiseAnswerTooLarge(size_t ALimit) {
  // The limit is shown in whole megabytes, rounded down.
  throw EAnswerTooLarge("Ответ сервера больше допустимого размера " + std::to_string(ALimit / (1024 * 1024)) +
                        " МБ (параметр MaxAnswerSize в разделе HTTP файла настроек)");
}
