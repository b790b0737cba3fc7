/*
 * Wraps OpenSSL certificate and key objects held in shared_ptrs that carry their free functions,
 * so copies of a TX509File share them. Load parses a file as PEM first and then as DER. The
 * accessors turn names, serial and times into text or TDateTime. TakePrivateKey attaches a key
 * only when it matches the certificate, and SignBase64 needs that key.
 */
#include "X509File.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "KsBase64.h"
#include "KsDateTime.h"
#include "KsExceptions.h"

namespace {

// A file that cannot be opened yields an empty string, which then fails both parsers, so Load
// returns null rather than throwing.
std::string ReadAll(const std::string& AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using TBio = std::unique_ptr<BIO, decltype(&BIO_free)>;

TBio MemoryBio(const std::string& ABytes) {
  // BIO_new_mem_buf makes a read-only view over the string without copying it, so the string must
  // outlive the BIO; both stay inside one parse call.
  return TBio(BIO_new_mem_buf(ABytes.data(), static_cast<int>(ABytes.size())), BIO_free);
}

std::shared_ptr<X509> ParseCertificate(const std::string& ABytes) {
  TBio pem = MemoryBio(ABytes);
  // PEM is tried first; when the file holds several PEM certificates, only the first is read.
  if (X509* cert = PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)) return {cert, X509_free};
  const unsigned char* der = reinterpret_cast<const unsigned char*>(ABytes.data());
  // The DER attempt starts again at the first byte, because PEM reading works on its own BIO.
  if (X509* cert = d2i_X509(nullptr, &der, static_cast<long>(ABytes.size()))) return {cert, X509_free};
  return nullptr;
}

std::shared_ptr<EVP_PKEY> ParseKey(const std::string& ABytes) {
  TBio pem = MemoryBio(ABytes);
  if (EVP_PKEY* key = PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr)) return {key, EVP_PKEY_free};
  const unsigned char* der = reinterpret_cast<const unsigned char*>(ABytes.data());
  // d2i_AutoPrivateKey works out the key type from the DER content itself.
  if (EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(ABytes.size())))
    return {key, EVP_PKEY_free};
  return nullptr;
}

std::string NameText(const X509_NAME* AName) {
  TBio out(BIO_new(BIO_s_mem()), BIO_free);
  // Leaving out XN_FLAG_DN_REV keeps the certificate's own field order. Leaving out
  // ASN1_STRFLGS_ESC_MSB keeps UTF-8 bytes as they are instead of escaping them as \XX.
  X509_NAME_print_ex(out.get(), AName, 0, XN_FLAG_RFC2253 & ~XN_FLAG_DN_REV & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  // The memory BIO data is not null-terminated, so the returned length bounds the string.
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

TDateTime TimeUtc(const ASN1_TIME* ATime) {
  std::tm parts{};
  if (!ATime || ASN1_TIME_to_tm(ATime, &parts) != 1) throw Exception("The certificate's validity cannot be read");
  // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1. The value stays
  // in UTC.
  return EncodeDateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                        parts.tm_sec, 0);
}

std::string Fingerprint(X509* ACert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // When the digest fails, the fingerprint row is left empty.
  if (X509_digest(ACert, EVP_sha256(), digest, &length) != 1) return {};
  static const char* const hex = "0123456789ABCDEF";
  std::string text;
  // Each byte becomes two upper-case hex digits with colons between bytes. The 32 bytes of a
  // SHA-256 digest give 32*2+31 = 95 characters, and a byte 0x0A gives "0A".
  for (unsigned int i = 0; i < length; ++i) {
    if (i) text += ':';
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace

std::shared_ptr<TX509File> TX509File::Load(const std::string& AFileName) {
  std::shared_ptr<X509> cert = ParseCertificate(ReadAll(AFileName));
  if (!cert) return nullptr;
  auto file = std::make_shared<TX509File>();
  file->FFileName = AFileName;
  file->FCert = std::move(cert);
  return file;
}

std::string TX509File::SerialNumber() const {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(FCert.get()), nullptr),
                                                     BN_free);
  // BN_bn2hex writes whole bytes in upper case, so serial 10 gives "0A". When the conversion
  // fails, the result is an empty string.
  char* hex = number ? BN_bn2hex(number.get()) : nullptr;
  std::string text = hex ? hex : "";
  OPENSSL_free(hex);
  return text;
}

std::string TX509File::SubjectName() const { return NameText(X509_get_subject_name(FCert.get())); }

std::string TX509File::IssuerName() const { return NameText(X509_get_issuer_name(FCert.get())); }

TDateTime TX509File::ValidFrom() const { return TimeUtc(X509_get0_notBefore(FCert.get())); }

TDateTime TX509File::ValidTo() const { return TimeUtc(X509_get0_notAfter(FCert.get())); }

std::string TX509File::DerBase64() const {
  unsigned char* der = nullptr;
  // With *der null, i2d_X509 allocates the buffer itself; it is freed once its bytes are copied.
  const int length = i2d_X509(FCert.get(), &der);
  if (length <= 0) throw Exception("The certificate cannot be encoded");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return Base64Encode(bytes);
}

std::vector<std::pair<std::string, std::string>> TX509File::Details() const {
  // A get0 pointer is borrowed from the certificate and is not freed here.
  EVP_PKEY* key = X509_get0_pubkey(FCert.get());
  return {
      {"Субъект", SubjectName()},
      {"Издатель", IssuerName()},
      {"Серийный номер", SerialNumber()},
      {"Версия", std::to_string(X509_get_version(FCert.get()) + 1)},
      {"Открытый ключ", key ? std::string(OBJ_nid2ln(EVP_PKEY_base_id(key))) + " " +
                                  std::to_string(EVP_PKEY_bits(key)) + " бит"
                            : std::string()},
      {"Отпечаток SHA-256", Fingerprint(FCert.get())},
      {"Закрытый ключ", HasPrivateKey() ? "есть" : "нет"},
  };
}

bool TX509File::IssuedBy(const TX509File& ACandidate) const {
  // The cheap name comparison comes first; only a candidate whose subject matches this
  // certificate's issuer is checked by signature.
  if (X509_NAME_cmp(X509_get_issuer_name(FCert.get()), X509_get_subject_name(ACandidate.FCert.get())) != 0)
    return false;
  EVP_PKEY* key = X509_get0_pubkey(ACandidate.FCert.get());
  // X509_verify returns 1 only for a valid signature; errors and mismatches both give false.
  return key && X509_verify(FCert.get(), key) == 1;
}

bool TX509File::TakePrivateKey(const std::string& AKeyFile) {
  std::shared_ptr<EVP_PKEY> key = ParseKey(ReadAll(AKeyFile));
  // On failure FKey is left as it was. The key is kept only when X509_check_private_key pairs it
  // with the certificate's public key.
  if (!key || X509_check_private_key(FCert.get(), key.get()) != 1) return false;
  FKey = std::move(key);
  return true;
}

std::string TX509File::SignBase64(const std::string& ABytes) const {
  if (!FKey) throw Exception("The certificate has no private key in the store");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t length = 0;
  // The first EVP_DigestSign, with null output, only reports the largest signature size for this
  // key.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, FKey.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(ABytes.data()),
                     ABytes.size()) != 1)
    throw Exception("The text cannot be signed");
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(ABytes.data()), ABytes.size()) != 1)
    throw Exception("The text cannot be signed");
  // The second call reports the length actually written, which can be shorter than the first
  // estimate, so the buffer is trimmed.
  signature.resize(length);
  return Base64Encode(signature);
}
