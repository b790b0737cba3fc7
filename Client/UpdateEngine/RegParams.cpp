/*
 * Keeps parameters in a name-keyed map ordered by TextLess, written to the registry section
 * "Params" under RegRootKeyPath. SetValue fixes a parameter's type with its first value and
 * converts later values to that type. A real change in normal mode calls the parameter's listeners
 * and then writes the registry. Reset runs the subclass's SetDefaults in mdSetDefault mode, and
 * Load follows it by overlaying each stored registry value in the parameter's type.
 */
#include "RegParams.h"

#include <algorithm>

#include "NStringUtils.h"
#include "Utils.h"

namespace {

TParamType TypeOf(const TParamValue& value) {
  // Only int32_t, bool and string can fix a type. An int64_t raises its own message; monostate and
  // double raise the general one.
  if (std::holds_alternative<int32_t>(value)) return tpInteger;
  if (std::holds_alternative<bool>(value)) return tpBool;
  if (std::holds_alternative<std::string>(value)) return tpString;
  if (std::holds_alternative<int64_t>(value)) throw Exception("Параметр int64 пока не обрабатывается");
  throw Exception("Неверный тип параметра");
}

// The value in the parameter's fixed type, as a variant conversion would give it.
int32_t AsInteger(const TParamValue& value) {
  // For example, true gives 1, "42" goes through StrToInt, and an int64_t is narrowed by the cast.
  if (auto v = std::get_if<int32_t>(&value)) return *v;
  if (auto v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  if (auto v = std::get_if<std::string>(&value)) return StrToInt(*v);
  if (auto v = std::get_if<int64_t>(&value)) return static_cast<int32_t>(*v);
  throw Exception("Неверный тип параметра");
}

bool AsBool(const TParamValue& value) {
  if (auto v = std::get_if<bool>(&value)) return *v;
  // "true" in any case, or non-zero integer text, gives true; "yes" gives false because
  // StrToIntDef falls back to 0.
  if (auto v = std::get_if<std::string>(&value)) return SameText(*v, "True") || StrToIntDef(*v, 0) != 0;
  // Other types go through AsInteger, so an int32_t of 5 gives true, and monostate or double
  // raise.
  return AsInteger(value) != 0;
}

std::string AsString(const TParamValue& value) {
  if (auto v = std::get_if<std::string>(&value)) return *v;
  // "True" and "False" read back the same through AsBool.
  if (auto v = std::get_if<bool>(&value)) return *v ? "True" : "False";
  if (auto v = std::get_if<int32_t>(&value)) return IntToStr(*v);
  if (auto v = std::get_if<int64_t>(&value)) return IntToStr(*v);
  throw Exception("Неверный тип параметра");
}

TParamValue Converted(const TParamValue& value, TParamType type) {
  switch (type) {
    case tpInteger: return AsInteger(value);
    case tpBool: return AsBool(value);
    case tpString: return AsString(value);
    // tpInt64 is never fixed by TypeOf, so it lands here too.
    default: throw Exception("Неверный тип параметра");
  }
}

}  // namespace

TClientParamsListener MakeParamsListener(std::function<void()> callback) {
  // Each call makes a new shared pointer, and add/remove compare pointers. Two listeners made from
  // the same callback are therefore distinct.
  return std::make_shared<const std::function<void()>>(std::move(callback));
}

TParams::TParams() {
  FReg.SetRootSection(RegRootKeyPath);
  FReg.SetSection("Params");
}

TParamData& TParams::Find(const std::string& Name) {
  auto it = FValueList.find(Name);
  if (it == FValueList.end()) throw Exception(Format("Параметр %s не найден", {Name}));
  return it->second;
}

const TParamData& TParams::Find(const std::string& Name) const {
  auto it = FValueList.find(Name);
  if (it == FValueList.end()) throw Exception(Format("Параметр %s не найден", {Name}));
  return it->second;
}

TParamValue TParams::GetValue(const std::string& Name) const { return Find(Name).value; }

int32_t TParams::GetInteger(const std::string& Name) const { return AsInteger(GetValue(Name)); }
bool TParams::GetBool(const std::string& Name) const { return AsBool(GetValue(Name)); }
std::string TParams::GetString(const std::string& Name) const { return AsString(GetValue(Name)); }

void TParams::SetValue(const std::string& Name, const TParamValue& Value) {
  auto it = FValueList.find(Name);
  if (it == FValueList.end()) {
    TParamData data;
    // A new parameter takes its type from this first value. No listener can exist yet, because
    // addListener requires the name to exist.
    data.vType = TypeOf(Value);
    data.value = Value;
    it = FValueList.emplace(Name, std::move(data)).first;
  } else {
    TParamValue value = Converted(Value, it->second.vType);
    // Equality is tested after conversion: a tpBool parameter holding true and set to "1" returns
    // here, with no listener call and no write.
    if (value == it->second.value) return;
    it->second.value = std::move(value);
    // Defaults being set (Reset, Load) are no change anyone listens for.
    if (it->second.listeners && FMode == mdNormal) {
      // The value is already stored, so listeners read the new one. The registry write comes only
      // after every listener returns, and a listener that throws leaves it unwritten.
      const std::vector<TClientParamsListener> listeners = *it->second.listeners;  // a listener may remove itself
      for (const TClientParamsListener& listener : listeners) (*listener)();
    }
  }
  // New and changed values alike are written only in mdNormal.
  if (FMode == mdNormal) Write(it->first, it->second);
}

void TParams::Write(const std::string& Name, const TParamData& data) {
  switch (data.vType) {
    case tpInteger: FReg.WriteInteger(Name, std::get<int32_t>(data.value)); break;
    case tpBool: FReg.WriteBool(Name, std::get<bool>(data.value)); break;
    case tpString: FReg.WriteString(Name, std::get<std::string>(data.value)); break;
    default: break;
  }
}

void TParams::Reset() {
  // The saved mode comes back even when SetDefaults throws, so a failed reset does not leave
  // writes switched off.
  const TParamMode saved = FMode;
  FMode = mdSetDefault;
  try {
    SetDefaults();
  } catch (...) {
    FMode = saved;
    throw;
  }
  FMode = saved;
}

void TParams::Load() {
  Reset();
  // Values are assigned directly, bypassing SetValue: no listener is called and nothing is
  // written. Each read uses the default just set as its fallback, in the parameter's own type.
  for (auto& [name, data] : FValueList) {
    switch (data.vType) {
      case tpInteger: data.value = FReg.ReadInteger(name, std::get<int32_t>(data.value)); break;
      case tpBool: data.value = FReg.ReadBool(name, std::get<bool>(data.value)); break;
      case tpString: data.value = FReg.ReadString(name, std::get<std::string>(data.value)); break;
      default: break;
    }
  }
  // The reads leave the key open through ValueExists, so it is closed here.
  FReg.Close();
}

void TParams::addListener(const std::string& paramName, const TClientParamsListener& Listener) {
  TParamData& data = Find(paramName);
  // An unknown name raises in Find; the same listener pointer is added only once.
  if (!data.listeners) data.listeners = std::make_unique<std::vector<TClientParamsListener>>();
  if (std::find(data.listeners->begin(), data.listeners->end(), Listener) == data.listeners->end())
    data.listeners->push_back(Listener);
}

void TParams::removeListener(const std::string& paramName, const TClientParamsListener& Listener) {
  TParamData& data = Find(paramName);
  if (!data.listeners) return;
  auto& list = *data.listeners;
  // Removes every copy; a parameter that never had listeners is left alone.
  list.erase(std::remove(list.begin(), list.end(), Listener), list.end());
}
