#pragma once
// Text helpers for UTF-8 std::string: case handling "without regard to case"
// (Unicode-aware, with an ASCII fast path) and UTF-16LE conversion where the
// protocol specifies bytes.
#include <string>
#include <string_view>

#include "KsExceptions.h"

// Upper and lower case of every character (Cyrillic included).
KS_EXPORT std::string UpperCase(std::string_view text);
KS_EXPORT std::string LowerCase(std::string_view text);
// The case-folded form: equal for texts that differ only in case. Use it as
// the key of a case-insensitive map or index.
KS_EXPORT std::string FoldCase(std::string_view text);

// Equality and ordering without regard to case. CompareText returns <0, 0 or
// >0; the order is that of the case-folded code points.
KS_EXPORT bool SameText(std::string_view a, std::string_view b);
KS_EXPORT int CompareText(std::string_view a, std::string_view b);

// Comparator for std::map / std::set / std::sort keyed without regard to case.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
KS_EXPORT bool IsValidUtf8(std::string_view text);

// UTF-8 <-> UTF-16. Invalid UTF-8 raises EConvertError; an unpaired
// surrogate in UTF-16 raises EConvertError too.
KS_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
KS_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
// Bytes whose byte-order mark names their encoding, as UTF-8: a UTF-8 mark is
// dropped, UTF-16 after its mark (either byte order) is converted (an odd last
// byte is dropped); bytes without a mark are returned as they are.
KS_EXPORT std::string TextFromMarkedBytes(const std::string& bytes);
// The UTF-16LE bytes of a UTF-8 text (two bytes per code unit, low byte first).
KS_EXPORT std::string Utf8ToUtf16LEBytes(std::string_view text);
// The UTF-8 text of UTF-16LE bytes; an odd byte count raises EConvertError.
KS_EXPORT std::string Utf16LEBytesToUtf8(std::string_view bytes);
