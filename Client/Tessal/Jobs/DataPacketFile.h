#pragma once
// Files that hold data packets: a write-only stream over a file created
// exclusively under a unique name.
#include <cstddef>
#include <memory>
#include <string>

#include "KsExceptions.h"

// Appends bytes to an open file; EInOutError on a failed write.
class KS_EXPORT TPacketFileStream {
public:
  explicit TPacketFileStream(int AFd) : FFd(AFd) {}
  ~TPacketFileStream();
  TPacketFileStream(const TPacketFileStream&) = delete;
  TPacketFileStream& operator=(const TPacketFileStream&) = delete;

  void Write(const void* AData, size_t ASize);
  void Write(const std::string& ABytes) { Write(ABytes.data(), ABytes.size()); }
  // Closes the file; EInOutError when the last data cannot be written. Safe twice.
  void Close();
  int64_t Size() const { return FSize; }

private:
  int FFd = -1;
  int64_t FSize = 0;
};

struct TUniqueFile {
  std::unique_ptr<TPacketFileStream> Stream;
  std::string FileName;
};

// Creates Folder (with its parents) when missing and a new file in it named
// Prefix + a random number of nine digits starting with 1 + a counter 1..1000
// + Extension, created exclusively. Exception "Невозможно создать файл в
// каталоге \"Folder\"" when none of the 1000 names can be created.
KS_EXPORT TUniqueFile CreateUniqueFile(const std::string& Folder, const std::string& Prefix,
                                       const std::string& Extension);
