#pragma once
// Reading whole text files the way the settings and lists expect: UTF-8 with
// an optional BOM, lines ending in CR LF or LF.
#include <string>
#include <vector>

#include "KsExceptions.h"

// The lines of a text file, without line ends and without the BOM. A file
// that cannot be opened raises EFOpenError (see FileOpenError).
KS_EXPORT std::vector<std::string> ReadTextFileLines(const std::string& fileName);
// Splits text into lines (CR LF, LF or a lone CR end a line; a final line
// end adds no empty line).
KS_EXPORT std::vector<std::string> SplitTextLines(const std::string& text);
// The whole file as bytes; EFOpenError when it cannot be opened.
KS_EXPORT std::string ReadFileBytes(const std::string& fileName);

// The platform's cannot-open error:
// Cannot open file "<name>". No such file or directory
KS_EXPORT EFOpenError FileOpenError(const std::string& fileName, int errorCode);
