#pragma once
// Limits and trust settings of the transports, from section "HTTP" of the
// settings file: ConnectTimeout and ReadTimeout in seconds (absent or 0: no
// limit), MaxAnswerSize in megabytes (default 512; also bounds inflation of
// "gzipv2" answers, and the CORBA transport reads it too), CAFile naming an
// extra CA bundle trusted besides the system store.
#include <cstddef>
#include <string>

#include "KsExceptions.h"

class TMemIniFile;

constexpr size_t DEFAULT_MAX_ANSWER_MB = 512;
// Both libraries follow at most this many redirects in one request.
constexpr int HTTP_MAX_REDIRECTS = 10;

struct KS_EXPORT TfxHttpLimits {
  int ConnectTimeout = 0;
  int ReadTimeout = 0;
  size_t MaxAnswerSize = DEFAULT_MAX_ANSWER_MB * 1024 * 1024;  // bytes
  std::string CAFile;
};

// An answer (or its inflated form) above MaxAnswerSize.
KS_DECLARE_EXCEPTION(EAnswerTooLarge, Exception);

// Section "HTTP" of AIniFile, or of the settings file when it is null.
KS_EXPORT TfxHttpLimits ReadHttpLimits(const TMemIniFile* AIniFile);
// MaxAnswerSize in bytes, for any transport.
KS_EXPORT size_t ReadMaxAnswerSize(const TMemIniFile* AIniFile);
// Raises EAnswerTooLarge naming the limit.
[[noreturn]] KS_EXPORT void RaiseAnswerTooLarge(size_t ALimit);
