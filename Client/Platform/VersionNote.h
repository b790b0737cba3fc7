#pragma once
// Version information of a program or library, kept in the allocated ELF note
// section ".note.ksverinfo" (it survives strip). The section holds one note
// with owner "KsVerInfo" and type 1 whose descriptor is, little-endian:
//
//   u32  format            1
//   u16  file version      4 numbers: major, minor, release, build
//   u16  product version   4 numbers
//   u32  flags
//   u16  language, u16 code page   the one translation of the string table
//   u32  strings size      bytes that follow
//   the string table: Name "\0" Value "\0" pairs (UTF-8); an empty name ends it
//
// The build generates the note for every target (cmake/KsVersionInfo.cmake)
// and the stamping tool (tools/ksverstamp) writes one into any ELF file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KsExceptions.h"

inline constexpr const char* kVersionNoteSection = ".note.ksverinfo";
inline constexpr const char* kVersionNoteOwner = "KsVerInfo";
inline constexpr uint32_t kVersionNoteType = 1;
inline constexpr uint16_t kDefaultVersionLanguage = 0x0419;  // Russian
inline constexpr uint16_t kDefaultVersionCodePage = 0xFDE9;  // UTF-8

using TVersionNumbers = std::array<uint16_t, 4>;

struct TVersionNote {
  TVersionNumbers FileVersion{};
  TVersionNumbers ProductVersion{};
  uint32_t Flags = 0;
  uint16_t Language = kDefaultVersionLanguage;
  uint16_t CodePage = kDefaultVersionCodePage;
  std::vector<std::pair<std::string, std::string>> Strings;
};

// The fixed block: each version as two 32-bit halves (major << 16 | minor,
// release << 16 | build).
struct TVsFixedFileInfo {
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
  uint32_t FileFlags = 0;
};

// "a.b.c.d" (missing trailing numbers are 0); nullopt for anything else.
KS_EXPORT std::optional<TVersionNumbers> ParseVersionNumbers(std::string_view text);

KS_EXPORT std::string EncodeVersionDescriptor(const TVersionNote& note);
// nullopt when the descriptor is damaged or of an unknown format.
KS_EXPORT std::optional<TVersionNote> DecodeVersionDescriptor(std::string_view descriptor);
// The whole ".note.ksverinfo" section content for the note.
KS_EXPORT std::string EncodeVersionNoteSection(const TVersionNote& note);

// The raw descriptor of the file's version note; empty when the file has none
// or cannot be read (not ELF, damaged, missing). Never raises.
KS_EXPORT std::string ReadVersionResource(const std::string& fileName);

// Queries a raw descriptor the way version resources are queried:
// "\VarFileInfo\Translation" gives the translation pairs (u16 language,
// u16 code page, little-endian), "\StringFileInfo\llllcccc\Name" a string
// value (hex language and code page, names without regard to case).
// nullopt when the block or value does not exist.
KS_EXPORT std::optional<std::string> QueryVersionValue(std::string_view descriptor, std::string_view subBlock);
// The fixed block of a raw descriptor; nullopt when there is none.
KS_EXPORT std::optional<TVsFixedFileInfo> QueryFixedVersion(std::string_view descriptor);
