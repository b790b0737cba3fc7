#pragma once
// INI-style settings files with the Windows rules: section and key names are
// matched without regard to case; values are taken raw ("hostA:2001;hostB:2002"
// stays whole: no quotes or escapes are removed, ";" and "," are ordinary);
// a line whose first non-blank character is ";" is a comment; blanks around
// names and values are trimmed. Lines before the first section belong to no
// section; a file without any section header can be read as plain
// key=value lines (HasSections, LinesOutsideSections).
#include <string>
#include <unordered_map>
#include <vector>

#include "KsExceptions.h"
#include "KsText.h"

class KS_EXPORT TMemIniFile {
public:
  // Loads the file when it exists; a missing file gives an empty object
  // (use LoadFromFile to get the cannot-open error instead).
  explicit TMemIniFile(std::string fileName = {});

  // Replaces the content with the file's; raises EFOpenError when it cannot be opened.
  void LoadFromFile(const std::string& fileName);
  // Replaces the content with the given text (the file name stays).
  void SetText(const std::string& text);
  const std::string& FileName() const { return FFileName; }

  bool HasSections() const { return !FSections.empty(); }
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal integer; default when absent or not a number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // "1"/"0" as written by WriteBool, also "TRUE"/"FALSE" without regard to case.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Section names in file order; key names of one section; its "key=value" lines.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;
  std::vector<std::string> ReadSectionValues(const std::string& section) const;
  // The "key=value" lines (not comments, not blank) before the first section.
  const std::vector<std::string>& LinesOutsideSections() const { return FLinesOutside; }

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // The content as INI text (CR LF line ends); comments are not kept.
  std::string GetText() const;
  // Writes the content to FileName (UTF-8); EFCreateError when that fails.
  void UpdateFile() const;

private:
  struct TEntry {
    std::string key;
    std::string value;
  };
  // Entries in file order, with an index by case-folded key so that reading
  // a large file stays linear.
  struct TSection {
    std::string name;
    std::vector<TEntry> entries;
    std::unordered_map<std::string, size_t> index;
  };
  TSection* FindSection(const std::string& section);
  const TSection* FindSection(const std::string& section) const;
  const TEntry* FindEntry(const std::string& section, const std::string& key) const;
  TSection& AddSection(const std::string& name);
  static TEntry* FindEntry(TSection& section, const std::string& key);
  static void AddEntry(TSection& section, const std::string& key, const std::string& value);
  static void ReindexEntries(TSection& section);
  void ReindexSections();
  void Clear();
  void ParseLine(const std::string& line, TSection*& current);

  std::string FFileName;
  std::vector<TSection> FSections;
  std::unordered_map<std::string, size_t> FSectionIndex;  // case-folded name -> position
  std::vector<std::string> FLinesOutside;
};

// Splits "key=value" at the first "=" (blanks around both trimmed); false
// when the line has no "=".
KS_EXPORT bool SplitNameValue(const std::string& line, std::string& name, std::string& value);
