#include "KsBase64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace {

// The blanks of the "C" locale, tested without a call per character.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string WithoutWhitespace(const std::string& Text) {
  std::string compact;
  compact.reserve(Text.size());
  for (char c : Text)
    if (!IsBlank(c)) compact += c;
  return compact;
}

// The number of "=" that close the text, or npos when "=" stands anywhere
// else or more than twice: the decoder would turn such a text into bytes.
size_t PaddingLength(const std::string& Compact) {
  const size_t first = Compact.find('=');
  if (first == std::string::npos) return 0;
  const size_t padding = Compact.size() - first;
  if (padding > 2 || Compact.find_first_not_of('=', first) != std::string::npos) return std::string::npos;
  return padding;
}

}  // namespace

std::string Base64Encode(const std::string& Bytes) {
  std::string text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(Bytes.data()),
                                     static_cast<int>(Bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string Base64Decode(const std::string& Text) {
  // Most texts come without line breaks: no copy is made of those.
  const bool blanks = std::any_of(Text.begin(), Text.end(), IsBlank);
  const std::string stripped = blanks ? WithoutWhitespace(Text) : std::string();
  const std::string& compact = blanks ? stripped : Text;
  const size_t padding = PaddingLength(compact);
  if (compact.size() % 4 != 0 || padding == std::string::npos) {
    throw EConvertError("Неверные данные в кодировке Base64");
  }
  std::string bytes(compact.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
  if (length < 0) throw EConvertError("Неверные данные в кодировке Base64");
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}
