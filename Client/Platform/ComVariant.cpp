/*
 * TVariantObject holds one counted reference to an IUnknown: construction and copies AddRef a
 * non-null object, moves take it over, and the destructor releases it.
 */
#include "ComBase.h"

TVariantObject::TVariantObject(IUnknown* AObject) : FObject(AObject) {
  if (FObject) FObject->AddRef();
}

TVariantObject::TVariantObject(const TVariantObject& AOther) : TVariantObject(AOther.FObject) {}

TVariantObject::TVariantObject(TVariantObject&& AOther) noexcept : FObject(AOther.FObject) { AOther.FObject = nullptr; }

TVariantObject& TVariantObject::operator=(TVariantObject AOther) noexcept {
  std::swap(FObject, AOther.FObject);
  return *this;
}

TVariantObject::~TVariantObject() {
  if (FObject) FObject->Release();
}
