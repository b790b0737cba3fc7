#pragma once
// The login window's side of the certificate store: the store created by its
// class identifier, its certificates read into rows, and the signing of the
// key phrase of a certificate login.
#include <random>
#include <string>
#include <vector>

#include "CertStore_TLB.h"
#include "ComPtr.h"
#include "KsExceptions.h"
#include "KsTypes.h"

struct TCertRow {
  int32_t PseudoId = 0;
  std::string Subject;
  std::string SerialNumber;
  std::string Issuer;
  std::string IssuerSerialNumber;
  TDateTime ValidFrom = 0;  // UTC
  TDateTime ValidBy = 0;    // UTC
  std::string EncodedBlob;
};

// The store through the private class registry; raises when it cannot be created.
KS_EXPORT ComPtr<ICertStore> CreateCertStore();
KS_EXPORT ComPtr<ICertificates> StoreCertificates(ICertStore* AStore);
KS_EXPORT int32_t CertificateCount(ICertificates* ACertificates);
// The row of the certificate at AIndex; raises when it cannot be read.
KS_EXPORT TCertRow ReadCertRow(ICertificates* ACertificates, int32_t AIndex, std::mt19937& ARandom);
// Signs the text with the key of the certificate (serial number, issuer name).
KS_EXPORT std::string SignWithCertificate(ICertStore* AStore, const std::string& AText, const TCertRow& ARow);
// The certificate of the row, or null when the store no longer holds it.
KS_EXPORT ComPtr<ICertificate> FindCertificate(ICertStore* AStore, const TCertRow& ARow);
// A new GUID in braces: the key phrase of a certificate login.
KS_EXPORT std::string NewKeyPhrase();
