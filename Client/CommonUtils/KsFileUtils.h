#pragma once
// File names and checksums. Paths on disk use "/"; names on the wire and in
// resource masks use "\" and are turned into native relative paths here.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "KsExceptions.h"

// Native form of a path: "\" and "/" become "/"; after the first character
// doubled separators collapse (one pass, so a leading "//" survives);
// trailing separators are dropped while the text is 2 characters or longer.
KS_EXPORT std::string NormalizeFileName(const std::string& Path);

// A relative file name from the server, a share list or a resource mask
// ("sub\file.bpl") as a native relative path ("sub/file.bpl"). "/" counts as
// a separator too, empty and "." segments are dropped. Raises EArgumentError
// for an empty name, an absolute name, a drive or stream (":"), a ".."
// segment or a NUL: nothing from outside may point out of the client folder.
KS_EXPORT std::string WireNameToNativePath(const std::string& WireName);

// CRC-32 (zlib, initial value 0) of the whole file, read without locking it.
// EFOpenError when the file cannot be opened, EInOutError on a read failure.
KS_EXPORT uint32_t CRC32_File(const std::string& FileName);
// CRC-32 continued over more bytes: CRC32_Update(CRC32_Update(0, a), b) is
// the CRC-32 of a followed by b.
KS_EXPORT uint32_t CRC32_Update(uint32_t ACrc, std::string_view ABytes);
// CRC-32 of a stream from its start, read in 4096-byte blocks; the stream's
// position is restored. 0 for a null or empty stream.
KS_EXPORT uint32_t CRC32_Stream(std::istream* Stream);

// File-name mask match without regard to case: "*" any run, "?" one
// character, "[abc]", "[a-z]" and "[!a-z]" one character of (or not of) a
// set; "*.*" matches every name, with or without a dot.
KS_EXPORT bool MatchesMask(const std::string& FileName, const std::string& Mask);
