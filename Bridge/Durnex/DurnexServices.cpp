/*
 * Implements TServiceObject and the three service classes built on it. Each constructor registers
 * dispatch members that unpack variant arguments and call the matching interface method. Each
 * interface method runs its body in BridgeCall, so an exception becomes an HRESULT with error
 * info. Remote calls go through FRemote, which must be bound first: SetLocation stores the address
 * and SetActive(true) binds it. Replies become TVariant arrays or task-allocator buffers.
 */
#include <cstring>
#include <limits>

#include "ComMemory.h"
#include "DurnexObjects.h"
#include "DurnexOrb.h"

namespace {

std::string ToString(const char* AText) { return AText ? AText : ""; }

// A reply's bytes in a task-allocator buffer the caller frees.
void HandOut(const Kelda::Bytes& ABytes, int32_t* ALength, uint8_t** AData) {
  // CORBA lengths are unsigned 32-bit values. Anything above INT32_MAX cannot be reported through
  // the int32_t length, so it is refused before any allocation.
  if (ABytes.length() > static_cast<CORBA::ULong>(std::numeric_limits<int32_t>::max()))
    throw EOleSysError("Ответ сервера слишком велик", E_OUTOFMEMORY);
  // An empty reply still gets a one-byte buffer, so the caller receives a non-null pointer with
  // length 0.
  auto* buffer = static_cast<uint8_t*>(CoTaskMemAlloc(ABytes.length() ? ABytes.length() : 1));
  if (!buffer) throw EOleSysError("Недостаточно памяти для ответа сервера", E_OUTOFMEMORY);
  if (ABytes.length()) std::memcpy(buffer, ABytes.get_buffer(), ABytes.length());
  *AData = buffer;
  *ALength = static_cast<int32_t>(ABytes.length());
}

void CheckOut(const void* APointer) {
  if (!APointer) throw EOleSysError("Недопустимый указатель", E_POINTER);
}

// Each element is widened to int64_t, the integer kind the variants carry.
TVariant LongsVariant(const Kelda::Longs& AValues) {
  TVariantArray items;
  for (CORBA::ULong i = 0; i < AValues.length(); ++i) items.emplace_back(int64_t{AValues[i]});
  return items;
}

TVariant TextsVariant(const Kelda::Texts& AValues) {
  TVariantArray items;
  for (CORBA::ULong i = 0; i < AValues.length(); ++i) items.emplace_back(ToString(AValues[i].in()));
  return items;
}

// Always four arrays, in this order: types, names, lengths, scales.
TVariant FieldDefsVariant(const Kelda::FieldDefs& ADefs) {
  return TVariantArray{LongsVariant(ADefs.types), TextsVariant(ADefs.names), LongsVariant(ADefs.lengths),
                       LongsVariant(ADefs.scales)};
}

// A missing argument and an argument of another type both report DISP_E_BADPARAMCOUNT.
int64_t IntArg(const std::vector<TVariant>& AArgs, size_t AIndex) {
  if (AIndex >= AArgs.size() || !std::holds_alternative<int64_t>(AArgs[AIndex].value))
    throw EOleSysError("Неверные параметры вызова", DISP_E_BADPARAMCOUNT);
  return std::get<int64_t>(AArgs[AIndex].value);
}

std::string TextArg(const std::vector<TVariant>& AArgs, size_t AIndex) {
  if (AIndex >= AArgs.size() || !AArgs[AIndex].IsText())
    throw EOleSysError("Неверные параметры вызова", DISP_E_BADPARAMCOUNT);
  return AArgs[AIndex].Text();
}

}  // namespace

template <class Intf, class T>
TServiceObject<Intf, T>::TServiceObject(std::string ASource)
    : TDispatchObject<Intf>(ASource), FSource(std::move(ASource)) {
  // Registers dispatch ids 2, 4, 6 and 8; the derived classes add their own members from 10 up.
  auto& members = this->FMembers;
  members.Add(2, "SetLocation", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    SafeCallCheck(SetLocation(TextArg(args, 0)));
    return {};
  });
  members.Add(4, "SetSessionID", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    SafeCallCheck(SetSessionID(static_cast<int32_t>(IntArg(args, 0))));
    return {};
  });
  members.Add(6, "SetActive", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    // Only a real bool is accepted; an integer 0 or 1 is refused.
    if (args.size() != 1 || !std::holds_alternative<bool>(args[0].value))
      throw EOleSysError("Неверные параметры вызова", DISP_E_BADPARAMCOUNT);
    SafeCallCheck(SetActive(std::get<bool>(args[0].value)));
    return {};
  });
  members.Add(8, "SetCallTimeout", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    SafeCallCheck(SetCallTimeout(static_cast<int32_t>(IntArg(args, 0))));
    return {};
  });
}

