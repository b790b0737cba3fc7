/*
 * Turns the argument list into a TStampArguments in order: an optional leading --new, the file,
 * then the a.b.c.d version. The version fills both numeric versions and the FileVersion and
 * ProductVersion strings. The Name=Value pairs follow, so a later pair overrides a default.
 */
#include "StampArguments.h"

#include "KsText.h"

const char* const kStampUsage =
    "usage: ksverstamp [--new] <file> <a.b.c.d> [Name=Value ...]\n"
    "Writes a version note (section .note.ksverinfo) into an ELF file; a missing\n"
    "file, or any file with --new, becomes a minimal ELF file holding only the note.\n"
    "FileVersion and ProductVersion default to the version given.\n";

namespace {

// Replaces the value of an existing name (without regard to case) or appends it.
void SetString(TVersionNote& note, const std::string& name, const std::string& value) {
  for (auto& [key, old] : note.Strings)
    if (SameText(key, name)) {
      old = value;
      return;
    }
  note.Strings.emplace_back(name, value);
}

void AddStringArgument(TVersionNote& note, const std::string& arg) {
  size_t eq = arg.find('=');
  // Only the first '=' splits, so "A=b=c" sets A to "b=c" and an empty value is allowed; "=x" is
  // rejected.
  if (eq == std::string::npos || eq == 0) throw EArgumentError("expected Name=Value, got \"" + arg + "\"");
  SetString(note, arg.substr(0, eq), arg.substr(eq + 1));
}

}  // namespace

TStampArguments ParseStampArguments(const std::vector<std::string>& args) {
  TStampArguments result;
  size_t i = 0;
  if (i < args.size() && args[i] == "--new") {
    result.CreateNew = true;
    ++i;
  }
  // Also catches an empty list, and --new given alone, where args.size() - i is 0.
  if (args.size() - i < 2) throw EArgumentError("a file name and a version are required");
  result.FileName = args[i++];
  const std::string& versionText = args[i++];
  auto version = ParseVersionNumbers(versionText);
  if (!version) throw EArgumentError("\"" + versionText + "\" is not a version of the form a.b.c.d");
  result.Note.FileVersion = result.Note.ProductVersion = *version;
  SetString(result.Note, "FileVersion", versionText);
  SetString(result.Note, "ProductVersion", versionText);
  for (; i < args.size(); ++i) AddStringArgument(result.Note, args[i]);
  return result;
}
