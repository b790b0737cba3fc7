#pragma once
// Reads named sections of an ELF file without loading it: version notes and
// embedded type libraries travel in sections of the programs and libraries
// that declare them. Only 64-bit little-endian files are understood; every
// offset is checked against the file size before it is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KsExceptions.h"

// The file is not an ELF file we can read (wrong magic, 32-bit, truncated...).
KS_DECLARE_EXCEPTION(EElfFormatError, Exception);

class KS_EXPORT TElfSections {
public:
  // Reads the section table. A missing or unreadable file raises EFOpenError;
  // a file that is not a readable ELF64 file raises EElfFormatError.
  explicit TElfSections(const std::string& fileName);

  bool Has(std::string_view name) const;
  // The section's bytes; nullopt when there is no such section. A section
  // whose bytes lie outside the file raises EElfFormatError.
  std::optional<std::string> Read(std::string_view name) const;
  const std::string& FileName() const { return FFileName; }

private:
  struct TSection {
    std::string Name;
    uint32_t Type = 0;
    uint64_t Offset = 0;
    uint64_t Size = 0;
  };
  const TSection* Find(std::string_view name) const;

  std::string FFileName;
  uint64_t FFileSize = 0;
  std::vector<TSection> FSections;
};

// A minimal ELF64 file image holding one allocated section (and the name
// table): files that carry only a version note or a type library.
KS_EXPORT std::string BuildMinimalElf(const std::string& sectionName, uint32_t sectionType,
                                      std::string_view content);

// One entry of an ELF note section.
struct TElfNote {
  std::string Owner;  // the note's name, without its terminating zero
  uint32_t Type = 0;
  std::string Descriptor;
};

// Splits a note section into its entries; a malformed entry ends the list.
KS_EXPORT std::vector<TElfNote> ParseElfNotes(std::string_view section);
// One note entry as it is stored: header, owner and descriptor, each padded to 4 bytes.
KS_EXPORT std::string EncodeElfNote(const TElfNote& note);
