/*
 * Builds the whole ELF image in memory, then writes it over any existing file.
 */
#include "MinimalElf.h"

#include <fstream>

#include "ElfSections.h"

void WriteMinimalElf(const std::string& fileName, const std::string& sectionName, unsigned sectionType,
                     const std::string& content) {
  std::string image = BuildMinimalElf(sectionName, sectionType, content);
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  // Checked after close, so a failure while flushing also raises.
  if (!out) throw EFCreateError("cannot write " + fileName);
}
