/*
 * Packs version information into an ELF note descriptor and reads it back. The descriptor is a
 * fixed header of format, file and product version numbers, flags, language, code page and
 * string-table size, followed by a table of NUL-terminated name/value pairs. Numbers are written
 * and read in the host's byte order. The query functions decode the descriptor on each call and
 * answer Windows-style sub-block paths for the translation and for named strings, and give the
 * fixed version as packed 32-bit halves.
 */
#include "VersionNote.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "ElfSections.h"
#include "KsText.h"

namespace {

constexpr uint32_t kFormat = 1;
// format + two versions + flags + translation + strings size
constexpr size_t kHeaderSize = 4 + 8 + 8 + 4 + 4 + 4;

class TWriter {
public:
  // Appends the value's bytes as they lie in memory, which puts the output in the host's byte
  // order.
  void U16(uint16_t v) { FOut.append(reinterpret_cast<const char*>(&v), 2); }
  void U32(uint32_t v) { FOut.append(reinterpret_cast<const char*>(&v), 4); }
  void Bytes(std::string_view s) { FOut.append(s); }
  std::string& Out() { return FOut; }

private:
  std::string FOut;
};

class TReader {
public:
  explicit TReader(std::string_view in) : FIn(in) {}
  uint16_t U16() { return Take<uint16_t>(); }
  uint32_t U32() { return Take<uint32_t>(); }
  std::string_view Rest() const { return FIn.substr(FPos); }

private:
  template <class T>
  T Take() {
    T v;
    std::memcpy(&v, FIn.data() + FPos, sizeof(T));
    FPos += sizeof(T);
    return v;
  }
  std::string_view FIn;
  size_t FPos = 0;
};

std::string EncodeStrings(const TVersionNote& note) {
  std::string table;
  for (const auto& [name, value] : note.Strings) {
    if (name.empty()) continue;  // an empty name would end the table
    table.append(name).push_back('\0');
    table.append(value).push_back('\0');
  }
  return table;
}

// Name/value pairs of the table; stops at an empty name or an unterminated entry.
std::vector<std::pair<std::string, std::string>> DecodeStrings(std::string_view table) {
  std::vector<std::pair<std::string, std::string>> strings;
  while (!table.empty()) {
    size_t nameEnd = table.find('\0');
    if (nameEnd == 0 || nameEnd == std::string_view::npos) break;
    size_t valueEnd = table.find('\0', nameEnd + 1);
    if (valueEnd == std::string_view::npos) break;
    // For the table "A\0x\0B\0\0" the pairs are (A, x) and (B, empty), after which the remainder
    // is empty and the loop ends.
    strings.emplace_back(table.substr(0, nameEnd), table.substr(nameEnd + 1, valueEnd - nameEnd - 1));
    table.remove_prefix(valueEnd + 1);
  }
  return strings;
}

// Two numbers go into each 32-bit half, the first in the high word: {1, 2, 3, 4} gives High
// 0x00010002 and Low 0x00030004.
uint32_t High(const TVersionNumbers& v) { return uint32_t{v[0]} << 16 | v[1]; }
uint32_t Low(const TVersionNumbers& v) { return uint32_t{v[2]} << 16 | v[3]; }

std::string TranslationBlock(uint16_t language, uint16_t codePage) {
  char block[9];
  // Each 16-bit value prints as four lower-case hex digits, so the block holds eight plus the
  // terminator: language 0x12 and code page 3 give "00120003".
  std::snprintf(block, sizeof(block), "%.4x%.4x", language, codePage);
  return block;
}

std::optional<std::string> QueryString(const TVersionNote& note, std::string_view path) {
  size_t slash = path.find('\\');
  if (slash == std::string_view::npos) return std::nullopt;
  // Only the note's own translation block answers; any other block, or a path with no backslash
  // after it, yields nothing.
  if (!SameText(path.substr(0, slash), TranslationBlock(note.Language, note.CodePage))) return std::nullopt;
  std::string_view name = path.substr(slash + 1);
  for (const auto& [key, value] : note.Strings)
    if (SameText(key, name)) return value;
  return std::nullopt;
}

std::string TranslationBytes(const TVersionNote& note) {
  TWriter w;
  w.U16(note.Language);
  w.U16(note.CodePage);
  return w.Out();
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<TVersionNumbers> ParseVersionNumbers(std::string_view text) {
  TVersionNumbers numbers{};
  size_t index = 0;
  while (true) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on a missing or non-digit number, a value above 0xFFFF, or more numbers than
    // TVersionNumbers holds.
    if (ec != std::errc() || value > 0xFFFF || index == numbers.size()) return std::nullopt;
    numbers[index++] = static_cast<uint16_t>(value);
    text.remove_prefix(end - text.data());
    // Numbers not given stay zero, so "1.2" yields 1 and 2 followed by zeros; "1..2" and "1.2."
    // fail because the text after a dot must start with a digit.
    if (text.empty()) return numbers;
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
}

std::string EncodeVersionDescriptor(const TVersionNote& note) {
  std::string strings = EncodeStrings(note);
  TWriter w;
  w.U32(kFormat);
  for (uint16_t n : note.FileVersion) w.U16(n);
  for (uint16_t n : note.ProductVersion) w.U16(n);
  w.U32(note.Flags);
  w.U16(note.Language);
  w.U16(note.CodePage);
  w.U32(static_cast<uint32_t>(strings.size()));
  w.Bytes(strings);
  return w.Out();
}

std::optional<TVersionNote> DecodeVersionDescriptor(std::string_view descriptor) {
  // Checking for a whole header first lets each fixed-size read below go without its own length
  // check.
  if (descriptor.size() < kHeaderSize) return std::nullopt;
  TReader r(descriptor);
  if (r.U32() != kFormat) return std::nullopt;
  TVersionNote note;
  for (uint16_t& n : note.FileVersion) n = r.U16();
  for (uint16_t& n : note.ProductVersion) n = r.U16();
  note.Flags = r.U32();
  note.Language = r.U16();
  note.CodePage = r.U16();
  uint32_t size = r.U32();
  std::string_view rest = r.Rest();
  // A size claiming more bytes than remain rejects the whole descriptor, while bytes after the
  // table are ignored.
  if (size > rest.size()) return std::nullopt;
  note.Strings = DecodeStrings(rest.substr(0, size));
  return note;
}

std::string EncodeVersionNoteSection(const TVersionNote& note) {
  return EncodeElfNote({kVersionNoteOwner, kVersionNoteType, EncodeVersionDescriptor(note)});
}

std::string ReadVersionResource(const std::string& fileName) {
  try {
    auto section = TElfSections(fileName).Read(kVersionNoteSection);
    if (!section) return {};
    // The first note whose owner and type both match is returned; other notes in the section are
    // passed over.
    for (const TElfNote& note : ParseElfNotes(*section))
      if (note.Owner == kVersionNoteOwner && note.Type == kVersionNoteType) return note.Descriptor;
  } catch (const Exception&) {
    // Not ELF, damaged or unreadable: the file simply has no version information.
  }
  return {};
}

std::optional<std::string> QueryVersionValue(std::string_view descriptor, std::string_view subBlock) {
  auto note = DecodeVersionDescriptor(descriptor);
  if (!note) return std::nullopt;
  constexpr std::string_view kTranslation = "\\VarFileInfo\\Translation";
  constexpr std::string_view kStrings = "\\StringFileInfo\\";
  // The translation answer is four bytes: the language, then the code page.
  if (SameText(subBlock, kTranslation)) return TranslationBytes(*note);
  // The remainder after the prefix, such as "00120003\ProductName", goes to QueryString.
  if (StartsWithText(subBlock, kStrings)) return QueryString(*note, subBlock.substr(kStrings.size()));
  return std::nullopt;
}

std::optional<TVsFixedFileInfo> QueryFixedVersion(std::string_view descriptor) {
  auto note = DecodeVersionDescriptor(descriptor);
  if (!note) return std::nullopt;
  return TVsFixedFileInfo{High(note->FileVersion), Low(note->FileVersion), High(note->ProductVersion),
                          Low(note->ProductVersion), note->Flags};
}
