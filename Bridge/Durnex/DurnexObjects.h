#pragma once
// The bridge's classes: the ORB and one object per remote object of the
// server. Every method returns an HRESULT and leaves its message as error
// info; nothing is thrown across the interface.
#include <cstdint>
#include <string>

#include "ComDispatch.h"
#include "Durnex.hh"
#include "DurnexRemote.h"
#include "DurnexSecureChannel.h"
#include "Durnex_TLB.h"

class TORBObject : public TDispatchObject<IORBProvider, IORBSSL> {
public:
  TORBObject();
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT InitORB(int32_t AFlags) override;
  HRESULT SetUseSSL(bool AUseSSL) override;
  // The four certificate values: PEM file names and the key's password.
  HRESULT SetCertificate(const std::string& AValue) override { return Keep(FSettings.CertificateFile, AValue); }
  HRESULT SetPrivateKey(const std::string& AValue) override { return Keep(FSettings.PrivateKeyFile, AValue); }
  HRESULT SetKeyPassword(const std::string& AValue) override { return Keep(FSettings.KeyPassword, AValue); }
  HRESULT SetAuthority(const std::string& AValue) override { return Keep(FSettings.AuthorityFile, AValue); }

private:
  HRESULT Keep(std::string& AField, const std::string& AValue);
  void Publish();
  bool FUseSSL = false;
  TSecureChannelSettings FSettings;
};

// IService over one remote object of type T; Intf is the class's own interface.
template <class Intf, class T>
class TServiceObject : public TDispatchObject<Intf> {
public:
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT SetLocation(const std::string& ALocation) override;
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT SetSessionID(int32_t ASessionID) override;
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT SetActive(bool AActive) override;
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT SetCallTimeout(int32_t AMilliseconds) override;

protected:
  TServiceObject(std::string ASource);
  // The session id as the remote calls carry it.
  CORBA::ULong Session() const { return static_cast<CORBA::ULong>(FSessionID); }
  // A session provider tells the server; the others only keep the id.
  virtual void ChangeSession(int32_t ASessionID) { FSessionID = ASessionID; }

  std::string FSource;
  std::string FLocation;
  int32_t FSessionID = 0;
  TRemoteObject<T> FRemote;
};

class TSessionProviderObject : public TServiceObject<ISessionProvider, Kelda::SessionProvider> {
public:
  TSessionProviderObject();

protected:
  void ChangeSession(int32_t ASessionID) override;
};

class TDataSetProviderObject : public TServiceObject<IDataSetProvider, Kelda::DataSetProvider> {
public:
  TDataSetProviderObject();
  HRESULT DataSetReserved1() override { return E_NOTIMPL; }
  HRESULT GetMetadata(const std::string& AProviderName, TVariant* AMetadata) override;
};

class TTransactEngineObject : public TServiceObject<ITransactEngine, Kelda::TransactEngine>,
                              public ITransactEngineEx {
public:
  TTransactEngineObject();
  // ITransactEngineEx is answered beside the dispatch chain.
  HRESULT QueryInterface(const TGUID& iid, void** out) override;
  uint32_t AddRef() override { return TServiceObject::AddRef(); }
  uint32_t Release() override { return TServiceObject::Release(); }

  HRESULT EngineReserved1() override { return E_NOTIMPL; }
  HRESULT StartJob(const std::string& ATask, int32_t* AJobID) override;
  HRESULT EngineReserved3() override { return E_NOTIMPL; }
  HRESULT GetJobStatus(int32_t AJobID, TVariant* AStatus) override;
  HRESULT CancelJob(int32_t AJobID, int16_t* AResult) override;

  HRESULT ProcessJob(int32_t ALength, const uint8_t* AData, int32_t* AResultLength, uint8_t** AResult) override;
  HRESULT FetchJob(int32_t AJobID, int32_t* AResultLength, uint8_t** AResult) override;
};
