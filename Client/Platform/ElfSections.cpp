/*
 * Reads the section table of a 64-bit little-endian ELF file into a list of names, types, offsets
 * and sizes, then reads single sections on request. Every read goes through TBoundedFile, which
 * refuses ranges past the file's end and turns short reads into EElfFormatError. The constructor
 * checks the header, resolves the extended section-count forms, and copies the section headers and
 * the name table; Read reopens the file each time and checks that its size is unchanged. Note
 * entries are split and built here too, along with minimal ELF images that this reader can parse
 * back.
 */
#include "ElfSections.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Sections we read are small (notes, type libraries); a huge size means a damaged file.
constexpr uint64_t kMaxSectionSize = 64ull << 20;
// Caps the section table at 65536 entries, so reading the whole table stays within 4 MiB at 64
// bytes per entry.
constexpr uint64_t kMaxSectionCount = 1u << 16;

[[noreturn]] void Malformed(const std::string& fileName, const std::string& what) {
  throw EElfFormatError("Файл " + fileName + " не является файлом ELF: " + what);
}

// A read-only file that refuses every read outside its bounds.
class TBoundedFile {
public:
  explicit TBoundedFile(const std::string& fileName) : FName(fileName) {
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) throw EFOpenError(EOSError::FromErrno(errno, "Не удалось открыть файл " + fileName).Message());
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(FFd);
      throw EFOpenError("Не удалось открыть файл " + fileName);
    }
    FSize = static_cast<uint64_t>(st.st_size);
  }
  ~TBoundedFile() { ::close(FFd); }
  TBoundedFile(const TBoundedFile&) = delete;
  TBoundedFile& operator=(const TBoundedFile&) = delete;

  uint64_t Size() const { return FSize; }

  std::string ReadAt(uint64_t offset, uint64_t length) const {
    // Offset is checked first, then length is compared with the room left, so offset + length is
    // never computed and cannot wrap; size 100, offset 90, length 20 fails because 20 > 10.
    if (offset > FSize || length > FSize - offset) Malformed(FName, "данные за концом файла");
    std::string data(length, '\0');
    uint64_t done = 0;
    while (done < length) {
      ssize_t n = ::pread(FFd, data.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A zero read means the file ended early, for example because it shrank after fstat; only
      // EINTR is retried.
      if (n <= 0) Malformed(FName, "файл прочитан не полностью");
      done += static_cast<uint64_t>(n);
    }
    return data;
  }

  template <class T>
  T ReadStruct(uint64_t offset) const {
    T value;
    std::string bytes = ReadAt(offset, sizeof(T));
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
  }

private:
  std::string FName;
  int FFd = -1;
  uint64_t FSize = 0;
};

Elf64_Ehdr ReadHeader(const TBoundedFile& file, const std::string& fileName) {
  // EI_NIDENT is the 16-byte identification block, and the class and byte-order checks below read
  // inside it.
  if (file.Size() < EI_NIDENT) Malformed(fileName, "файл слишком короткий");
  std::string ident = file.ReadAt(0, EI_NIDENT);
  if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0) Malformed(fileName, "нет сигнатуры ELF");
  if (ident[EI_CLASS] == ELFCLASS32) Malformed(fileName, "32-разрядные файлы ELF не поддерживаются");
  if (ident[EI_CLASS] != ELFCLASS64) Malformed(fileName, "неизвестный класс файла");
  if (ident[EI_DATA] != ELFDATA2LSB) Malformed(fileName, "поддерживается только порядок байтов little-endian");
  auto header = file.ReadStruct<Elf64_Ehdr>(0);
  // Entries must be exactly Elf64_Shdr in size, because the constructor copies the table straight
  // into an Elf64_Shdr array.
  if (header.e_shoff != 0 && header.e_shentsize != sizeof(Elf64_Shdr))
    Malformed(fileName, "неверный размер заголовка секции");
  return header;
}

// The section count and the name-table index, following the extended forms
// that files with very many sections use (both kept in section 0).
std::pair<uint64_t, uint32_t> SectionCountAndNames(const TBoundedFile& file, const Elf64_Ehdr& header,
                                                   const std::string& fileName) {
  if (header.e_shoff == 0) return {0, 0};
  auto first = file.ReadStruct<Elf64_Shdr>(header.e_shoff);
  // A zero e_shnum means the real count is in section 0's sh_size, and SHN_XINDEX means the
  // name-table index is in its sh_link.
  uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
  uint32_t names = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
  if (count > kMaxSectionCount) Malformed(fileName, "слишком много секций");
  // When a table is present, a count of zero also fails here because no index is below zero, so
  // the constructor sees count 0 only when e_shoff is 0.
  if (names >= count) Malformed(fileName, "нет таблицы имён секций");
  return {count, names};
}

std::string NameAt(const std::string& table, uint32_t offset) {
  if (offset >= table.size()) return {};
  const char* start = table.data() + offset;
  // strnlen stops at the table's end, so a name without a terminating zero is cut there instead of
  // being read past it.
  return std::string(start, strnlen(start, table.size() - offset));
}

uint32_t ReadU32(std::string_view bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

}  // namespace

TElfSections::TElfSections(const std::string& fileName) : FFileName(fileName) {
  TBoundedFile file(fileName);
  FFileSize = file.Size();
  Elf64_Ehdr header = ReadHeader(file, fileName);
  auto [count, namesIndex] = SectionCountAndNames(file, header, fileName);
  if (count == 0) return;
  std::string table = file.ReadAt(header.e_shoff, count * sizeof(Elf64_Shdr));
  std::vector<Elf64_Shdr> headers(count);
  // table holds exactly count * sizeof(Elf64_Shdr) bytes, which fills headers completely.
  std::memcpy(headers.data(), table.data(), table.size());
  const Elf64_Shdr& namesHeader = headers[namesIndex];
  if (namesHeader.sh_size > kMaxSectionSize) Malformed(fileName, "таблица имён секций слишком велика");
  std::string names = file.ReadAt(namesHeader.sh_offset, namesHeader.sh_size);
  for (const Elf64_Shdr& h : headers)
    FSections.push_back({NameAt(names, h.sh_name), h.sh_type, h.sh_offset, h.sh_size});
}

