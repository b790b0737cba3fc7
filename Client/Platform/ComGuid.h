#pragma once
// Class, interface and library identifiers, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case).
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KsExceptions.h"

struct KS_EXPORT TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  // Parses the braced form; nullopt for anything else.
  static constexpr std::optional<TGUID> TryParse(std::string_view text);
  // Parses the braced form; EOleSysError (CO_E_CLASSSTRING) for anything else.
  static TGUID FromString(std::string_view text);
  // The braced form, upper-case hex.
  std::string ToString() const;
  bool IsNull() const { return *this == TGUID{}; }

  friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;
};

namespace ks_guid_detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Reads `digits` hex digits at `pos`; -1 when one of them is not hex.
constexpr int64_t HexAt(std::string_view text, size_t pos, size_t digits) {
  int64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexValue(text[pos + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}
}  // namespace ks_guid_detail

constexpr std::optional<TGUID> TGUID::TryParse(std::string_view text) {
  using ks_guid_detail::HexAt;
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return std::nullopt;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
  // Byte positions of D4: two in the fourth group, six in the fifth.
  constexpr size_t d4At[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  int64_t d1 = HexAt(text, 1, 8), d2 = HexAt(text, 10, 4), d3 = HexAt(text, 15, 4);
  if (d1 < 0 || d2 < 0 || d3 < 0) return std::nullopt;
  TGUID guid;
  guid.D1 = static_cast<uint32_t>(d1);
  guid.D2 = static_cast<uint16_t>(d2);
  guid.D3 = static_cast<uint16_t>(d3);
  for (size_t i = 0; i < 8; ++i) {
    int64_t b = HexAt(text, d4At[i], 2);
    if (b < 0) return std::nullopt;
    guid.D4[i] = static_cast<uint8_t>(b);
  }
  return guid;
}

// An identifier written in code: KS_GUID("{...}") fails to compile when malformed.
consteval TGUID KsGuid(std::string_view text) { return TGUID::TryParse(text).value(); }
#define KS_GUID(text) KsGuid(text)

template <>
struct std::hash<TGUID> {
  size_t operator()(const TGUID& g) const noexcept {
    uint64_t a = (uint64_t{g.D1} << 32) | (uint64_t{g.D2} << 16) | g.D3;
    uint64_t b = 0;
    for (uint8_t byte : g.D4) b = (b << 8) | byte;
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
