#pragma once
// One certificate of the store as OpenSSL reads it: its names, serial
// numbers, validity (UTC), DER content and, when the folder holds it, the
// private key that belongs to it.
#include <memory>
#include <string>
#include <vector>

#include "KsTypes.h"

struct x509_st;
struct evp_pkey_st;

class TX509File {
public:
  // PEM or DER; nullptr when the file holds no certificate.
  static std::shared_ptr<TX509File> Load(const std::string& AFileName);

  std::string SerialNumber() const;  // upper-case hexadecimal, no separators
  std::string SubjectName() const;   // one line, in the certificate's order: "CN=demo,O=Ormit Demo"
  std::string IssuerName() const;
  TDateTime ValidFrom() const;  // UTC
  TDateTime ValidTo() const;    // UTC
  std::string DerBase64() const;
  std::string FileName() const { return FFileName; }
  // Lines "name: value" for the certificate window.
  std::vector<std::pair<std::string, std::string>> Details() const;

  // True when ACandidate signed this certificate.
  bool IssuedBy(const TX509File& ACandidate) const;
  // Loads the key from the file and keeps it when it matches the certificate.
  bool TakePrivateKey(const std::string& AKeyFile);
  bool HasPrivateKey() const { return static_cast<bool>(FKey); }
  // Base64 of the SHA-256 PKCS #1 v1.5 signature of the bytes; raises without a key.
  std::string SignBase64(const std::string& ABytes) const;

private:
  std::string FFileName;
  std::shared_ptr<x509_st> FCert;
  std::shared_ptr<evp_pkey_st> FKey;
};
