/*
 * Developer-mode check, the two TfxStrPr helpers, and upper-case hexadecimal MD5 digests computed
 * with OpenSSL's EVP_Digest. RemoveChars compares whole UTF-8 characters as cut by Characters, so
 * a multi-byte letter is removed only as a unit and never leaves half a sequence behind.
 */
#include "NSysUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "KsText.h"

namespace {

// Splits UTF-8 into characters (a lead byte and its continuation bytes);
// malformed bytes come out one by one, so nothing here can fail.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  size_t start = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    // A character ends before each byte that is not a continuation byte (10xxxxxx) and at the end
    // of the text; empty text gives no characters.
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      characters.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return characters;
}

std::string ToHexUpper(const unsigned char* bytes, unsigned length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

}  // namespace

bool IsDeveloperMode() {
  const char* value = std::getenv("developer");
  // Only exactly "1" counts; unset, "true" or " 1" is false.
  return value && std::string(value) == "1";
}

void TfxStrPr::Join(std::string& Dest, const std::string& Value, const std::string& Separator) {
  if (Value.empty()) return;
  if (Dest.empty()) Dest = Value;
  else Dest += Separator + Value;
}

std::string TfxStrPr::RemoveChars(const std::string& Text, const std::string& Chars) {
  if (Chars.empty()) return Text;
  const std::vector<std::string_view> removed = Characters(Chars);
  std::string kept;
  for (std::string_view c : Characters(Text)) {
    if (std::find(removed.begin(), removed.end(), c) == removed.end()) kept += c;
  }
  return kept;
}

// The text is hashed as UTF-16LE, so MD5Hex(T) differs from MD5HexOfBytes(T) for the same UTF-8
// text T.
std::string MD5Hex(const std::string& Text) { return MD5HexOfBytes(Utf8ToUtf16LEBytes(Text)); }

std::string MD5HexOfBytes(const std::string& Bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(Bytes.data(), Bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw Exception("MD5 digest failed");
  }
  return ToHexUpper(digest, length);
}
