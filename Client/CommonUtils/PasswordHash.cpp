#include "PasswordHash.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "NSysUtils.h"

namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char ALead) {
  if (ALead >= 0xF0) return 4;
  if (ALead >= 0xE0) return 3;
  if (ALead >= 0xC0) return 2;
  return 1;
}

struct TIconv {
  iconv_t Handle = iconv_open("WINDOWS-1251", "UTF-8");
  ~TIconv() {
    if (Handle != reinterpret_cast<iconv_t>(-1)) iconv_close(Handle);
  }
};

// Windows-1251 bytes of a UTF-8 text; what has no such byte becomes "?".
std::string Windows1251Bytes(const std::string& AText) {
  TIconv converter;
  if (converter.Handle == reinterpret_cast<iconv_t>(-1)) throw EOSError::FromErrno(errno, "iconv WINDOWS-1251");
  std::string out(AText.size(), '\0');
  char* in = const_cast<char*>(AText.data());
  size_t inLeft = AText.size();
  char* target = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter.Handle, &in, &inLeft, &target, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) throw Exception("Windows-1251 conversion overflow");
    size_t skip = std::min(inLeft, Utf8SequenceLength(static_cast<unsigned char>(*in)));
    in += skip;
    inLeft -= skip;
    *target++ = '?';
    --outLeft;
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string HashPasswordVer3(const std::string& APassword) {
  return "ver3:" + MD5HexOfBytes(Windows1251Bytes(APassword));
}
