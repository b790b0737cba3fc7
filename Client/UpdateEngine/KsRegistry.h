#pragma once
// Registry access with section rules: the key used is the hive +
// RootSection + Section. Reads open the key and leave it open; writes open
// it and close it again. Reads never create a missing key (it has no
// values). A key that cannot be opened or a strict read of a missing value
// raises an Exception naming the path.
#include <cstdint>
#include <memory>
#include <string>

#include "KsTypes.h"
#include "Registry.h"

enum TTypeSection { tHKEY_LOCAL_MACHINE, tHKEY_CURRENT_USER };
enum TTypeAccess { tKEY_ALL_ACCESS, tKEY_READ, tKEY_WRITE };

class TKsRegistry {
public:
  TKsRegistry();
  static std::unique_ptr<TKsRegistry> CreateSection(const std::string& aSection);

  const std::string& RootSection() const { return FRootSection; }
  // A "\" is appended when the value does not end with one.
  void SetRootSection(const std::string& value);
  const std::string& Section() const { return FSection; }
  void SetSection(const std::string& value) { FSection = value; }
  // Empty changes nothing; "Empty" (any case) clears the section.
  void SetSectionWithRules(const std::string& aSection);
  TTypeSection TypeSection() const { return FTypeSection; }
  void SetTypeSection(TTypeSection value);
  TTypeAccess TypeAccess() const { return FTypeAccess; }
  void SetTypeAccess(TTypeAccess value);

  // Closes any open key, then opens (creating when missing) the key.
  void Open();
  void Close();

  // Strict reads: a missing value raises.
  bool ReadBool(const std::string& Name);
  Currency ReadCurrency(const std::string& Name);
  TDateTime ReadDate(const std::string& Name);
  TDateTime ReadDateTime(const std::string& Name);
  double ReadFloat(const std::string& Name);
  int32_t ReadInteger(const std::string& Name);
  std::string ReadString(const std::string& Name);
  TDateTime ReadTime(const std::string& Name);
  // Copies at most BufSize bytes; returns how many were copied.
  int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);

  // Reads with a default for a missing value.
  bool ReadBool(const std::string& Name, bool Default);
  Currency ReadCurrency(const std::string& Name, Currency Default);
  TDateTime ReadDate(const std::string& Name, TDateTime Default);
  TDateTime ReadDateTime(const std::string& Name, TDateTime Default);
  double ReadFloat(const std::string& Name, double Default);
  int32_t ReadInteger(const std::string& Name, int32_t Default);
  std::string ReadString(const std::string& Name, const std::string& Default);
  TDateTime ReadTime(const std::string& Name, TDateTime Default);

  void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);
  void WriteBool(const std::string& Name, bool Value);
  void WriteCurrency(const std::string& Name, Currency Value);
  void WriteDate(const std::string& Name, TDateTime Value);
  void WriteDateTime(const std::string& Name, TDateTime Value);
  void WriteExpandString(const std::string& Name, const std::string& Value);
  void WriteFloat(const std::string& Name, double Value);
  void WriteInteger(const std::string& Name, int32_t Value);
  void WriteString(const std::string& Name, const std::string& Value);
  void WriteTime(const std::string& Name, TDateTime Value);

  bool ValueExists(const std::string& Name);
  // Deletes the whole key of RootSection + Section.
  bool DeleteKey();
  // Deletes a value of the open key.
  bool DeleteValue(const std::string& Name);

  // The path the error texts name: hive name + RootSection + Section.
  std::string PathText() const;

private:
  std::string KeyPath() const { return FRootSection + FSection; }
  void OpenForRead(const std::string& Name);
  double ReadDouble(const std::string& Name);
  double ReadDouble(const std::string& Name, double Default);
  void WriteDouble(const std::string& Name, double Value);
  template <typename Write>
  void WriteClosing(Write write);

  TRegistry FReg;
  std::string FSection;
  TTypeSection FTypeSection = tHKEY_CURRENT_USER;
  TTypeAccess FTypeAccess = tKEY_ALL_ACCESS;
  std::string FRootSection = "\\Software\\";
};
