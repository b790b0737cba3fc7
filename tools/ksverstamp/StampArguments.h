#pragma once
// The command line of ksverstamp:
//   ksverstamp [--new] <file> <a.b.c.d> [Name=Value ...]
#include <string>
#include <vector>

#include "VersionNote.h"

struct TStampArguments {
  bool CreateNew = false;  // write a minimal ELF file even when the file exists
  std::string FileName;
  TVersionNote Note;
};

// Raises EArgumentError with the reason for a malformed command line.
TStampArguments ParseStampArguments(const std::vector<std::string>& args);
extern const char* const kStampUsage;
