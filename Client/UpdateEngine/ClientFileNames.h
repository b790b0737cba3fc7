#pragma once
// Where a file named by the server or a share lands in the client folder on
// a disk that tells letter case apart: an existing file is addressed by its
// spelling on disk (exact name first, then without regard to case), so X,
// X.~new and X.~del all use it; a new file takes the source's spelling.
#include <string>

// The full native path of ARelativeName ("sub\file.bpl") under ARootDir.
// Raises EArgumentError for a name that points outside the folder, and
// ENError when no name matches exactly and several differ only in case.
std::string ResolveClientFileName(const std::string& ARootDir, const std::string& ARelativeName);
