#pragma once
// What the login window remembers between runs: the last choices under the
// program's registry root, and its layout under the forms key.
#include <cstdint>
#include <string>

struct TRememberedLogin {
  bool Exists = false;  // the program's key could be opened
  std::string UserName;
  int64_t BudgetID = -1;
  std::string BudgetName;
  std::string FinYear;
  std::string CrtSerialNumber;
  std::string CrtSubject;
  std::string LogonType;  // "0" password, "1" certificate, "" not yet
};

TRememberedLogin ReadRememberedLogin();
// Creates the key when it is missing.
void WriteRememberedLogin(const TRememberedLogin& AValues);

struct TLoginLayout {
  int PanTopHeight = 0;   // 0: not saved
  std::string Columns;    // indexes of the visible grid columns, joined by ","
  int SortIndex = -1;     // -1: not saved
  int SortMarker = 0;     // 0 none, 1 down, 2 up
};

// Raises when a value cannot be read (the caller ignores it).
TLoginLayout ReadLoginLayout(const std::string& AFormKey);
void WriteLoginLayout(const std::string& AFormKey, const TLoginLayout& ALayout);
