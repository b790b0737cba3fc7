#include "MinimalElf.h"

#include <elf.h>

#include <cstring>
#include <fstream>

#include "KsExceptions.h"

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
constexpr uint16_t kMachine = EM_NONE;
#endif

Elf64_Ehdr Header(uint64_t sectionTableOffset) {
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

Elf64_Shdr Section(uint32_t name, uint32_t type, uint64_t flags, uint64_t offset, uint64_t size, uint64_t align) {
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

void WriteMinimalElf(const std::string& fileName, const std::string& sectionName, unsigned sectionType,
                     const std::string& content) {
  // Layout: header, the section's bytes, the name table, the section table.
  const std::string names = std::string(1, '\0') + sectionName + '\0' + ".shstrtab" + '\0';
  const uint64_t contentAt = sizeof(Elf64_Ehdr);
  const uint64_t namesAt = contentAt + content.size();
  const uint64_t tableAt = (namesAt + names.size() + 7) & ~uint64_t{7};

  std::string image;
  Append(image, Header(tableAt));
  image += content;
  image += names;
  image.resize(tableAt, '\0');
  Append(image, Section(0, SHT_NULL, 0, 0, 0, 0));
  Append(image, Section(1, sectionType, SHF_ALLOC, contentAt, content.size(), 4));
  Append(image, Section(static_cast<uint32_t>(sectionName.size() + 2), SHT_STRTAB, 0, namesAt, names.size(), 1));

  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) throw EFCreateError("cannot write " + fileName);
}
