#pragma once
// Implementation helpers: a reference-counted base that answers
// QueryInterface for the listed interfaces and their parents, and the class
// factory an in-process server hands out from DllGetClassObject.
//
//   class TMyObject : public TComObject<IMyInterface> { ... };
//   extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
//     if (clsid == CLSID_My) return CreateClassFactory<TMyObject>(iid, out);
//     return NoClassObject(out);
//   }
#include <atomic>
#include <new>
#include <type_traits>

#include "ComBase.h"
#include "ComPtr.h"

template <class... Interfaces>
class TComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");

public:
  HRESULT QueryInterface(const TGUID& iid, void** out) override {
    if (!out) return E_POINTER;
    void* found = nullptr;
    ((found = found ? found : FindInChain<Interfaces>(static_cast<Interfaces*>(this), iid)), ...);
    *out = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

protected:
  TComObject() = default;
  ~TComObject() override = default;

private:
  // I itself, or one of the interfaces it derives from, as the matching subobject.
  template <class I>
  static void* FindInChain(I* self, const TGUID& iid) {
    if (iid == I::IID) return self;
    if constexpr (std::is_same_v<I, IUnknown>) {
      return nullptr;
    } else {
      return FindInChain<typename I::Base>(static_cast<typename I::Base*>(self), iid);
    }
  }

  std::atomic<uint32_t> FRefCount{0};
};

// Creates the object and returns the first reference to it.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Creates T (default-constructed) for every CreateInstance call.
template <class T>
class TClassFactory final : public TComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      return MakeComObject<T>()->QueryInterface(iid, out);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT LockServer(bool) override { return S_OK; }  // modules are never unloaded
};

// The body of DllGetClassObject for a class implemented by T.
template <class T>
HRESULT CreateClassFactory(const TGUID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    return MakeComObject<TClassFactory<T>>()->QueryInterface(iid, out);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The answer of DllGetClassObject for a class the module does not serve.
inline HRESULT NoClassObject(void** out) {
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
