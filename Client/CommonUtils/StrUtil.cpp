/*
 * Reads and merges "Name=Value" parameter texts. ParamLines splits a text into lines and drops
 * blank ones; PutParam replaces a line by name or appends it.
 */
#include "StrUtil.h"

#include <vector>

#include "KsText.h"
#include "KsTextFile.h"
#include "NStringUtils.h"

namespace {

// Without "=", find gives npos and the whole trimmed line is the name.
std::string ParamName(const std::string& line) { return Trim(line.substr(0, line.find('='))); }

std::vector<std::string> ParamLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitTextLines(text)) {
    if (!Trim(line).empty()) lines.push_back(line);
  }
  return lines;
}

// Replaces the line of the same name, or appends the line.
void PutParam(std::vector<std::string>& lines, const std::string& line) {
  const std::string name = ParamName(line);
  for (std::string& existing : lines) {
    // Only the first line of that name is replaced. Call lines merge into the growing list, so a
    // later call line also replaces an earlier one of the same name: class "A=1" with call lines
    // "a=2" and "B=3" gives "a=2" and "B=3".
    if (SameText(ParamName(existing), name)) {
      existing = line;
      return;
    }
  }
  lines.push_back(line);
}

}  // namespace

std::string StrUtil::MergeParams(const std::string& ClassParams, const std::string& CallParams) {
  std::vector<std::string> merged = ParamLines(ClassParams);
  for (const std::string& line : ParamLines(CallParams)) PutParam(merged, line);
  std::string text;
  for (const std::string& line : merged) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

std::string StrUtil::ParamValue(const std::string& Params, const std::string& Name) {
  for (const std::string& line : ParamLines(Params)) {
    const size_t equals = line.find('=');
    // Lines without "=" are skipped; the first matching line wins, with its value trimmed.
    if (equals != std::string::npos && SameText(ParamName(line), Trim(Name))) return Trim(line.substr(equals + 1));
  }
  return {};
}
