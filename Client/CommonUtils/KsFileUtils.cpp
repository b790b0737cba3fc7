#include "KsFileUtils.h"

#include <fcntl.h>
#include <unistd.h>
#include <isa-l/crc.h>

#include <cerrno>
#include <vector>

#include "KsText.h"
#include "KsTextFile.h"
#include "NStringUtils.h"

namespace {

constexpr size_t CrcBlockSize = 4096;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The gzip CRC-32 (the same value zlib's crc32 gives). isa-l's version uses
// the processor's carry-less multiply, several times faster than Debian's
// zlib here, and file inventories CRC every byte of a client folder.
uint32_t UpdateCrc(uint32_t crc, const char* data, size_t size) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data), size);
}

[[noreturn]] void RaiseBadWireName(const std::string& name) {
  throw EArgumentError("Недопустимое имя файла: \"" + name + "\"");
}

// Checks one segment of a relative wire name; empty and "." segments are skipped.
bool KeepSegment(const std::string& segment, const std::string& name) {
  if (segment == "..") RaiseBadWireName(name);
  if (segment.find(':') != std::string::npos) RaiseBadWireName(name);
  return !segment.empty() && segment != ".";
}

// One character of a UTF-8 text starting at pos: a lead byte and its continuation bytes.
size_t CharLength(const std::string& text, size_t pos) {
  size_t end = pos + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - pos;
}

// The code point of the UTF-8 character at pos (bytes of a bad sequence count alone).
char32_t CodePointAt(const std::string& text, size_t pos) {
  const size_t length = CharLength(text, pos);
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (length == 1) return lead;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return value;
}

// A bracketed set at mask[m] ("[abc]", "[a-z]", "[!a-z]"); setEnd receives the
// position after "]". False when the mask has no closing "]" (then "[" is literal).
bool ParseSet(const std::string& mask, size_t m, size_t& setEnd) {
  const size_t close = mask.find(']', m + 1);
  if (close == std::string::npos) return false;
  setEnd = close + 1;
  return true;
}

bool SetContains(const std::string& mask, size_t m, size_t setEnd, char32_t c) {
  size_t i = m + 1;
  const bool negated = i < setEnd - 1 && mask[i] == '!';
  if (negated) ++i;
  bool found = false;
  while (i < setEnd - 1) {
    const char32_t low = CodePointAt(mask, i);
    i += CharLength(mask, i);
    char32_t high = low;
    if (i + 1 < setEnd - 1 && mask[i] == '-') {
      high = CodePointAt(mask, i + 1);
      i += 1 + CharLength(mask, i + 1);
    }
    if (c >= low && c <= high) found = true;
  }
  return found != negated;
}

// Wildcard match over case-folded texts; "*" backtracks to its last position.
bool WildcardMatch(const std::string& name, const std::string& mask) {
  size_t n = 0, m = 0, starMask = std::string::npos, starName = 0, setEnd = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
    } else if (m < mask.size() && mask[m] == '[' && ParseSet(mask, m, setEnd) &&
               SetContains(mask, m, setEnd, CodePointAt(name, n))) {
      n += CharLength(name, n);
      m = setEnd;
    } else if (m < mask.size() && mask[m] == '[' && ParseSet(mask, m, setEnd)) {
      if (starMask == std::string::npos) return false;
      m = starMask;
      n = starName += CharLength(name, starName);
    } else if (m < mask.size() && mask[m] == '?') {
      n += CharLength(name, n);
      ++m;
    } else if (m < mask.size() && mask.compare(m, CharLength(mask, m), name, n, CharLength(name, n)) == 0) {
      m += CharLength(mask, m);
      n += CharLength(name, n);
    } else if (starMask != std::string::npos) {
      m = starMask;
      n = starName += CharLength(name, starName);
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::string NormalizeFileName(const std::string& Path) {
  if (Path.empty()) return Path;
  // The first character stays alone, so a network path keeps its "//".
  // Every run of separators becomes one, not just one pass over the pairs:
  // a run of three or more would keep a doubled separator, and a mask split
  // at the separators would then walk an empty folder name.
  std::string result(1, IsSeparator(Path[0]) ? '/' : Path[0]);
  bool afterSeparator = false;
  for (size_t i = 1; i < Path.size(); ++i) {
    const bool separator = IsSeparator(Path[i]);
    if (!separator) result += Path[i];
    else if (!afterSeparator) result += '/';
    afterSeparator = separator;
  }
  while (result.size() >= 2 && result.back() == '/') result.pop_back();
  return result;
}

std::string WireNameToNativePath(const std::string& WireName) {
  if (WireName.empty() || IsSeparator(WireName[0]) || WireName.find('\0') != std::string::npos) {
    RaiseBadWireName(WireName);
  }
  std::string path;
  for (const std::string& segment : SplitString(WireName, "\\/")) {
    if (!KeepSegment(segment, WireName)) continue;
    if (!path.empty()) path += '/';
    path += segment;
  }
  if (path.empty()) RaiseBadWireName(WireName);
  return path;
}

uint32_t CRC32_Update(uint32_t ACrc, std::string_view ABytes) { return UpdateCrc(ACrc, ABytes.data(), ABytes.size()); }

uint32_t CRC32_File(const std::string& FileName) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileOpenError(FileName, errno);
  std::vector<char> buffer(64 * 1024);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw EInOutError(EOSError::FromErrno(error, "Read error \"" + FileName + "\"").Message());
    }
    crc = UpdateCrc(crc, buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return crc;
}

uint32_t CRC32_Stream(std::istream* Stream) {
  if (!Stream) return 0;
  Stream->clear();
  const std::streampos saved = Stream->tellg();
  Stream->seekg(0);
  char buffer[CrcBlockSize];
  uint32_t crc = 0;
  while (Stream->read(buffer, CrcBlockSize), Stream->gcount() > 0) {
    crc = UpdateCrc(crc, buffer, static_cast<size_t>(Stream->gcount()));
  }
  Stream->clear();
  Stream->seekg(saved);
  return crc;
}

bool MatchesMask(const std::string& FileName, const std::string& Mask) {
  if (Mask == "*.*" || Mask == "*") return true;
  return WildcardMatch(FoldCase(FileName), FoldCase(Mask));
}
