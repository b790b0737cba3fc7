#pragma once
// Puts a section into an existing ELF file with binutils' objcopy, which
// rewrites the file safely. An existing section of that name that is too
// small is renamed aside (name + ".replaced") rather than grown: growing a
// section inside a linked file's segments would overwrite its neighbours.
#include <string>

// Raises EElfFormatError for a file that is not ELF64, EOSError when objcopy
// cannot run or fails (with its message).
void PutElfSection(const std::string& fileName, const std::string& sectionName, const std::string& content);
