#pragma once
// TCorbaIntf: the CORBA transport. The three remote objects of the server
// (session provider, data-set provider, transaction engine) are reached
// through the bridge library "durnex.dll", whose classes are created from its
// file through the private class registry. Payloads travel as bytes in the
// "gzipv2" form; a lost connection is the same E_ABORT error as over HTTP.
#include <cstdint>
#include <string>

#include "ComPtr.h"
#include "HttpSettings.h"
#include "DurnexIntf.h"
#include "Durnex_TLB.h"

class TMemIniFile;

inline constexpr const char* SBridgeLibraryName = "Durnex.dll";
inline constexpr const char* SSessionProviderName = "SessionProvider";
inline constexpr const char* SDataSetProviderName = "DataSetProvider";
inline constexpr const char* STransactEngineName = "TransactEngine";

class KS_EXPORT TCorbaIntf : public IDurnex {
public:
  // Explicit locations, secured channel off.
  TCorbaIntf(const std::string& ASessionProviderLocation, const std::string& ADataSetProviderLocation,
             const std::string& ATransactEngineLocation);
  // Section CORBA of AIniFile, or of the settings file when it is null.
  explicit TCorbaIntf(const TMemIniFile* AIniFile);
  ~TCorbaIntf() override;

  std::string GetConnectionMode() override { return "CORBA"; }
  void Connect(const std::string& AUserName, bool ACertLogin) override;
  void Disconnect() override;
  void SetSessionID(int64_t ASessionID) override;
  void BeforeClose() override;
  std::string ProcessJob(const std::string& ATask, bool ACompress) override;
  int32_t StartJob(const std::string& ATask) override;
  int16_t CancelJob(int32_t AJobID) override;
  TVariant GetJobStatus(int32_t AJobID) override;
  std::string FetchJob(int32_t AJobID) override;
  TVariant GetMetadata(const std::string& AProviderName) override;

  const std::string& SessionProviderLocation() const { return FSessionProviderLocation; }
  const std::string& DataSetProviderLocation() const { return FDataSetProviderLocation; }
  const std::string& TransactEngineLocation() const { return FTransactEngineLocation; }
  const std::string& SSLCertificateProviderName() const { return FSSLCertificateProviderName; }
  bool UseSSL() const { return FUseSSL; }
  bool Connected() const { return static_cast<bool>(FOrb); }

  // Fills the locations still empty from AServer (host:port entries joined
  // by ";"); raises naming AFileName when one stays empty.
  void BuildLocations(const std::string& AServer, const std::string& AFileName);
  // Makes the bridge's classes creatable: registered already (the updater's
  // copy), else from the file beside the running program.
  static void EnsureBridgeRegistered();

private:
  void ConnectORB();
  void SetupSecuredChannel(const std::string& AUserName);
  template <class T>
  ComPtr<T> CreateService(const TGUID& AClassID, const std::string& ALocation, bool AResetTimeout);
  ITransactEngine& Engine() const;
  ComPtr<ITransactEngineEx> EngineEx() const;
  IDataSetProvider& DataSetProvider() const;
  void ResetSessionIDs() noexcept;

  std::string FSessionProviderLocation;
  std::string FDataSetProviderLocation;
  std::string FTransactEngineLocation;
  std::string FSSLCertificateProviderName;
  bool FUseSSL = false;
  size_t FMaxAnswerSize = DEFAULT_MAX_ANSWER_MB * size_t{1024 * 1024};  // MaxAnswerSize of section HTTP
  ComPtr<IORBProvider> FOrb;
  ComPtr<ISessionProvider> FSessionProvider;
  ComPtr<IDataSetProvider> FDataSetProvider;
  ComPtr<ITransactEngine> FTransactEngine;
};

// "corbaloc:iiop:1.2@" + host + "/" + AObjectName for every ";"-separated
// entry of AServer (empty entries kept), joined by ";".
KS_EXPORT std::string CorbaLocations(const std::string& AServer, const std::string& AObjectName);
