/*
 * Creates packet files under fresh names and writes to them through a raw descriptor.
 * CreateUniqueFile opens the file exclusively and hands it over in a TPacketFileStream, whose
 * Write and Close turn failures into EInOutError.
 */
#include "DataPacketFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>

namespace {

// Seeded from the clock once, at the first packet file of the process.
uint32_t NextRandomBase() {
  static std::mt19937 generator(
      static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // Nine digits starting with 1. For example, base 123456789 with counter 7 and Prefix "dpt_"
  // gives "dpt_1234567897" followed by the extension.
  std::uniform_int_distribution<uint32_t> range(100000000u, 199999998u);
  return range(generator);
}

std::string WithSeparator(const std::string& Folder) {
  if (!Folder.empty() && Folder.back() == '/') return Folder;
  return Folder + "/";
}

}  // namespace

TPacketFileStream::~TPacketFileStream() {
  if (FFd >= 0) ::close(FFd);
}

void TPacketFileStream::Write(const void* AData, size_t ASize) {
  const char* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t written = ::write(FFd, data, ASize);
    // An interrupted call is retried. A zero-byte write counts as a failure, so the loop cannot
    // spin without progress.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EInOutError(EOSError::FromErrno(errno, "Packet file write").Message());
    data += written;
    ASize -= static_cast<size_t>(written);
    FSize += written;
  }
}

void TPacketFileStream::Close() {
  if (FFd < 0) return;
  const int fd = FFd;
  // The descriptor is cleared before closing, so a second Close or the destructor never closes it
  // again, even when close fails.
  FFd = -1;
  if (::close(fd) != 0 && errno != EINTR)
    throw EInOutError(EOSError::FromErrno(errno, "Packet file close").Message());
}

TUniqueFile CreateUniqueFile(const std::string& Folder, const std::string& Prefix,
                             const std::string& Extension) {
  std::error_code ignored;
  std::filesystem::create_directories(Folder, ignored);
  const std::string base = WithSeparator(Folder) + Prefix + std::to_string(NextRandomBase());
  for (int i = 1; i <= 1000; ++i) {
    std::string name = base + std::to_string(i) + Extension;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TUniqueFile{std::make_unique<TPacketFileStream>(fd), std::move(name)};
  }
  throw Exception("Невозможно создать файл в каталоге \"" + Folder + "\"");
}
