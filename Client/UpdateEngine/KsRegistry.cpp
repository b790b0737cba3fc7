/*
 * Builds the registry key as FRootSection + FSection under the hive chosen by FTypeSection. Every
 * read goes through ValueExists, which leaves the key unopened when it is missing and otherwise
 * opens it for the following FReg call. Every write goes through WriteClosing, which opens the key
 * and closes it again even on failure. Dates, times and floats are stored as 8-byte binary values,
 * and Currency as the bytes of its scaled integer.
 */
#include "KsRegistry.h"

#include <algorithm>
#include <cstring>

#include "KsText.h"
#include "NStringUtils.h"

namespace {

TRegRootKey HiveOf(TTypeSection section) {
  // Only tHKEY_LOCAL_MACHINE selects HKEY_LOCAL_MACHINE; any other value selects
  // HKEY_CURRENT_USER.
  return section == tHKEY_LOCAL_MACHINE ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Floating values (dates, times, currency) are kept as the 8 bytes of a double.
TRegBytes DoubleBytes(double value) {
  // These are the double's bytes in host order; ReadDouble accepts a value only when it is exactly
  // this size.
  TRegBytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

}  // namespace

// FReg starts on HKEY_CURRENT_USER, matching the default FTypeSection.
TKsRegistry::TKsRegistry() : FReg(HKEY_CURRENT_USER) {}

std::unique_ptr<TKsRegistry> TKsRegistry::CreateSection(const std::string& aSection) {
  auto registry = std::make_unique<TKsRegistry>();
  registry->SetSection(aSection);
  return registry;
}

void TKsRegistry::SetRootSection(const std::string& value) {
  FRootSection = value;
  // "Software" becomes "Software\", and an empty value becomes "\".
  if (FRootSection.empty() || FRootSection.back() != '\\') FRootSection += '\\';
}

void TKsRegistry::SetSectionWithRules(const std::string& aSection) {
  if (aSection.empty()) return;
  // SameText ignores case, so "EMPTY" also clears the section.
  FSection = SameText(aSection, "Empty") ? std::string() : aSection;
}

void TKsRegistry::SetTypeSection(TTypeSection value) {
  FTypeSection = value;
  FReg.SetRootKey(HiveOf(value));
}

void TKsRegistry::SetTypeAccess(TTypeAccess value) {
  if (value == FTypeAccess) return;
  FTypeAccess = value;
  // Closing makes the next Open use the new access mode; setting the same mode keeps any open key.
  FReg.CloseKey();
}

std::string TKsRegistry::PathText() const {
  // With the default root "\Software\" and section "Params", this gives
  // "HKEY_CURRENT_USER\Software\Params".
  return std::string(FTypeSection == tHKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") + KeyPath();
}

void TKsRegistry::Open() {
  FReg.CloseKey();
  bool opened = false;
  try {
    // Read access first creates the key when missing, then reopens it read-only. The other modes
    // open it with creation allowed.
    opened = FTypeAccess == tKEY_READ ? FReg.CreateKey(KeyPath()) && FReg.OpenKeyReadOnly(KeyPath())
                                      : FReg.OpenKey(KeyPath(), true);
  } catch (const Exception&) {
    // A registry exception is reported through the same path-naming Exception as a false result.
    opened = false;
  }
  if (!opened) throw Exception(Format("Impossible to open section in the registry, the path:  %s", {PathText()}));
}

void TKsRegistry::Close() { FReg.CloseKey(); }

void TKsRegistry::OpenForRead(const std::string& Name) {
  // On success ValueExists has left the key open, and the caller's FReg read uses it.
  if (!ValueExists(Name))
    throw Exception(Format("Parameter %s not found in the registry, the path: %s", {Name, PathText()}));
}

double TKsRegistry::ReadDouble(const std::string& Name) {
  OpenForRead(Name);
  const TRegBytes bytes = FReg.ReadBinary(Name);
  double value = 0;
  // A 4-byte value written by WriteInteger and read as a date raises here instead of giving a
  // meaningless double.
  if (bytes.size() != sizeof value) throw ERegistryException("Invalid data type for '" + Name + "'");
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

double TKsRegistry::ReadDouble(const std::string& Name, double Default) {
  // ReadDouble checks existence again through OpenForRead, so the key is reopened a second time.
  return ValueExists(Name) ? ReadDouble(Name) : Default;
}

bool TKsRegistry::ReadBool(const std::string& Name) {
  OpenForRead(Name);
  return FReg.ReadBool(Name);
}

Currency TKsRegistry::ReadCurrency(const std::string& Name) {
  OpenForRead(Name);
  const TRegBytes bytes = FReg.ReadBinary(Name);
  Currency value;
  if (bytes.size() != sizeof value.scaled) throw ERegistryException("Invalid data type for '" + Name + "'");
  std::memcpy(&value.scaled, bytes.data(), sizeof value.scaled);
  return value;
}

TDateTime TKsRegistry::ReadDate(const std::string& Name) { return ReadDouble(Name); }
TDateTime TKsRegistry::ReadDateTime(const std::string& Name) { return ReadDouble(Name); }
double TKsRegistry::ReadFloat(const std::string& Name) { return ReadDouble(Name); }
TDateTime TKsRegistry::ReadTime(const std::string& Name) { return ReadDouble(Name); }

int32_t TKsRegistry::ReadInteger(const std::string& Name) {
  OpenForRead(Name);
  return FReg.ReadInteger(Name);
}

std::string TKsRegistry::ReadString(const std::string& Name) {
  OpenForRead(Name);
  return FReg.ReadString(Name);
}

int TKsRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize) {
  OpenForRead(Name);
  const TRegBytes bytes = FReg.ReadBinary(Name);
  // A negative BufSize counts as 0. A 10-byte value read with BufSize 4 copies 4 bytes and returns
  // 4.
  const size_t count = std::min(bytes.size(), static_cast<size_t>(std::max(BufSize, 0)));
  if (count > 0) std::memcpy(Buffer, bytes.data(), count);
  return static_cast<int>(count);
}

bool TKsRegistry::ReadBool(const std::string& Name, bool Default) {
  // ValueExists has opened the key, so FReg is read directly without a second check.
  return ValueExists(Name) ? FReg.ReadBool(Name) : Default;
}

Currency TKsRegistry::ReadCurrency(const std::string& Name, Currency Default) {
  return ValueExists(Name) ? ReadCurrency(Name) : Default;
}

TDateTime TKsRegistry::ReadDate(const std::string& Name, TDateTime Default) { return ReadDouble(Name, Default); }
TDateTime TKsRegistry::ReadDateTime(const std::string& Name, TDateTime Default) { return ReadDouble(Name, Default); }
double TKsRegistry::ReadFloat(const std::string& Name, double Default) { return ReadDouble(Name, Default); }
TDateTime TKsRegistry::ReadTime(const std::string& Name, TDateTime Default) { return ReadDouble(Name, Default); }

int32_t TKsRegistry::ReadInteger(const std::string& Name, int32_t Default) {
  return ValueExists(Name) ? FReg.ReadInteger(Name) : Default;
}

std::string TKsRegistry::ReadString(const std::string& Name, const std::string& Default) {
  return ValueExists(Name) ? FReg.ReadString(Name) : Default;
}

template <typename Write>
void TKsRegistry::WriteClosing(Write write) {
  // Open closes any key first. Close runs on both paths, so no write leaves the key open, and any
  // exception is rethrown.
  Open();
  try {
    write();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TKsRegistry::WriteDouble(const std::string& Name, double Value) {
  WriteClosing([&] { FReg.WriteBinary(Name, DoubleBytes(Value)); });
}

void TKsRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize) {
  const auto* bytes = static_cast<const uint8_t*>(Buffer);
  // A negative BufSize writes an empty binary value.
  WriteClosing([&] { FReg.WriteBinary(Name, TRegBytes(bytes, bytes + std::max(BufSize, 0))); });
}

void TKsRegistry::WriteBool(const std::string& Name, bool Value) {
  WriteClosing([&] { FReg.WriteBool(Name, Value); });
}

void TKsRegistry::WriteCurrency(const std::string& Name, Currency Value) {
  TRegBytes bytes(sizeof Value.scaled);
  // The bytes are prepared before the lambda, which captures them by reference.
  std::memcpy(bytes.data(), &Value.scaled, sizeof Value.scaled);
  WriteClosing([&] { FReg.WriteBinary(Name, bytes); });
}

void TKsRegistry::WriteDate(const std::string& Name, TDateTime Value) { WriteDouble(Name, Value); }
void TKsRegistry::WriteDateTime(const std::string& Name, TDateTime Value) { WriteDouble(Name, Value); }
void TKsRegistry::WriteFloat(const std::string& Name, double Value) { WriteDouble(Name, Value); }
void TKsRegistry::WriteTime(const std::string& Name, TDateTime Value) { WriteDouble(Name, Value); }

void TKsRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  WriteClosing([&] { FReg.WriteExpandString(Name, Value); });
}

void TKsRegistry::WriteInteger(const std::string& Name, int32_t Value) {
  WriteClosing([&] { FReg.WriteInteger(Name, Value); });
}

void TKsRegistry::WriteString(const std::string& Name, const std::string& Value) {
  WriteClosing([&] { FReg.WriteString(Name, Value); });
}

// A read leaves no trace: a missing key simply has no values.
bool TKsRegistry::ValueExists(const std::string& Name) {
  FReg.CloseKey();
  // A missing key returns false before Open, so checking a value never creates the key.
  if (!FReg.KeyExists(KeyPath())) return false;
  Open();
  return FReg.ValueExists(Name);
}

bool TKsRegistry::DeleteKey() {
  FReg.CloseKey();
  // The key is closed first so that it is not held open while it is deleted.
  return FReg.DeleteKey(KeyPath());
}

// Acts on whichever key is open at the moment, for example the one ValueExists opened; no Open is
// done here.
bool TKsRegistry::DeleteValue(const std::string& Name) { return FReg.DeleteValue(Name); }
