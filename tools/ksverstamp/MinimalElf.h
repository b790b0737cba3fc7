#pragma once
// A minimal ELF64 file holding one section and its name table; files that
// tests give a version without being programs.
#include <string>

// Raises EFCreateError when the file cannot be written.
void WriteMinimalElf(const std::string& fileName, const std::string& sectionName, unsigned sectionType,
                     const std::string& content);
