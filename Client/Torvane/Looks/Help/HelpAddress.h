#pragma once
// Addresses of the HTML help function: a help file alone, or a help file,
// "::" and a path inside it ("Help.chm::/login.htm").
#include <string>

#include "KsExceptions.h"

struct THelpAddress {
  std::string File;
  std::string Topic;  // without the leading "/"; empty = the file's start
};

// file + "::/" + keyword.
KS_EXPORT std::string KeywordAddress(const std::string& AHelpFile, const std::string& AKeyword);
// The file alone for an empty topic, file + "::" + a topic starting with "/",
// otherwise file + "::/" + topic.
KS_EXPORT std::string TopicAddress(const std::string& AHelpFile, const std::string& ATopic);
KS_EXPORT THelpAddress ParseHelpAddress(const std::string& AAddress);

// ".chm", any case: the help files the HTML help viewer shows.
KS_EXPORT bool IsHtmlHelpFile(const std::string& AFileName);
// ".hlp", any case: the older help files.
KS_EXPORT bool IsWinHelpFile(const std::string& AFileName);
