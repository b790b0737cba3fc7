/*
 * Converts the variant arguments of a late-bound call into C++ values, one accessor per type, each
 * taking the argument by position. Arg raises DISP_E_BADPARAMCOUNT for an index past the end. Each
 * typed accessor raises DISP_E_TYPEMISMATCH for a variant kind it does not accept. Several of them
 * also accept integers, which they widen to booleans, currency units or dates.
 */
#include "ComDispatchArgs.h"

#include <cmath>
#include <limits>

#include "ComErrors.h"

namespace {

// Being noreturn lets the accessors end with Mismatch() and no return value.
[[noreturn]] void Mismatch() { throw EOleSysError(OleErrorMessage(DISP_E_TYPEMISMATCH), DISP_E_TYPEMISMATCH); }

const TVariant& Arg(const std::vector<TVariant>& A, size_t AIndex) {
  if (AIndex >= A.size()) OleCheck(DISP_E_BADPARAMCOUNT);
  return A[AIndex];
}

}  // namespace

void DispArgCount(const std::vector<TVariant>& A, size_t ACount) {
  // The count must match exactly: too few and too many both fail.
  if (A.size() != ACount) OleCheck(DISP_E_BADPARAMCOUNT);
}

std::string DispArgText(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  // An empty variant reads as an empty string, not as a mismatch.
  if (v.IsEmpty()) return {};
  if (!v.IsText()) Mismatch();
  return v.Text();
}

bool DispArgBool(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  if (auto b = std::get_if<bool>(&v.value)) return *b;
  // Any nonzero integer is true, e.g. -1 and 2 both give true.
  if (auto i = std::get_if<int64_t>(&v.value)) return *i != 0;
  Mismatch();
}

Currency DispArgCurrency(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  if (auto c = std::get_if<Currency>(&v.value)) return *c;
  if (auto i = std::get_if<int64_t>(&v.value)) {
    Currency c;
    // An integer counts as whole units and is scaled by 10000, e.g. 5 becomes scaled 50000; a
    // product beyond int64 is a type mismatch, not a wrapped value.
    if (__builtin_mul_overflow(*i, int64_t{10000}, &c.scaled)) Mismatch();
    return c;
  }
  Mismatch();
}

TDateTime DispArgDate(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  if (auto d = std::get_if<double>(&v.value)) return *d;
  // An integer becomes the date value as a double with no fractional part.
  if (auto i = std::get_if<int64_t>(&v.value)) return static_cast<double>(*i);
  Mismatch();
}

TVariant DispArgVariant(const std::vector<TVariant>& A, size_t AIndex) { return Arg(A, AIndex); }

int32_t DispArgInt(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  auto i = std::get_if<int64_t>(&v.value);
  // A 64-bit value outside the int32 range, e.g. 3000000000, is a mismatch rather than being
  // truncated.
  if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) Mismatch();
  return static_cast<int32_t>(*i);
}

IUnknown* DispArgUnknown(const std::vector<TVariant>& A, size_t AIndex) {
  const TVariant& v = Arg(A, AIndex);
  // An empty variant gives a null object, which DispArgObject passes on as a null ComPtr.
  if (v.IsEmpty()) return nullptr;
  if (!v.IsObject()) Mismatch();
  return v.Object();
}
