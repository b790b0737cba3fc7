/*
 * Tests the version note stored in ELF files at three levels: the descriptor that
 * EncodeVersionDescriptor writes and DecodeVersionDescriptor reads back, queries against it by
 * path, and the ELF note and section readers that find it in a file. ElfImage builds a small valid
 * ELF image with one note section and lets a case damage its header or its section-name entry, so
 * each reader check is driven by one changed field. Damaged files must raise EElfFormatError from
 * TElfSections and give an empty result from ReadVersionResource.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <functional>

#include "ElfSections.h"
#include "TempDir.h"
#include "VersionNote.h"

namespace {

// Holds both versions, a flag, a Cyrillic value and an empty one, so round trips cover non-ASCII
// text and empty values.
TVersionNote SampleNote() {
  TVersionNote note;
  note.FileVersion = {1, 2, 3, 4};
  note.ProductVersion = {5, 6, 7, 8};
  note.Flags = 0x20;
  note.Strings = {{"ProductName", "Келда"}, {"Comments", ""}};
  return note;
}

// A valid minimal ELF image, then with its header and name-table entry changed.
std::string ElfImage(const std::function<void(Elf64_Ehdr&, Elf64_Shdr&)>& change = {}) {
  std::string image = BuildMinimalElf(".note.test", SHT_NOTE, "abcd");
  Elf64_Ehdr header;
  Elf64_Shdr names;
  std::memcpy(&header, image.data(), sizeof(header));
  // The entry position is taken from the unchanged header, so the write-back below lands on the
  // real entry even when a case moves e_shoff or e_shstrndx.
  const size_t namesAt = header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr);
  std::memcpy(&names, image.data() + namesAt, sizeof(names));
  if (change) change(header, names);
  std::memcpy(image.data(), &header, sizeof(header));
  std::memcpy(image.data() + namesAt, &names, sizeof(names));
  return image;
}

}  // namespace

TEST(VersionNote, DescriptorRoundTripsAndDamageIsDetected) {
  std::string descriptor = EncodeVersionDescriptor(SampleNote());
  auto decoded = DecodeVersionDescriptor(descriptor);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->FileVersion, SampleNote().FileVersion);
  EXPECT_EQ(decoded->ProductVersion, SampleNote().ProductVersion);
  EXPECT_EQ(decoded->Flags, 0x20u);
  EXPECT_EQ(decoded->Strings, SampleNote().Strings);

  // 20 bytes is shorter than the fixed part, and dropping the last byte cuts the string table.
  EXPECT_FALSE(DecodeVersionDescriptor(descriptor.substr(0, 20)));              // header cut
  EXPECT_FALSE(DecodeVersionDescriptor(descriptor.substr(0, descriptor.size() - 1)));  // table cut
  std::string otherFormat = descriptor;
  // The first byte is the format number; any other value is refused.
  otherFormat[0] = 2;
  EXPECT_FALSE(DecodeVersionDescriptor(otherFormat));
}

TEST(VersionNote, QueriesTranslationStringsAndFixedBlock) {
  std::string d = EncodeVersionDescriptor(SampleNote());
  // The translation comes back as raw bytes; the string-table key must match it, its hex digits
  // may be in either case, and the value name is matched without case.
  EXPECT_EQ(QueryVersionValue(d, "\\VarFileInfo\\Translation"), std::string("\x19\x04\xE9\xFD", 4));
  EXPECT_EQ(QueryVersionValue(d, "\\StringFileInfo\\0419FDE9\\productname"), "Келда");
  EXPECT_EQ(QueryVersionValue(d, "\\StringFileInfo\\0419fde9\\Comments"), "");
  EXPECT_FALSE(QueryVersionValue(d, "\\StringFileInfo\\040904b0\\ProductName"));
  EXPECT_FALSE(QueryVersionValue(d, "\\StringFileInfo\\0419fde9\\Missing"));
  EXPECT_FALSE(QueryVersionValue(d, "\\Other"));
  // The fixed block packs each pair of numbers into a 32-bit half: 1 and 2 become 0x00010002, and
  // 3 and 4 become 0x00030004.
  auto fixed = QueryFixedVersion(d);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->FileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->FileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->ProductVersionLS, 0x00070008u);
  EXPECT_FALSE(QueryFixedVersion(""));
}

TEST(VersionNote, ParsesVersionNumbers) {
  EXPECT_EQ(ParseVersionNumbers("2.6"), (TVersionNumbers{2, 6, 0, 0}));
  EXPECT_EQ(ParseVersionNumbers("1.2.3.65535"), (TVersionNumbers{1, 2, 3, 65535}));
  // Each number must fit in 16 bits, so 65535 passes and 65536 fails; there are at most four
  // numbers, none empty, with no sign, letter or other separator.
  for (const char* bad : {"", "1.", ".1", "1.2.3.4.5", "1.65536", "1.-2", "1,2", "v1"})
    EXPECT_FALSE(ParseVersionNumbers(bad)) << bad;
}

TEST(ElfSections, NotesSplitAndEncodeWithPadding) {
  // The owner "Ab" and the descriptor "xyz" are padded to four-byte bounds, so the joined section
  // stays a multiple of 4.
  std::string section = EncodeElfNote({"Ab", 7, "xyz"}) + EncodeElfNote({"KsVerInfo", 1, ""});
  EXPECT_EQ(section.size() % 4, 0u);
  auto notes = ParseElfNotes(section);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].Owner, "Ab");
  EXPECT_EQ(notes[0].Type, 7u);
  EXPECT_EQ(notes[0].Descriptor, "xyz");
  EXPECT_EQ(notes[1].Owner, "KsVerInfo");
  // A note claiming more bytes than the section holds ends the list.
  std::string damaged = section;
  // Byte 4 is the low byte of the first note's descriptor size, which becomes 127, more than the
  // section holds.
  damaged[4] = '\x7F';
  EXPECT_TRUE(ParseElfNotes(damaged).empty());
}

TEST(ElfSections, DamagedFilesAreRefusedWithoutReadingPastTheEnd) {
  kstest::TempDir dir;
  TElfSections good(dir.WriteFile("good", ElfImage()).string());
  ASSERT_EQ(good.Read(".note.test"), "abcd");

  using H = Elf64_Ehdr&;
  using S = Elf64_Shdr&;
  struct TCase {
    const char* Name;
    std::string Content;
  } cases[] = {
      {"empty", ""},
      {"text", "MZ this is not ELF at all, but long enough to hold a header........................"},
      {"cut header", ElfImage().substr(0, 30)},
      {"32-bit", ElfImage([](H h, S) { h.e_ident[EI_CLASS] = ELFCLASS32; })},
      {"big-endian", ElfImage([](H h, S) { h.e_ident[EI_DATA] = ELFDATA2MSB; })},
      {"table past end", ElfImage([](H h, S) { h.e_shoff = 1u << 30; })},
      {"table overflows", ElfImage([](H h, S) { h.e_shoff = ~uint64_t{0} - 8; })},
      {"bad entry size", ElfImage([](H h, S) { h.e_shentsize = 40; })},
      {"no name table", ElfImage([](H h, S) { h.e_shstrndx = 5; })},
      {"names past end", ElfImage([](H, S names) { names.sh_offset = 1u << 20; })},
      {"names too long", ElfImage([](H, S names) { names.sh_size = ~uint64_t{0}; })},
  };
  for (const TCase& c : cases) {
    std::string file = dir.WriteFile(c.Name, c.Content).string();
    // The braces build a temporary inside EXPECT_THROW.
    EXPECT_THROW(TElfSections{file}, EElfFormatError) << c.Name;
    EXPECT_EQ(ReadVersionResource(file), "") << c.Name;
  }
  try {
    // Reuses the 32-bit image to check that the message names the cause.
    TElfSections{dir.WriteFile("32", cases[3].Content).string()};
  } catch (const EElfFormatError& e) {
    EXPECT_NE(e.Message().find("32-разрядные"), std::string::npos) << e.Message();
  }
  // A missing file fails to open rather than failing as a format error; ReadVersionResource still
  // gives an empty result for it and for a folder.
  EXPECT_THROW(TElfSections{(dir.Path() / "missing").string()}, EFOpenError);
  EXPECT_EQ(ReadVersionResource((dir.Path() / "missing").string()), "");
  EXPECT_EQ(ReadVersionResource(dir.Path().string()), "");  // a folder
}
