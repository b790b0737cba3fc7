#pragma once
// The bridge library's contract (type library "Durnex"): its classes and the
// interfaces the CORBA transport calls, in slot order. Slots that carry no
// operation of ours are kept as placeholders so that the order stays that of
// the bridge. Texts are UTF-8; a byte buffer handed out through
// ITransactEngineEx comes from the task allocator and is freed by the caller
// with CoTaskMemFree.
#include <cstdint>
#include <string>

#include "ComBase.h"

inline constexpr TGUID LIBID_Durnex = KS_GUID("{E90A0A91-75A1-4391-B125-C5D42CCFDB70}");

inline constexpr TGUID CLSID_ORB = KS_GUID("{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}");
inline constexpr TGUID CLSID_DataSetProvider = KS_GUID("{267B87D1-7FB2-4CF3-A652-873882BDF402}");
inline constexpr TGUID CLSID_TransactEngine = KS_GUID("{FF070A59-E236-4D80-8F2B-9F07BFFFAAD9}");
inline constexpr TGUID CLSID_SessionProvider = KS_GUID("{555CDEF4-EBEE-494B-859B-B98BE1B22021}");

// The process's ORB.
struct IORBProvider : IDispatch {
  static constexpr TGUID IID = KS_GUID("{DEB23949-1C82-4F64-B16E-C4D4AE2EF84C}");
  using Base = IDispatch;
  virtual HRESULT Reserved1() = 0;
  // AFlags 1: the ORB works as a client only. Any other value: E_INVALIDARG.
  virtual HRESULT InitORB(int32_t AFlags) = 0;
};

// The secured channel of the ORB and the four certificate values for it.
struct IORBSSL : IDispatch {
  static constexpr TGUID IID = KS_GUID("{A86FBD91-D414-4197-9031-AE64623F9658}");
  using Base = IDispatch;
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT SetUseSSL(bool AUseSSL) = 0;
  virtual HRESULT SetCertificate(const std::string& AValue) = 0;
  virtual HRESULT SetPrivateKey(const std::string& AValue) = 0;
  virtual HRESULT SetKeyPassword(const std::string& AValue) = 0;
  virtual HRESULT SetAuthority(const std::string& AValue) = 0;
};

// What every remote object of the bridge has: where it is, the session, and
// how long its calls may take.
struct IService : IDispatch {
  static constexpr TGUID IID = KS_GUID("{A86FBD91-D414-4197-9031-AE64623F9657}");
  using Base = IDispatch;
  virtual HRESULT Reserved1() = 0;
  // One or more object references joined by ";"; they are tried in order.
  virtual HRESULT SetLocation(const std::string& ALocation) = 0;
  virtual HRESULT Reserved3() = 0;
  // Passed with every remote call; 0: no session.
  virtual HRESULT SetSessionID(int32_t ASessionID) = 0;
  virtual HRESULT Reserved5() = 0;
  // True: the location is read into object references (no network traffic);
  // false: they are dropped.
  virtual HRESULT SetActive(bool AActive) = 0;
  virtual HRESULT Reserved7() = 0;
  // Milliseconds a remote call of this object may take; 0: the ORB's default.
  virtual HRESULT SetCallTimeout(int32_t AMilliseconds) = 0;
};

struct ISessionProvider : IService {
  static constexpr TGUID IID = KS_GUID("{BB5A3643-D0D1-4BEB-A45E-13AB6FDB3E8F}");
  using Base = IService;
};

struct IDataSetProvider : IService {
  static constexpr TGUID IID = KS_GUID("{045B5F7C-8761-4B67-A0CB-61E2D6394883}");
  using Base = IService;
  virtual HRESULT DataSetReserved1() = 0;
  // The field descriptions as nested arrays (fields, header, params; each
  // types, names, lengths, scales).
  virtual HRESULT GetMetadata(const std::string& AProviderName, TVariant* AMetadata) = 0;
};

struct ITransactEngine : IService {
  static constexpr TGUID IID = KS_GUID("{2EEB7923-B34D-4B72-A99E-973DFAAC072D}");
  using Base = IService;
  virtual HRESULT EngineReserved1() = 0;
  virtual HRESULT StartJob(const std::string& ATask, int32_t* AJobID) = 0;
  virtual HRESULT EngineReserved3() = 0;
  // The six status values as an array.
  virtual HRESULT GetJobStatus(int32_t AJobID, TVariant* AStatus) = 0;
  virtual HRESULT CancelJob(int32_t AJobID, int16_t* AResult) = 0;
};

// Byte payloads ("gzipv2" form or UTF-8 text), obtained from ITransactEngine.
struct ITransactEngineEx : IUnknown {
  static constexpr TGUID IID = KS_GUID("{4BC670C9-9C2A-44E9-85B9-43CADD2FC898}");
  using Base = IUnknown;
  virtual HRESULT ProcessJob(int32_t ALength, const uint8_t* AData, int32_t* AResultLength,
                             uint8_t** AResult) = 0;
  virtual HRESULT FetchJob(int32_t AJobID, int32_t* AResultLength, uint8_t** AResult) = 0;
};
