/*
 * Fills the user's certificate folder, under the roaming application-data folder of the current
 * environment, with PEM files. These are either certificates made here with OpenSSL, each
 * self-signed on a fresh P-256 key and saved as <common name>.crt with an optional <common
 * name>.key beside it, or the demo files copied from the source tree. The constructor creates the
 * folder, so either filler can run right after it.
 */
#include "CertFolderFixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "KsFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr long kSecondsPerHour = 3600;

// Opens the file for writing as an OpenSSL BIO and runs the given PEM writer on it. A failed open,
// or a writer result other than 1, throws with the file name. The BIO is freed on every path,
// which closes the file.
void WritePem(const fs::path& AFile, int (*AWrite)(BIO*, void*), void* AObject) {
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(AFile.c_str(), "w"), BIO_free);
  if (!out || AWrite(out.get(), AObject) != 1) throw std::runtime_error("cannot write " + AFile.string());
}

}  // namespace

TCertFolder::TCertFolder() : FPath(GetRoamingAppDataFolder() + "/Ormit/Certificates") {
  fs::create_directories(FPath);
}

void TCertFolder::AddSelfSigned(const std::string& ACommonName, int AFromHours, int AToHours, bool AWithKey) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("no key or certificate");
  // The version field counts from zero, so 2 makes an X.509 v3 certificate.
  X509_set_version(cert.get(), 2);
  // The serial is the low 24 bits of the name's hash, so it is positive and the same for a name
  // within one run; two names can share a serial.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::hash<std::string>()(ACommonName) & 0xFFFFFF));
  // Validity is relative to now, so a negative AFromHours starts it in the past. The product is
  // computed as long because kSecondsPerHour is long.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), AFromHours * kSecondsPerHour);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), AToHours * kSecondsPerHour);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(ACommonName.c_str()),
                             -1, -1, 0);
  // The issuer is the subject itself, which is what makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("cannot sign");
  // The captureless lambdas convert to the plain function pointer that WritePem takes.
  WritePem(FPath / (ACommonName + ".crt"), [](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); },
           cert.get());
  if (AWithKey)
    WritePem(FPath / (ACommonName + ".key"),
             [](BIO* b, void* k) {
               return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
             },
             key.get());
}

void TCertFolder::CopyDemo() {
  // Every demo file is copied, replacing any file of the same name already in the folder.
  for (const auto& entry : fs::directory_iterator(fs::path(KS_SOURCE_DIR) / "Client/CertStore/demo"))
    fs::copy_file(entry.path(), FPath / entry.path().filename(), fs::copy_options::overwrite_existing);
}