template <class Intf, class T>
HRESULT TServiceObject<Intf, T>::SetLocation(const std::string& ALocation) {
  // Only stores the location and drops any binding; nothing is contacted until SetActive(true)
  // binds again.
  return BridgeCall(FSource, [&] {
    FLocation = ALocation;
    FRemote.Unbind();
  });
}

template <class Intf, class T>
HRESULT TServiceObject<Intf, T>::SetSessionID(int32_t ASessionID) {
  return BridgeCall(FSource, [&] { ChangeSession(ASessionID); });
}

template <class Intf, class T>
HRESULT TServiceObject<Intf, T>::SetActive(bool AActive) {
  // Binding applies the default call time-out to every reference, so an earlier SetCallTimeout is
  // not kept. SetActive(true) on an object that is already bound rebinds it.
  return BridgeCall(FSource, [&] {
    if (AActive) FRemote.Bind(FLocation, DefaultCallTimeout());
    else FRemote.Unbind();
  });
}

template <class Intf, class T>
HRESULT TServiceObject<Intf, T>::SetCallTimeout(int32_t AMilliseconds) {
  return BridgeCall(FSource, [&] {
    // 0 selects DefaultCallTimeout (300000 ms unless the environment sets another value). The
    // time-out acts only on the references bound now.
    if (AMilliseconds < 0) throw EOleSysError("Неверное время ожидания: " + std::to_string(AMilliseconds), E_INVALIDARG);
    FRemote.SetCallTimeout(AMilliseconds == 0 ? DefaultCallTimeout() : static_cast<uint32_t>(AMilliseconds));
  });
}

// --- Session provider ---

TSessionProviderObject::TSessionProviderObject() : TServiceObject("Durnex.SessionProvider") {}

// A nonzero id is attached on the server; if Attach throws, the old id stays. Zero detaches the
// previous id, which is cleared first so it is gone even when Detach throws. Zero with no previous
// id tells the server nothing, and a new nonzero id replaces the old one without a Detach.
void TSessionProviderObject::ChangeSession(int32_t ASessionID) {
  const CORBA::ULong previous = Session();
  if (ASessionID != 0) {
    FRemote.Call([&](Kelda::SessionProvider_ptr AProvider) { AProvider->Attach(static_cast<CORBA::ULong>(ASessionID)); });
  } else if (previous != 0) {
    // The id is let go also when the server cannot be told.
    FSessionID = 0;
    FRemote.Call([&](Kelda::SessionProvider_ptr AProvider) { AProvider->Detach(previous); });
  }
  FSessionID = ASessionID;
}

// --- Data-set provider ---

TDataSetProviderObject::TDataSetProviderObject() : TServiceObject("Durnex.DataSetProvider") {
  FMembers.Add(10, "GetMetadata", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    TVariant metadata;
    SafeCallCheck(GetMetadata(TextArg(args, 0), &metadata));
    return metadata;
  });
}

HRESULT TDataSetProviderObject::GetMetadata(const std::string& AProviderName, TVariant* AMetadata) {
  return BridgeCall(FSource, [&] {
    CheckOut(AMetadata);
    // The reply becomes three field-definition arrays: fields, header and params.
    Kelda::Metadata_var metadata = FRemote.Call(
        [&](Kelda::DataSetProvider_ptr AProvider) { return AProvider->GetMetadata(Session(), AProviderName.c_str()); });
    *AMetadata = TVariantArray{FieldDefsVariant(metadata->fields), FieldDefsVariant(metadata->header),
                               FieldDefsVariant(metadata->params)};
  });
}

// --- Transaction engine ---

TTransactEngineObject::TTransactEngineObject() : TServiceObject("Durnex.TransactEngine") {
  // StartJob returns the job id as a variant, and CancelJob turns its -1/0 result into a bool.
  FMembers.Add(10, "StartJob", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    int32_t id = 0;
    SafeCallCheck(StartJob(TextArg(args, 0), &id));
    return TVariant(id);
  });
  FMembers.Add(12, "GetJobStatus", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    TVariant status;
    SafeCallCheck(GetJobStatus(static_cast<int32_t>(IntArg(args, 0)), &status));
    return status;
  });
  FMembers.Add(13, "CancelJob", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    int16_t result = 0;
    SafeCallCheck(CancelJob(static_cast<int32_t>(IntArg(args, 0)), &result));
    return TVariant(result != 0);
  });
}

