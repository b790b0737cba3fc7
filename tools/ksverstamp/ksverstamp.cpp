// ksverstamp: gives any ELF file a version note, or creates a minimal ELF
// file holding only the note, so tests can work with files of any version.
#include <elf.h>
#include <unistd.h>

#include <cstdio>

#include "MinimalElf.h"
#include "SectionEditor.h"
#include "StampArguments.h"

namespace {

void Stamp(const TStampArguments& args) {
  std::string section = EncodeVersionNoteSection(args.Note);
  if (args.CreateNew || access(args.FileName.c_str(), F_OK) != 0)
    WriteMinimalElf(args.FileName, kVersionNoteSection, SHT_NOTE, section);
  else
    PutElfSection(args.FileName, kVersionNoteSection, section);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    Stamp(ParseStampArguments(args));
    return 0;
  } catch (const EArgumentError& e) {
    std::fprintf(stderr, "ksverstamp: %s\n%s", e.what(), kStampUsage);
    return 2;
  } catch (const Exception& e) {
    std::fprintf(stderr, "ksverstamp: %s\n", e.what());
    return 1;
  }
}
