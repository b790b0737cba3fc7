/*
 * Reads whole files through POSIX descriptors and turns their bytes into lines. ReadFileBytes
 * gathers the raw bytes, DecodeTextFileBytes removes or converts a byte-order mark and rejects
 * text that still holds NUL bytes, and SplitTextLines cuts the result at line ends.
 * ReadTextFileLines chains the three in that order.
 */
#include "KsTextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KsText.h"

namespace {

// Closes the descriptor when the read is over, whichever way it ends.
struct TFdGuard {
  int fd;
  ~TFdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

EFOpenError FileOpenError(const std::string& fileName, int errorCode) {
  return EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errorCode));
}

std::string ReadFileBytes(const std::string& fileName) {
  // O_CLOEXEC keeps the descriptor from passing to a program started while the read runs; the
  // guard closes it on every exit, the throws below included.
  TFdGuard file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw FileOpenError(fileName, errno);
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // An interrupted read has read nothing, so the loop simply tries again.
      if (errno == EINTR) continue;
      // A folder opens but cannot be read; report it as the open failure it is.
      throw FileOpenError(fileName, errno);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // Example: "a\r\nb\rc\n" (size 7) gives end 1 followed by '\n', so start jumps by 2 to 3; "b"
    // ends at the lone CR and start moves by 1 to 5; "c" ends at the LF, start reaches 7 and the
    // loop stops, so no empty last line. Empty text gives no lines.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::string DecodeTextFileBytes(const std::string& bytes, const std::string& fileName) {
  const std::string text = TextFromMarkedBytes(bytes);
  // The check runs on the converted text, so UTF-16 with a mark passes, while UTF-16 without one
  // keeps its zero high bytes and fails here.
  if (text.find('\0') != std::string::npos)
    throw EConvertError("File \"" + fileName +
                        "\" is not a text file: save it as UTF-8, or as UTF-16 with a byte-order mark");
  return text;
}

std::vector<std::string> ReadTextFileLines(const std::string& fileName) {
  return SplitTextLines(DecodeTextFileBytes(ReadFileBytes(fileName), fileName));
}
