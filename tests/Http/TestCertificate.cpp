#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace httptest {

namespace {

void AddExtension(X509* ACert, int ANid, const char* AValue) {
  X509V3_CTX ctx;
  // Both the issuer and the subject are the certificate itself, which is what the extension parser
  // needs for a self-signed certificate.
  X509V3_set_ctx(&ctx, ACert, ACert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, ANid, AValue);
  if (!ext) throw std::runtime_error("cannot build a certificate extension");
  X509_add_ext(ACert, ext, -1);
  X509_EXTENSION_free(ext);
}

void WritePem(const std::filesystem::path& APath, const std::function<int(FILE*)>& AWrite) {
  FILE* f = std::fopen(APath.c_str(), "w");
  // Throws when the file cannot be opened or when the PEM writer returns 0.
  if (!f || !AWrite(f)) throw std::runtime_error("cannot write " + APath.string());
  std::fclose(f);
}

}  // namespace

TTestCertificate WriteTestCertificate(const std::filesystem::path& AFolder, bool AExpired) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("cannot create a test key");
  // The version value is zero-based, so 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Offsets are in seconds. An expired certificate is valid from two days ago until one day ago;
  // otherwise it is valid from an hour ago until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), AExpired ? -2 * 24 * 3600 : -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), AExpired ? -24 * 3600 : 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Using the subject as the issuer name makes the certificate self-issued, so it can serve as its
  // own trust anchor.
  X509_set_issuer_name(cert.get(), name);
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) throw std::runtime_error("cannot sign the test certificate");
  TTestCertificate files{AFolder / "cert.pem", AFolder / "key.pem"};
  WritePem(files.CertFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  WritePem(files.KeyFile, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return files;
}

}  // namespace httptest
