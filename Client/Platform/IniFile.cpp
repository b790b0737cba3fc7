/*
 * Keeps an INI file in memory as sections in file order, each holding its entries in order, plus
 * name-to-position maps keyed by FoldCase for the sections and for each section's keys.
 * LoadFromFile and SetText clear the contents and feed every line to ParseLine. Reads go through
 * the maps; writes change the vectors and add index entries; EraseSection and DeleteKey rebuild
 * the maps because erasing shifts positions. Nothing reaches disk until UpdateFile writes
 * GetText's rendering, and comment lines are not kept.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "KsTextFile.h"

namespace {

constexpr const char* Blanks = " \t";

// Strips only spaces and tabs; a line of blanks becomes empty and is then skipped as a comment.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(Blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

// Only ';' starts a comment here.
bool IsComment(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == ';'; }

// The shortest header is "[]", which names a section with an empty name.
bool IsSectionHeader(const std::string& trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Splits at the first '=', so the value may contain more: "a = b=c" gives name "a" and value
// "b=c"; a line without '=' is ignored by ParseLine.
bool SplitNameValue(const std::string& line, std::string& name, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  name = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

TMemIniFile::TMemIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  // A missing file, a directory or an empty name leaves the contents empty; the name is still used
  // by UpdateFile.
  if (!FFileName.empty() && FileExists(FFileName)) LoadFromFile(FFileName);
}

void TMemIniFile::LoadFromFile(const std::string& fileName) {
  // Lines are read before anything is cleared, so a read that throws leaves the previous contents
  // in place.
  std::vector<std::string> lines = ReadTextFileLines(fileName);
  FFileName = fileName;
  Clear();
  TSection* current = nullptr;
  for (const std::string& line : lines) ParseLine(line, current);
}

void TMemIniFile::SetText(const std::string& text) {
  // Drops a leading UTF-8 byte-order mark; the file name is not changed.
  std::string body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  Clear();
  TSection* current = nullptr;
  for (const std::string& line : SplitTextLines(body)) ParseLine(line, current);
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex.clear();
  FLinesOutside.clear();
}

// A repeated section header continues the first section of that name, and
// within a section the first occurrence of a key wins, as Windows reads them.
void TMemIniFile::ParseLine(const std::string& line, TSection*& current) {
  std::string trimmed = Trim(line);
  if (IsComment(trimmed)) return;
  if (IsSectionHeader(trimmed)) {
    std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
    // current points into FSections and stays valid because the vector grows only on header lines,
    // and each of those reassigns current.
    current = FindSection(name);
    if (!current) current = &AddSection(name);
    return;
  }
  std::string key, value;
  if (!SplitNameValue(trimmed, key, value)) return;
  if (!current) {
    // Lines before the first header are kept, rewritten as key=value with duplicates included, and
    // GetText writes them first.
    FLinesOutside.push_back(key + "=" + value);
    return;
  }
  if (!FindEntry(*current, key)) AddEntry(*current, key, value);
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& section) {
  auto it = FSectionIndex.find(FoldCase(section));
  return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TMemIniFile::TSection& TMemIniFile::AddSection(const std::string& name) {
  // The maps store positions, not pointers, so vector growth does not invalidate them; callers add
  // a section only after FindSection missed.
  FSectionIndex.emplace(FoldCase(name), FSections.size());
  return FSections.emplace_back(TSection{name, {}, {}});
}

TMemIniFile::TEntry* TMemIniFile::FindEntry(TSection& section, const std::string& key) {
  auto it = section.index.find(FoldCase(key));
  return it == section.index.end() ? nullptr : &section.entries[it->second];
}

void TMemIniFile::AddEntry(TSection& section, const std::string& key, const std::string& value) {
  section.index.emplace(FoldCase(key), section.entries.size());
  section.entries.push_back({key, value});
}

void TMemIniFile::ReindexEntries(TSection& section) {
  section.index.clear();
  for (size_t i = 0; i < section.entries.size(); ++i) section.index.emplace(FoldCase(section.entries[i].key), i);
}

void TMemIniFile::ReindexSections() {
  FSectionIndex.clear();
  for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.emplace(FoldCase(FSections[i].name), i);
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& section) const {
  // The const lookups reuse the non-const ones, and nothing is modified through the cast.
  return const_cast<TMemIniFile*>(this)->FindSection(section);
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const std::string& section, const std::string& key) const {
  TSection* s = const_cast<TMemIniFile*>(this)->FindSection(section);
  return s ? FindEntry(*s, key) : nullptr;
}

bool TMemIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindEntry(section, key) != nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const TEntry* e = FindEntry(section, key);
  return e ? e->value : defaultValue;
}

int TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
  std::string text = ReadString(section, key, {});
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a decimal int, so "12x", "" and values out of int range all give the
  // default.
  return (ec == std::errc() && end == text.data() + text.size() && !text.empty()) ? value : defaultValue;
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  std::string text = ReadString(section, key, {});
  if (SameText(text, "TRUE")) return true;
  if (SameText(text, "FALSE")) return false;
  // TRUE and FALSE match in any case; otherwise any nonzero integer is true, and "yes" or a
  // missing key gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TSection& s : FSections) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TSection* s = FindSection(section))
    for (const TEntry& e : s->entries) keys.push_back(e.key);
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(const std::string& section) const {
  std::vector<std::string> lines;
  if (const TSection* s = FindSection(section))
    for (const TEntry& e : s->entries) lines.push_back(e.key + "=" + e.value);
  return lines;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  TSection* s = FindSection(section);
  if (!s) s = &AddSection(section);
  // An existing key keeps its original spelling and position and only its value changes; new
  // sections and keys go to the end.
  if (TEntry* e = FindEntry(*s, key)) e->value = value;
  else AddEntry(*s, key, value);
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  // Stored as 1 or 0, which ReadBool reads back through ReadInteger.
  WriteString(section, key, value ? "1" : "0");
}

void TMemIniFile::EraseSection(const std::string& section) {
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.name, section); });
  // Erasing shifts later sections, so every position in the map is rebuilt.
  ReindexSections();
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (TSection* s = FindSection(section)) {
    std::erase_if(s->entries, [&](const TEntry& e) { return SameText(e.key, key); });
    ReindexEntries(*s);
  }
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (const std::string& line : FLinesOutside) text += line + "\r\n";
  for (const TSection& s : FSections) {
    // A blank line separates sections, and separates the outside lines from the first section;
    // every line ends with CR LF.
    if (!text.empty()) text += "\r\n";
    text += "[" + s.name + "]\r\n";
    for (const TEntry& e : s.entries) text += e.key + "=" + e.value + "\r\n";
  }
  return text;
}

void TMemIniFile::UpdateFile() const {
  std::ofstream out(FFileName, std::ios::binary | std::ios::trunc);
  // The old contents are discarded when the file opens, before any new text is written.
  if (!out) throw EFCreateError("Cannot create file \"" + FFileName + "\". " + std::strerror(errno));
  out << GetText();
  out.close();
  // Checking the stream state after close also catches errors from writing out the buffered text.
  if (!out) throw EFCreateError("Cannot write file \"" + FFileName + "\". " + std::strerror(errno));
}