// ITransactEngineEx is a second base, so its pointer is cast here and counted on the shared
// reference count. A null out, or any other iid, goes to the dispatch chain.
HRESULT TTransactEngineObject::QueryInterface(const TGUID& iid, void** out) {
  if (out && iid == ITransactEngineEx::IID) {
    *out = static_cast<ITransactEngineEx*>(this);
    AddRef();
    return S_OK;
  }
  return TServiceObject::QueryInterface(iid, out);
}

HRESULT TTransactEngineObject::StartJob(const std::string& ATask, int32_t* AJobID) {
  return BridgeCall(FSource, [&] {
    CheckOut(AJobID);
    *AJobID = FRemote.Call([&](Kelda::TransactEngine_ptr AEngine) { return AEngine->StartJob(Session(), ATask.c_str()); });
  });
}

HRESULT TTransactEngineObject::GetJobStatus(int32_t AJobID, TVariant* AStatus) {
  return BridgeCall(FSource, [&] {
    CheckOut(AStatus);
    Kelda::JobStatus_var status =
        FRemote.Call([&](Kelda::TransactEngine_ptr AEngine) { return AEngine->GetJobStatus(Session(), AJobID); });
    *AStatus = TVariantArray{int64_t{status->globalWorkAmount}, int64_t{status->globalCompletionStatus},
                             ToString(status->globalTaskName.in()), int64_t{status->localWorkAmount},
                             int64_t{status->localCompletionStatus}, ToString(status->localTaskName.in())};
  });
}

HRESULT TTransactEngineObject::CancelJob(int32_t AJobID, int16_t* AResult) {
  return BridgeCall(FSource, [&] {
    CheckOut(AResult);
    // Reports -1 for true and 0 for false through the int16_t.
    bool cancelled =
        FRemote.Call([&](Kelda::TransactEngine_ptr AEngine) { return AEngine->CancelJob(Session(), AJobID); });
    *AResult = cancelled ? -1 : 0;
  });
}

HRESULT TTransactEngineObject::ProcessJob(int32_t ALength, const uint8_t* AData, int32_t* AResultLength,
                                          uint8_t** AResult) {
  return BridgeCall(FSource, [&] {
    // Both outputs are checked and then cleared, so any later failure leaves a null buffer and
    // length 0.
    CheckOut(AResultLength);
    CheckOut(AResult);
    *AResult = nullptr;
    *AResultLength = 0;
    // A zero length may come with a null AData. A negative length, or a positive one without data,
    // is E_INVALIDARG.
    if (ALength < 0 || (ALength > 0 && !AData))
      throw EOleSysError("Неверная длина задания: " + std::to_string(ALength), E_INVALIDARG);
    // The caller's bytes are lent to the request, not copied.
    Kelda::Bytes task(static_cast<CORBA::ULong>(ALength), static_cast<CORBA::ULong>(ALength),
                      const_cast<CORBA::Octet*>(AData), false);
    // AData must stay valid until the remote call returns, since task only points at it.
    Kelda::Bytes_var answer =
        FRemote.Call([&](Kelda::TransactEngine_ptr AEngine) { return AEngine->ProcessJob(Session(), task); });
    HandOut(answer.in(), AResultLength, AResult);
  });
}

HRESULT TTransactEngineObject::FetchJob(int32_t AJobID, int32_t* AResultLength, uint8_t** AResult) {
  return BridgeCall(FSource, [&] {
    CheckOut(AResultLength);
    CheckOut(AResult);
    *AResult = nullptr;
    *AResultLength = 0;
    // Handed out the same way as ProcessJob's reply; the caller frees the buffer with
    // CoTaskMemFree.
    Kelda::Bytes_var answer =
        FRemote.Call([&](Kelda::TransactEngine_ptr AEngine) { return AEngine->FetchJob(Session(), AJobID); });
    HandOut(answer.in(), AResultLength, AResult);
  });
}

// The template's members are defined only in this file, so these instantiations give the linker
// the three service bases.
template class TServiceObject<ISessionProvider, Kelda::SessionProvider>;
template class TServiceObject<IDataSetProvider, Kelda::DataSetProvider>;
template class TServiceObject<ITransactEngine, Kelda::TransactEngine>;
