#pragma once
// Reading whole text files the way the settings and lists expect: UTF-8 with
// an optional BOM (or UTF-16 with its BOM, converted), lines ending in CR LF or LF.
#include <string>
#include <vector>

#include "KsExceptions.h"

// File bytes as UTF-8 text: a UTF-8 BOM is dropped; UTF-16 with a BOM (either
// byte order, as editors save "Unicode") is converted. A text that holds NUL
// bytes after that (UTF-16 without a BOM, a binary file) raises EConvertError
// naming fileName: read as UTF-8 it would give no usable line at all.
KS_EXPORT std::string DecodeTextFileBytes(const std::string& bytes, const std::string& fileName);
// The lines of a text file (DecodeTextFileBytes), without line ends. A file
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
