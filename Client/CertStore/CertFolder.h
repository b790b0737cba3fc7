#pragma once
// The user's certificate folder and what it holds. Every file with a
// certificate (PEM or DER, any name) counts; a certificate's private key is
// the file of the same name with the extension ".key" (PEM or DER, not
// encrypted). Certificates without their key are the authorities: they give
// the issuer serial numbers and are not listed.
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "X509File.h"

// $XDG_DATA_HOME/Ormit/Certificates (the user's data folder).
KS_EXPORT std::string CertificateFolder();

struct TStoredCertificate {
  std::shared_ptr<TX509File> Certificate;
  std::string IssuerSerialNumber;  // empty when the folder lacks the authority
};

// The certificates with their private key, in file-name order; none for a
// missing folder; raises when the folder cannot be read.
std::vector<TStoredCertificate> ReadCertificateFolder(const std::string& AFolder);
