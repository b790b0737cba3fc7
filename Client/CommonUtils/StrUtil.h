#pragma once
// Parameter texts of client objects: "Name=Value" lines separated by line
// breaks, as the naming table stores them.
#include <string>

#include "KsExceptions.h"

struct KS_EXPORT StrUtil {
  // Merges the parameters registered for an object class with those of the
  // creating call. Both are "Name=Value" lines (CR LF, LF or CR separated;
  // blank lines ignored). The class's lines come first in their order; a call
  // line whose name (text before the first "=", trimmed, without regard to
  // case) matches a class line replaces it in place; the other call lines
  // follow in their order. A line without "=" is a name with no value and
  // merges by the same rule. Lines are joined with CR LF.
  static std::string MergeParams(const std::string& ClassParams, const std::string& CallParams);
  // The value of the line named Name (trimmed, without regard to case); "" when there is none.
  static std::string ParamValue(const std::string& Params, const std::string& Name);
};
