#pragma once
// The inventory the update engines compare: one TFileInfo per file (name,
// folder, size, last-write time, CRC-32 computed on first use) and
// TFilesList, the files under a root folder that match a set of masks,
// keyed by their path relative to the root with "\" between components.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsTypes.h"

// What a directory search yields for one regular file.
struct TSearchRec {
  std::string Name;
  int64_t Size = 0;
  TDateTime Time = 0;  // last write, local time, whole milliseconds
};

class TFileInfo {
public:
  TFileInfo(std::string AFileName, std::string AFilePath, int64_t ASize, TDateTime AFileTime);
  TFileInfo(std::string APath, const TSearchRec& ASearchRec);
  // The last entry of the file's folder that matches the name; the fields
  // stay empty when there is none or the file is empty.
  explicit TFileInfo(const std::string& AFullFileName);

  const std::string& FileName() const { return FFileName; }
  const std::string& Path() const { return FPath; }
  int64_t Size() const { return FSize; }
  TDateTime FileTime() const { return FDT; }
  std::string FullPath() const;
  // Computed on first read and kept.
  uint32_t CRC32();
  // Reads the file again; false when it is missing (the CRC stays 0).
  bool CalcCRC32();

  // Same size and time to the millisecond, and same CRC while the use-CRC
  // setting is on; names and folders do not count.
  bool Equals(TFileInfo* Obj);
  // False for an empty name or a missing file; sets the use-CRC setting.
  static bool CompareFilesEquals(const std::string& AFileName1, const std::string& AFileName2, bool AUseCRC);

private:
  std::string FPath;
  std::string FFileName;
  TDateTime FDT = 0;
  uint32_t FCRC32 = 0;
  int64_t FSize = 0;
};

// The process-wide switch that CompareFilesEquals sets for Equals.
bool UseCRCSetting();

// A case-insensitive list of keys each owning one TFileInfo; sorted after a
// successful build, so Find is a binary search. Duplicate keys are kept.
class TFilesList {
public:
  TFilesList() = default;
  TFilesList(const TFilesList&) = delete;
  TFilesList& operator=(const TFilesList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Strings(int AIndex) const;
  TFileInfo* GetData(int AIndex) const;
  void SetData(int AIndex, std::unique_ptr<TFileInfo> Value);
  // Adds an entry (at its sorted place while the list is sorted); returns its index.
  int AddData(const std::string& AString, std::unique_ptr<TFileInfo> AData);
  // Linear search by object identity; -1 when absent.
  int IndexOfData(const TFileInfo* AData) const;
  // Binary search on a sorted list, linear otherwise; AIndex is the first
  // match, or where the key would go.
  bool Find(const std::string& AKey, int& AIndex) const;
  int IndexOf(const std::string& AKey) const;
  void Delete(int AIndex);
  void Clear() { FItems.clear(); }
  bool Sorted() const { return FSorted; }
  void Sort();

  // Fills the list from the files under ARootDir matching the masks
  // (relative patterns, components joined by "\" or "/"); true when at
  // least one file was found. A missing root gives false and no error.
  bool BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir);
  // Builds a new list; AList receives it only when the build found files.
  static bool BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir,
                            std::unique_ptr<TFilesList>& AList);

private:
  struct TItem {
    std::string Key;
    std::string Folded;  // the key case-folded once, for sorting and searching
    std::unique_ptr<TFileInfo> Data;
  };
  friend class TFilesListBuilder;
  std::vector<TItem> FItems;
  bool FSorted = false;
};

// Names the transaction gives its staged copies and moved-aside files: never
// part of an inventory.
bool IsStagingFileName(const std::string& AFileName);
