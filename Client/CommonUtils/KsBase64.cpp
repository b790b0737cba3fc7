#include "KsBase64.h"

#include <openssl/evp.h>

#include <cctype>

namespace {

std::string WithoutWhitespace(const std::string& Text) {
  std::string compact;
  compact.reserve(Text.size());
  for (char c : Text)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  return compact;
}

size_t PaddingLength(const std::string& Compact) {
  size_t padding = 0;
  for (auto it = Compact.rbegin(); it != Compact.rend() && *it == '=' && padding < 2; ++it) ++padding;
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
  const std::string compact = WithoutWhitespace(Text);
  if (compact.size() % 4 != 0) throw EConvertError("Неверные данные в кодировке Base64");
  std::string bytes(compact.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
  if (length < 0) throw EConvertError("Неверные данные в кодировке Base64");
  bytes.resize(static_cast<size_t>(length) - PaddingLength(compact));
  return bytes;
}
