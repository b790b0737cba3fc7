/*
 * Trimming, integer and float parsing, a small placeholder formatter, replacement and splitting.
 * Every integer function goes through TryParseInteger. It reads an optional sign and base prefix,
 * then hands the digits to ReadMagnitude with an upper bound taken from the target type. The
 * throwing and defaulting forms only wrap the Try forms. SplitCommaText and SplitDelimitedText
 * share one scanner, which hands quoted entries to ReadQuotedEntry.
 */
#include "NStringUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The unsigned cast keeps UTF-8 bytes of 0x80 and above from counting as blanks, which a negative
// signed char would.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is at least any base used, so ReadMagnitude rejects a non-digit through its digit >= base
  // test; the letters a to f likewise fail in base 10.
  return 99;
}

// Reads the magnitude in the given base; false on an empty run, a stray
// character or an overflow past `limit`.
bool ReadMagnitude(const std::string& s, size_t pos, int base, uint64_t limit, uint64_t& value) {
  // An empty run fails, so "-", "$" and "0x" alone are not numbers.
  if (pos >= s.size()) return false;
  value = 0;
  for (; pos < s.size(); ++pos) {
    const int digit = DigitValue(s[pos]);
    if (digit >= base) return false;
    // value * base + digit stays within limit exactly when value <= (limit - digit) / base. For
    // int, "2147483647" passes (214748364 <= 214748364), while "2147483648" fails (214748364 >
    // 214748363).
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return true;
}

template <typename T>
bool TryParseInteger(const std::string& s, T& result) {
  // Only spaces are skipped, and only before the sign; a trailing space reaches ReadMagnitude and
  // fails there.
  size_t pos = 0;
  while (pos < s.size() && s[pos] == ' ') ++pos;
  bool negative = false;
  // The sign comes before the base prefix: "-$FF" is -255, while "$-1" fails.
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  int base = 10;
  if (pos < s.size() && s[pos] == '$') {
    base = 16;
    ++pos;
  } else if (s.compare(pos, 2, "0x") == 0 || s.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  }
  // A negative value may reach one past the maximum, so the type's minimum parses ("-2147483648"
  // for int). Hexadecimal gets the same bound, so "$FFFFFFFF" is refused for int rather than read
  // as -1.
  const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1
                                  : static_cast<uint64_t>(std::numeric_limits<T>::max());
  uint64_t magnitude = 0;
  if (!ReadMagnitude(s, pos, base, limit, magnitude)) return false;
  // The unsigned subtraction wraps and the conversion to T is modular (C++20), giving -magnitude
  // even for the minimum.
  result = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
  return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

[[noreturn]] void RaiseBadFormat(const std::string& fmt) {
  throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

// Reads a quoted comma-text entry starting at the opening quote.
std::string ReadQuotedEntry(const std::string& s, size_t& pos) {
  std::string entry;
  // pos starts at the opening quote. On return it is just past the closing quote, or at the end
  // when the quote is never closed; in that case the rest of the text is the entry.
  for (++pos; pos < s.size(); ++pos) {
    if (s[pos] != '"') {
      entry += s[pos];
    } else if (pos + 1 < s.size() && s[pos + 1] == '"') {
      // A doubled quote stands for one quote and does not end the entry.
      entry += '"';
      ++pos;
    } else {
      ++pos;
      break;
    }
  }
  return entry;
}

}  // namespace

std::string TrimLeft(const std::string& S) {
  size_t first = 0;
  while (first < S.size() && IsBlank(S[first])) ++first;
  return S.substr(first);
}

std::string TrimRight(const std::string& S) {
  size_t last = S.size();
  while (last > 0 && IsBlank(S[last - 1])) --last;
  return S.substr(0, last);
}

std::string Trim(const std::string& S) { return TrimLeft(TrimRight(S)); }

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

bool TryStrToInt(const std::string& S, int& Value) { return TryParseInteger(S, Value); }
bool TryStrToInt64(const std::string& S, int64_t& Value) { return TryParseInteger(S, Value); }

int StrToInt(const std::string& S) {
  int value = 0;
  if (!TryStrToInt(S, value)) RaiseNotInteger(S);
  return value;
}

int64_t StrToInt64(const std::string& S) {
  int64_t value = 0;
  if (!TryStrToInt64(S, value)) RaiseNotInteger(S);
  return value;
}

// Any failure, overflow included, gives Default.
int StrToIntDef(const std::string& S, int Default) {
  int value = 0;
  return TryStrToInt(S, value) ? value : Default;
}

bool TryStrToFloat(const std::string& S, double& Value) {
  const std::string text = Trim(S);
  // from_chars ignores the locale (the wire always uses ".") but not a "+".
  const size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
  // After a skipped "+", from_chars would still accept a "-", so "+-5" is refused here.
  if (start < text.size() && text[start] == '-' && start == 1) return false;
  double parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data() + start, end, parsed, std::chars_format::general);
  // Refused: nothing after the sign, an error such as out of range, characters left over ("1.5x"),
  // and the infinity and NaN texts that from_chars accepts.
  if (text.size() == start || ec != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
  Value = parsed;
  return true;
}

double StrToFloat(const std::string& S) {
  double value = 0;
  // The message shows S as given, before trimming.
  if (!TryStrToFloat(S, value)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return value;
}

// Each %s or %d takes the next argument as it is, with no check that %d gets a number; extra
// arguments are ignored. Example: Format("%s=%d%%", {"a", "5"}) gives "a=5%".
std::string Format(const std::string& Fmt, std::initializer_list<std::string> Args) {
  std::string out;
  auto next = Args.begin();
  for (size_t i = 0; i < Fmt.size(); ++i) {
    if (Fmt[i] != '%') {
      out += Fmt[i];
      continue;
    }
    // A "%" at the very end reads as directive '\0' and raises.
    const char directive = i + 1 < Fmt.size() ? Fmt[i + 1] : '\0';
    ++i;
    if (directive == '%') {
      out += '%';
    } else if ((directive == 's' || directive == 'd') && next != Args.end()) {
      out += *next++;
    } else {
      RaiseBadFormat(Fmt);
    }
  }
  return out;
}

std::string StringReplace(const std::string& S, const std::string& From, const std::string& To) {
  if (From.empty()) return S;
  std::string out;
  size_t start = 0;
  // The search resumes after the inserted text, so matches do not overlap and To is never
  // rescanned: "aaa" with From "aa" and To "b" gives "ba".
  for (size_t hit = S.find(From); hit != std::string::npos; hit = S.find(From, start)) {
    out.append(S, start, hit - start).append(To);
    start = hit + From.size();
  }
  return out.append(S, start, std::string::npos);
}

std::vector<std::string> SplitString(const std::string& S, const std::string& Delimiters) {
  // Starting with one empty piece means an empty S gives one empty piece and n delimiters give n +
  // 1 pieces: "a,,b" split at "," gives "a", "", "b".
  std::vector<std::string> pieces(1);
  for (char c : S) {
    if (Delimiters.find(c) != std::string::npos) pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

std::vector<std::string> SplitDelimitedText(const std::string& S, char Delimiter) {
  // Blanks always separate, so an unquoted entry cannot hold a space; only quotes can.
  auto isSeparator = [Delimiter](char c) { return c == Delimiter || IsBlank(c); };
  std::vector<std::string> entries;
  size_t pos = 0;
  while (pos < S.size()) {
    if (isSeparator(S[pos])) {
      ++pos;
      continue;
    }
    std::string entry;
    if (S[pos] == '"') {
      // Text right after the closing quote starts a new entry, so a quoted a followed directly by
      // b gives the entries a and b.
      entry = ReadQuotedEntry(S, pos);
    } else {
      while (pos < S.size() && !isSeparator(S[pos])) entry += S[pos++];
    }
    // A quoted empty entry is dropped like any other empty entry.
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> SplitCommaText(const std::string& S) { return SplitDelimitedText(S, ','); }

bool StartsStr(const std::string& Prefix, const std::string& S) {
  // An empty Prefix matches any S.
  return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

bool EndsStr(const std::string& Suffix, const std::string& S) {
  return S.size() >= Suffix.size() && S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}
