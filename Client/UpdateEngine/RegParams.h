#pragma once
// A registry-backed set of named, typed parameters. The first value set
// fixes a parameter's type; in normal mode every change is written to the
// registry at once and the parameter's listeners are called; while defaults
// are set (Reset, Load) nothing is written and no listener is called.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "KsRegistry.h"
#include "KsText.h"

enum TParamMode { mdNormal, mdSetDefault };
enum TParamType { tpInteger, tpBool, tpString, tpInt64 };

// The values a parameter may be given; 64-bit integers and floating values
// are refused.
using TParamValue = std::variant<std::monostate, int32_t, bool, std::string, int64_t, double>;

// A listener is known by its identity, so that it can be removed again.
using TClientParamsListener = std::shared_ptr<const std::function<void()>>;
TClientParamsListener MakeParamsListener(std::function<void()> callback);

struct TParamData {
  TParamValue value;
  TParamType vType = tpInteger;
  std::unique_ptr<std::vector<TClientParamsListener>> listeners;  // made on first registration
};

class TParams {
public:
  TParams();
  virtual ~TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  // Raises "Параметр %s не найден" for an unknown name.
  TParamValue GetValue(const std::string& Name) const;
  void SetValue(const std::string& Name, const TParamValue& Value);
  // Defaults, then every parameter read from the registry (its current value
  // as the default); no listener is called, nothing is written.
  void Load();
  // Every parameter back to its default, without writing the registry.
  void Reset();
  void addListener(const std::string& paramName, const TClientParamsListener& Listener);
  void removeListener(const std::string& paramName, const TClientParamsListener& Listener);

  std::string CurrentSection() const { return FReg.Section(); }
  TParamMode Mode() const { return FMode; }
  void SetMode(TParamMode value) { FMode = value; }

  int32_t GetInteger(const std::string& Name) const;
  bool GetBool(const std::string& Name) const;
  std::string GetString(const std::string& Name) const;

protected:
  virtual void SetDefaults() {}
  TKsRegistry& Registry() { return FReg; }

private:
  TParamData& Find(const std::string& Name);
  const TParamData& Find(const std::string& Name) const;
  void Write(const std::string& Name, const TParamData& data);

  TParamMode FMode = mdNormal;
  std::map<std::string, TParamData, TextLess> FValueList;
  TKsRegistry FReg;
};
