#pragma once
// A smart pointer holding one reference to a COM-like object.
#include <cstddef>
#include <utility>

#include "ComBase.h"
#include "ComErrors.h"

template <class T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on p.
  ComPtr(T* p) : FPtr(p) { AddRefIfAny(); }
  ComPtr(const ComPtr& other) : FPtr(other.FPtr) { AddRefIfAny(); }
  ComPtr(ComPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(FPtr, other.FPtr);
    return *this;
  }

  // Adopts a reference the caller already owns (an out parameter's result).
  static ComPtr Attach(T* p) {
    ComPtr result;
    result.FPtr = p;
    return result;
  }
  // Gives the reference away to the caller.
  T* Detach() { return std::exchange(FPtr, nullptr); }

  void Reset() {
    if (T* p = std::exchange(FPtr, nullptr)) p->Release();
  }
  // Releases the current object and hands out the slot for an out parameter.
  void** ReleaseAndGetAddressOf() {
    Reset();
    return reinterpret_cast<void**>(&FPtr);
  }

  // The same, typed, for an out parameter of an interface method.
  T** Put() {
    Reset();
    return &FPtr;
  }

  T* Get() const { return FPtr; }
  T* operator->() const { return FPtr; }
  T& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.FPtr == b.FPtr; }

  // QueryInterface for U; a null pointer when the object lacks it.
  template <class U>
  ComPtr<U> TryAs() const {
    ComPtr<U> result;
    if (FPtr) FPtr->QueryInterface(U::IID, result.ReleaseAndGetAddressOf());
    return result;
  }
  // QueryInterface for U; EOleSysError when the object lacks it.
  template <class U>
  ComPtr<U> As() const {
    if (!FPtr) OleCheck(E_POINTER);
    ComPtr<U> result;
    OleCheck(FPtr->QueryInterface(U::IID, result.ReleaseAndGetAddressOf()));
    return result;
  }

private:
  void AddRefIfAny() {
    if (FPtr) FPtr->AddRef();
  }
  T* FPtr = nullptr;
};
