/*
 * Builds help addresses from a file and a keyword or topic, splits an address back into file and
 * topic, and tells the two kinds of help file apart by extension, with case ignored.
 */
#include "HelpAddress.h"

#include <filesystem>

#include "KsText.h"

namespace {

constexpr const char* SSeparator = "::";

bool HasExtension(const std::string& AFileName, const char* AExtension) {
  return SameText(std::filesystem::path(AFileName).extension().string(), AExtension);
}

}  // namespace

std::string KeywordAddress(const std::string& AHelpFile, const std::string& AKeyword) {
  return AHelpFile + SSeparator + "/" + AKeyword;
}

std::string TopicAddress(const std::string& AHelpFile, const std::string& ATopic) {
  if (ATopic.empty()) return AHelpFile;
  // A topic that already starts with "/" gets no second one: "a.chm" and "/x.htm" give
  // "a.chm::/x.htm", and "x.htm" gives the same.
  if (ATopic.front() == '/') return AHelpFile + SSeparator + ATopic;
  return AHelpFile + SSeparator + "/" + ATopic;
}

THelpAddress ParseHelpAddress(const std::string& AAddress) {
  // Only the first "::" splits: "a.chm::/x.htm" gives file "a.chm" and topic "x.htm". An address
  // without "::" is all file, with an empty topic.
  const size_t separator = AAddress.find(SSeparator);
  if (separator == std::string::npos) return {AAddress, {}};
  std::string topic = AAddress.substr(separator + 2);
  if (!topic.empty() && topic.front() == '/') topic.erase(0, 1);
  return {AAddress.substr(0, separator), topic};
}

bool IsHtmlHelpFile(const std::string& AFileName) { return HasExtension(AFileName, ".chm"); }
bool IsWinHelpFile(const std::string& AFileName) { return HasExtension(AFileName, ".hlp"); }
