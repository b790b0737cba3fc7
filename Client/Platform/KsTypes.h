#pragma once
// Value types the system passes around: dates, currency, variants, HRESULTs.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "KsExceptions.h"

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// Currency: a 64-bit integer scaled by 10000.
struct Currency {
  int64_t scaled = 0;
};

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);
inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

struct IUnknown;
// An object held by a variant: one counted reference to its IUnknown
// (ComVariant.cpp), so that late-bound calls can pass objects.
class KS_EXPORT TVariantObject {
public:
  TVariantObject() = default;
  explicit TVariantObject(IUnknown* AObject);  // takes a new reference
  TVariantObject(const TVariantObject& AOther);
  TVariantObject(TVariantObject&& AOther) noexcept;
  TVariantObject& operator=(TVariantObject AOther) noexcept;
  ~TVariantObject();
  IUnknown* Get() const { return FObject; }

private:
  IUnknown* FObject = nullptr;
};

// A variant as the transports and late-bound calls pass it: empty, a number,
// a text, an array of variants, a currency value or an object.
struct TVariant;
using TVariantArray = std::vector<TVariant>;
struct TVariant {
  std::variant<std::monostate, int64_t, double, bool, std::string, TVariantArray, Currency, TVariantObject> value;

  TVariant() = default;
  TVariant(int64_t v) : value(v) {}
  TVariant(int v) : value(static_cast<int64_t>(v)) {}
  TVariant(double v) : value(v) {}
  TVariant(bool v) : value(v) {}
  TVariant(std::string v) : value(std::move(v)) {}
  TVariant(const char* v) : value(std::string(v)) {}
  TVariant(TVariantArray v) : value(std::move(v)) {}
  TVariant(Currency v) : value(v) {}
  TVariant(TVariantObject v) : value(std::move(v)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value); }
  bool IsText() const { return std::holds_alternative<std::string>(value); }
  bool IsArray() const { return std::holds_alternative<TVariantArray>(value); }
  const std::string& Text() const { return std::get<std::string>(value); }
  const TVariantArray& Array() const { return std::get<TVariantArray>(value); }
  bool IsObject() const { return std::holds_alternative<TVariantObject>(value); }
  // The held object; null when the variant holds none.
  IUnknown* Object() const { return IsObject() ? std::get<TVariantObject>(value).Get() : nullptr; }
};
