#pragma once
// Late binding made simple: an object keeps a table of its members (number,
// name, kind, handler) and answers IDispatch from it; callers invoke members
// by name and get errors back as exceptions.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ComBase.h"
#include "ComObject.h"
#include "KsText.h"

using TDispatchHandler = std::function<TVariant(std::vector<TVariant>& args)>;

class KS_EXPORT TDispatchMembers {
public:
  // source: the name reported with errors raised by the members.
  explicit TDispatchMembers(std::string source) : FSource(std::move(source)) {}

  // A get and a put of one property share the number and the name.
  void Add(int32_t dispId, const std::string& name, TInvokeKind kind, TDispatchHandler handler);

  HRESULT GetIDOfName(const std::string& name, int32_t* dispId) const;
  // An Exception raised by the handler becomes DISP_E_EXCEPTION with its
  // message, this table's source and the error code it carried (if any).
  HRESULT Invoke(int32_t dispId, TInvokeKind kind, std::vector<TVariant>& args, TVariant* result,
                 TExcepInfo* excepInfo) const;

private:
  std::string FSource;
  std::map<std::string, int32_t, TextLess> FNames;
  std::map<std::pair<int32_t, TInvokeKind>, TDispatchHandler> FHandlers;
};

// Calls a member by name. A member's error raises EOleException (message,
// code and source of the member); any other failure raises EOleSysError.
KS_EXPORT TVariant InvokeByName(IDispatch* object, const std::string& name, std::vector<TVariant> args = {},
                                TInvokeKind kind = TInvokeKind::ikMethod);

// An object answering IDispatch from its member table; the subclass fills
// FMembers in its constructor.
template <class... Interfaces>
class TDispatchObject : public TComObject<Interfaces...> {
public:
  HRESULT GetIDOfName(const std::string& name, int32_t* dispId) override {
    return FMembers.GetIDOfName(name, dispId);
  }
  HRESULT Invoke(int32_t dispId, TInvokeKind kind, std::vector<TVariant>& args, TVariant* result,
                 TExcepInfo* excepInfo) override {
    return FMembers.Invoke(dispId, kind, args, result, excepInfo);
  }

protected:
  explicit TDispatchObject(std::string source) : FMembers(std::move(source)) {}
  TDispatchMembers FMembers;
};
