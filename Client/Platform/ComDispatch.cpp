/*
 * Implements the member table behind TDispatchObject and the name-based caller. Add fills two
 * maps: names, compared without regard to case, to numbers, and (number, kind) pairs to handlers,
 * so a get and a put can share one name. Invoke runs the handler and turns an exception into
 * DISP_E_EXCEPTION with filled error info; InvokeByName turns that info back into an EOleException
 * on the caller's side.
 */
#include "ComDispatch.h"

#include "ComErrors.h"

namespace {

HRESULT CodeOf(const Exception& e) {
  // Only an EOleSysError that carries a failure code passes it on; a success code or any other
  // exception reports E_FAIL.
  if (auto ole = dynamic_cast<const EOleSysError*>(&e); ole && Failed(ole->ErrorCode())) return ole->ErrorCode();
  return E_FAIL;
}

}  // namespace

void TDispatchMembers::Add(int32_t dispId, const std::string& name, TInvokeKind kind, TDispatchHandler handler) {
  // A second Add with the same name, or the same number and kind, replaces the earlier entry.
  FNames[name] = dispId;
  FHandlers[{dispId, kind}] = std::move(handler);
}

HRESULT TDispatchMembers::GetIDOfName(const std::string& name, int32_t* dispId) const {
  if (!dispId) return E_POINTER;
  auto it = FNames.find(name);
  if (it == FNames.end()) return DISP_E_UNKNOWNNAME;
  *dispId = it->second;
  return S_OK;
}

HRESULT TDispatchMembers::Invoke(int32_t dispId, TInvokeKind kind, std::vector<TVariant>& args, TVariant* result,
                                 TExcepInfo* excepInfo) const {
  auto it = FHandlers.find({dispId, kind});
  if (it == FHandlers.end()) return DISP_E_MEMBERNOTFOUND;
  try {
    TVariant value = it->second(args);
    // The result is stored only when a result pointer is given; otherwise it is discarded.
    if (result) *result = std::move(value);
    return S_OK;
  } catch (const Exception& e) {
    if (excepInfo) *excepInfo = {FSource, e.Message(), CodeOf(e)};
  } catch (const std::exception& e) {
    if (excepInfo) *excepInfo = {FSource, e.what(), E_FAIL};
  }
  return DISP_E_EXCEPTION;
}

TVariant InvokeByName(IDispatch* object, const std::string& name, std::vector<TVariant> args, TInvokeKind kind) {
  if (!object) OleCheck(E_POINTER);
  int32_t dispId = 0;
  OleCheck(object->GetIDOfName(name, &dispId));
  TVariant result;
  TExcepInfo info;
  HRESULT hr = object->Invoke(dispId, kind, args, &result, &info);
  // The member's own code is used when nonzero, DISP_E_EXCEPTION otherwise; every other failure
  // goes through OleCheck.
  if (hr == DISP_E_EXCEPTION) throw EOleException(info.Description, info.SCode ? info.SCode : hr, info.Source);
  OleCheck(hr);
  return result;
}
