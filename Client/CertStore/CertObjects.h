#pragma once
// The store's objects: the store (read from the certificate folder when it
// is created), its collection and one certificate.
#include <vector>

#include "CertFolder.h"
#include "CertStore_TLB.h"
#include "ComDispatch.h"

class TCertificate final : public TDispatchObject<ICertificate> {
public:
  explicit TCertificate(TStoredCertificate AStored);

  HRESULT get_SerialNumber(std::string* Value) override;
  HRESULT get_IssuerName(std::string* Value) override;
  HRESULT get_SubjectName(std::string* Value) override;
  HRESULT get_IssuerSerialNumber(std::string* Value) override;
  HRESULT get_EncodedContent(std::string* Value) override;
  HRESULT get_ValidFrom(TDateTime* Value) override;
  HRESULT get_ValidTo(TDateTime* Value) override;
  HRESULT Display() override;

private:
  TStoredCertificate FStored;
};

class TCertificates final : public TDispatchObject<ICertificates> {
public:
  explicit TCertificates(std::vector<TStoredCertificate> AStored);

  HRESULT get_Count(int32_t* Value) override;
  HRESULT get_Item(int32_t Index, ICertificate** Value) override;
  HRESULT Find(const std::string& IssuerName, const std::string& SerialNumber, ICertificate** Result) override;

  // The certificate with this issuer name and serial number (serials without regard to case); null for none.
  const TStoredCertificate* Lookup(const std::string& AIssuerName, const std::string& ASerialNumber) const;

private:
  std::vector<TStoredCertificate> FStored;
};

class TCertStore final : public TDispatchObject<ICertStore> {
public:
  TCertStore();

  HRESULT get_Certificates(ICertificates** Value) override;
  HRESULT Sign(const std::string& Text, const std::string& SerialNumber, const std::string& IssuerName,
               std::string* Result) override;
  HRESULT get_Folder(std::string* Value) override;

private:
  std::string FFolder;
  ComPtr<TCertificates> FCertificates;
};
