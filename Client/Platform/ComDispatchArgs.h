#pragma once
// Arguments and results of late-bound calls: the conversions the generated
// dispatch tables (kstlbgen) use between variants and the C++ types of
// interface members. A wrong count or an argument of another kind raises
// EOleSysError (DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH).
#include <string>
#include <type_traits>
#include <vector>

#include "ComBase.h"
#include "ComPtr.h"

KS_EXPORT void DispArgCount(const std::vector<TVariant>& A, size_t ACount);
KS_EXPORT std::string DispArgText(const std::vector<TVariant>& A, size_t AIndex);
KS_EXPORT bool DispArgBool(const std::vector<TVariant>& A, size_t AIndex);
// A currency value, or an integer taken as whole units.
KS_EXPORT Currency DispArgCurrency(const std::vector<TVariant>& A, size_t AIndex);
KS_EXPORT TDateTime DispArgDate(const std::vector<TVariant>& A, size_t AIndex);
KS_EXPORT TVariant DispArgVariant(const std::vector<TVariant>& A, size_t AIndex);
KS_EXPORT int32_t DispArgInt(const std::vector<TVariant>& A, size_t AIndex);
// The object argument (empty: null); an object lacking the interface raises E_NOINTERFACE.
KS_EXPORT IUnknown* DispArgUnknown(const std::vector<TVariant>& A, size_t AIndex);

template <class I>
ComPtr<I> DispArgObject(const std::vector<TVariant>& A, size_t AIndex) {
  IUnknown* object = DispArgUnknown(A, AIndex);
  if (!object) return nullptr;
  return ComPtr<IUnknown>(object).As<I>();
}

inline TVariant DispValue(const std::string& AValue) { return TVariant(AValue); }
inline TVariant DispValue(bool AValue) { return TVariant(AValue); }
inline TVariant DispValue(Currency AValue) { return TVariant(AValue); }
inline TVariant DispValue(double AValue) { return TVariant(AValue); }
inline TVariant DispValue(int32_t AValue) { return TVariant(static_cast<int64_t>(AValue)); }
inline TVariant DispValue(const TVariant& AValue) { return AValue; }
template <class E>
  requires std::is_enum_v<E>
TVariant DispValue(E AValue) {
  return TVariant(static_cast<int64_t>(AValue));
}
template <class I>
TVariant DispValue(const ComPtr<I>& AValue) {
  return AValue ? TVariant(TVariantObject(AValue.Get())) : TVariant();
}