const TElfSections::TSection* TElfSections::Find(std::string_view name) const {
  for (const TSection& s : FSections)
    if (s.Name == name) return &s;
  return nullptr;
}

bool TElfSections::Has(std::string_view name) const { return Find(name) != nullptr; }

std::optional<std::string> TElfSections::Read(std::string_view name) const {
  const TSection* section = Find(name);
  if (!section) return std::nullopt;
  // SHT_NOBITS sections take no bytes in the file, so their content is returned as empty without
  // checking the offset.
  if (section->Type == SHT_NOBITS) return std::string();
  if (section->Size > kMaxSectionSize) Malformed(FFileName, "секция " + section->Name + " слишком велика");
  TBoundedFile file(FFileName);
  // The file is opened afresh, and a size different from the one seen at construction means the
  // stored offsets may no longer match.
  if (file.Size() != FFileSize) Malformed(FFileName, "файл изменился во время чтения");
  return file.ReadAt(section->Offset, section->Size);
}

std::vector<TElfNote> ParseElfNotes(std::string_view section) {
  std::vector<TElfNote> notes;
  size_t pos = 0;
  // Each entry needs a 12-byte header of three 32-bit words; the check below bounds every advance,
  // so pos never passes section.size() and this subtraction cannot wrap.
  while (section.size() - pos >= 12) {
    uint32_t nameSize = ReadU32(section, pos);
    uint32_t descSize = ReadU32(section, pos + 4);
    uint32_t type = ReadU32(section, pos + 8);
    size_t nameStart = pos + 12;
    size_t left = section.size() - nameStart;
    // The check is split in two so no sum can wrap: with 8 bytes left, nameSize 4 and descSize 8
    // pass the first test (4 ≤ 8), fail the second (8 > 4), and parsing stops.
    if (Align4(nameSize) > left || Align4(descSize) > left - Align4(nameSize)) break;
    std::string_view owner = section.substr(nameStart, nameSize);
    // Only one trailing zero is dropped, matching the terminator EncodeElfNote writes.
    if (!owner.empty() && owner.back() == '\0') owner.remove_suffix(1);
    size_t descStart = nameStart + Align4(nameSize);
    notes.push_back({std::string(owner), type, std::string(section.substr(descStart, descSize))});
    pos = descStart + Align4(descSize);
  }
  return notes;
}

std::string EncodeElfNote(const TElfNote& note) {
  // namesz counts the terminating zero, so owner "Go" is stored as 3 bytes and padded to 4.
  std::string owner = note.Owner + '\0';
  auto appendU32 = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  std::string out;
  appendU32(out, static_cast<uint32_t>(owner.size()));
  appendU32(out, static_cast<uint32_t>(note.Descriptor.size()));
  appendU32(out, note.Type);
  out += owner;
  out.resize(Align4(out.size()), '\0');
  out += note.Descriptor;
  out.resize(Align4(out.size()), '\0');
  return out;
}

namespace {


#if defined(__x86_64__)
// e_machine follows the build's architecture; other targets write EM_NONE.
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
constexpr uint16_t kMachine = EM_NONE;
#endif

// A relocatable file with no program headers and three sections: null, content, and the name table
// at index 2.
Elf64_Ehdr MinimalHeader(uint64_t sectionTableOffset) {
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_REL;
  h.e_machine = kMachine;
  h.e_version = EV_CURRENT;
  h.e_shoff = sectionTableOffset;
  h.e_ehsize = sizeof(Elf64_Ehdr);
  h.e_shentsize = sizeof(Elf64_Shdr);
  h.e_shnum = 3;
  h.e_shstrndx = 2;
  return h;
}

Elf64_Shdr MinimalSection(uint32_t name, uint32_t type, uint64_t flags, uint64_t offset, uint64_t size, uint64_t align) {
  Elf64_Shdr s{};
  s.sh_name = name;
  s.sh_type = type;
  s.sh_flags = flags;
  s.sh_offset = offset;
  s.sh_size = size;
  s.sh_addralign = align;
  return s;
}

template <class T>
void Append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

}  // namespace

std::string BuildMinimalElf(const std::string& sectionName, uint32_t sectionType, std::string_view content) {
  // Layout: header, the section's bytes, the name table, the section table.
  const std::string names = std::string(1, '\0') + sectionName + '\0' + ".shstrtab" + '\0';
  const uint64_t contentAt = sizeof(Elf64_Ehdr);
  const uint64_t namesAt = contentAt + content.size();
  // The section table is aligned to 8: 20 bytes of content and a 15-byte name table give namesAt
  // 84 and tableAt 104.
  const uint64_t tableAt = (namesAt + names.size() + 7) & ~uint64_t{7};

  std::string image;
  Append(image, MinimalHeader(tableAt));
  image += content;
  image += names;
  image.resize(tableAt, '\0');
  // Index 0 must be the null section; the name offsets 1 and sectionName.size() + 2 point into the
  // table built above.
  Append(image, MinimalSection(0, SHT_NULL, 0, 0, 0, 0));
  Append(image, MinimalSection(1, sectionType, SHF_ALLOC, contentAt, content.size(), 4));
  Append(image, MinimalSection(static_cast<uint32_t>(sectionName.size() + 2), SHT_STRTAB, 0, namesAt, names.size(), 1));
  return image;
}
