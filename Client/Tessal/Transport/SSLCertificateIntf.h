#pragma once
// SSLCertificateIntf: the certificate provider that the settings name
// (SSLProvider, "Library.Class" of the private class registry). It hands the
// CORBA transport the four values of the secured channel.
#include <string>

#include "ComBase.h"

struct ISSLCertificateProvider : IUnknown {
  static constexpr TGUID IID = KS_GUID("{7C0E5A3B-2D4F-4E61-9A8B-5C3D2E1F0A47}");
  using Base = IUnknown;
  virtual HRESULT GetCertificate(const std::string& AUserName, std::string* AValue) = 0;
  virtual HRESULT GetPrivateKey(const std::string& AUserName, std::string* AValue) = 0;
  virtual HRESULT GetKeyPassword(const std::string& AUserName, std::string* AValue) = 0;
  virtual HRESULT GetAuthority(std::string* AValue) = 0;
};
