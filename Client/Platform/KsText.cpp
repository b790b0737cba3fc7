/*
 * Case mapping, case-insensitive comparison and UTF-8/UTF-16 conversion for text held as UTF-8 in
 * std::string. Pure ASCII takes a byte-wise path; other text goes through QString only when
 * IsValidUtf8 accepts it, so invalid input keeps its bytes and only ASCII letters change.
 * Conversions validate first and raise EConvertError on bad UTF-8 or unpaired surrogates;
 * TextFromMarkedBytes picks a decoding from a leading byte order mark.
 */
#include "KsText.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <typename CharMap>
std::string MapAscii(std::string_view text, CharMap map) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), map);
  return result;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }

// Texts that are not valid UTF-8 keep their bytes: only ASCII letters change,
// so a damaged name still compares stably instead of turning into U+FFFD.
bool NeedsUnicode(std::string_view text) { return !IsAscii(text) && IsValidUtf8(text); }

int Sign(int value) { return (value > 0) - (value < 0); }

// Length of the sequence a lead byte starts, 0 when it cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and up could only start code points
  // past U+10FFFF; those bytes, like the continuation bytes 0x80 to 0xBF, return 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte rules out overlongs, surrogates and
// code points above U+10FFFF.
bool SecondByteAllowed(unsigned char lead, unsigned char second) {
  // E0 80 80 would spell U+0000 in three bytes, hence A0 as the floor after E0; ED followed by A0
  // or higher would give surrogates.
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return second >= 0x80 && second <= 0xBF;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool HasUnpairedSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one right after it; ++i then skips that low unit so it is not
      // taken for a lone one.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  if (!NeedsUnicode(text)) return MapAscii(text, AsciiUpper);
  return ToStd(ToQString(text).toUpper());
}

std::string LowerCase(std::string_view text) {
  if (!NeedsUnicode(text)) return MapAscii(text, AsciiLower);
  return ToStd(ToQString(text).toLower());
}

std::string FoldCase(std::string_view text) {
  if (!NeedsUnicode(text)) return MapAscii(text, AsciiLower);
  return ToStd(ToQString(text).toCaseFolded());
}

bool SameText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
  }
  return FoldCase(a) == FoldCase(b);
}

int CompareText(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      // Lowering comes before the subtraction, so "_" (0x5F) sorts before both "a" and "A".
      int d = static_cast<unsigned char>(AsciiLower(a[i])) - static_cast<unsigned char>(AsciiLower(b[i]));
      if (d != 0) return Sign(d);
    }
    // With equal prefixes the shorter text comes first: "Ab" against "ab_" gives -1.
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
  }
  // Byte order of UTF-8 is code-point order.
  return Sign(FoldCase(a).compare(FoldCase(b)));
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  for (size_t i = 0; i < size;) {
    // Runs of ASCII (whole answers of Base64) are checked eight bytes at a time.
    uint64_t word = 0;
    // memcpy loads eight bytes without needing alignment, and the mask tests the top bit of each;
    // a set bit falls through to the sequence check at i, and the last few bytes are checked one
    // sequence at a time.
    if (i + sizeof word <= size && (std::memcpy(&word, p + i, sizeof word), (word & 0x8080808080808080ull) == 0)) {
      i += sizeof word;
      continue;
    }
    int length = SequenceLength(p[i]);
    if (length == 0 || i + length > size) return false;
    // Only the second byte has a lead-specific range; the third and fourth need only be
    // continuation bytes.
    if (length > 1 && !SecondByteAllowed(p[i], p[i + 1])) return false;
    for (int k = 2; k < length; ++k)
      if (!IsContinuation(p[i + k])) return false;
    i += length;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  if (!IsValidUtf8(text)) throw EConvertError("Invalid UTF-8 text");
  QString converted = ToQString(text);
  // utf16() exposes QString's UTF-16 code units, and size() counts units, so a character outside
  // the BMP gives two.
  return std::u16string(reinterpret_cast<const char16_t*>(converted.utf16()), converted.size());
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (HasUnpairedSurrogate(text)) throw EConvertError("Invalid UTF-16 text: unpaired surrogate");
  return ToStd(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
}

std::string Utf8ToUtf16LEBytes(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    // Low byte first: U+00E9 becomes E9 00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string Utf16LEBytesToUtf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) throw EConvertError("Invalid UTF-16LE text: odd number of bytes");
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    auto low = static_cast<unsigned char>(bytes[2 * i]);
    auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(low | (high << 8));
  }
  return Utf16ToUtf8(units);
}

namespace {

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The test i + 1 < size stops before a trailing odd byte, which is left out.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return Utf16ToUtf8(units);
}

}  // namespace

std::string TextFromMarkedBytes(const std::string& bytes) {
  const std::string_view view = bytes;
  // The mark is cut off and the rest is returned without validation.
  if (view.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  // FF FE marks little-endian UTF-16 and FE FF big-endian; the mark is dropped before decoding.
  if (view.starts_with("\xFF\xFE")) return Utf16BytesToUtf8(view.substr(2), false);
  if (view.starts_with("\xFE\xFF")) return Utf16BytesToUtf8(view.substr(2), true);
  // Unmarked bytes come back unchanged.
  return bytes;
}
