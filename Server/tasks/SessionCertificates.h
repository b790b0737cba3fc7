#pragma once
// Certificate checks of the session requests: a login certificate is the
// Base64 of its DER form, issued by the demo certification authority and
// valid now; a key phrase is signed with the certificate's key (SHA-256,
// PKCS #1 v1.5, Base64).
#include <memory>
#include <string>

struct x509_st;

struct TDemoCertificate {
  std::string Serial;        // upper-case hexadecimal, no separators
  std::string IssuerSerial;  // the issuing authority's serial, same form
  std::shared_ptr<x509_st> Certificate;
};

// Throws TTaskError when the text is not such a certificate.
TDemoCertificate VerifyLoginCertificate(const std::string& AEncodedBlob);
bool VerifyPhraseSignature(const TDemoCertificate& ACertificate, const std::string& APhrase,
                           const std::string& ASignatureBase64);
