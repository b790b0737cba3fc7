/*
 * Checks a login certificate sent as Base64 DER against an embedded demo authority, and checks a
 * signature over a phrase made with that certificate's key. VerifyLoginCertificate decodes, parses
 * and verifies the chain at the current time, throwing error 1013 with a reason on any failure. It
 * returns both serial numbers along with the parsed certificate. VerifyPhraseSignature takes that
 * result and answers false rather than throwing.
 */
#include "SessionCertificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "SessionDemoCertificate.h"
#include "TaskRegistry.h"

namespace {

constexpr int ERR_BAD_CERTIFICATE = 1013;

[[noreturn]] void Refuse(const std::string& AReason) {
  throw TTaskError(ERR_BAD_CERTIFICATE, "Сертификат не прошёл проверку.", AReason);
}

// Base64 without line breaks; nothing on malformed input.
std::string DecodeBase64(const std::string& AText) {
  // EVP_DecodeBlock takes only whole four-character groups, so other lengths fail here, and
  // FromDer then rejects the empty bytes.
  if (AText.empty() || AText.size() % 4 != 0) return {};
  std::string bytes(AText.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(AText.data()), static_cast<int>(AText.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts "=" padding as decoded zero bytes, so they are cut off: "QQ==" gives
  // length 3 minus 2, which is one byte.
  size_t padding = (AText.end()[-1] == '=') + (AText.end()[-2] == '=');
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

std::shared_ptr<X509> FromDer(const std::string& ADer) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(ADer.data());
  return std::shared_ptr<X509>(d2i_X509(nullptr, &data, static_cast<long>(ADer.size())), X509_free);
}

std::shared_ptr<X509> DemoAuthority() {
  // A length of -1 makes the BIO read the PEM text up to its terminating NUL; the authority is
  // parsed anew on each call.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::CaCertificatePem, -1), BIO_free);
  return std::shared_ptr<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

std::string SerialText(X509* ACertificate) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(ACertificate), nullptr),
                                                     BN_free);
  // BN_bn2hex gives uppercase hex in OpenSSL memory, which is freed below; a failed conversion
  // yields an empty text.
  char* hex = number ? BN_bn2hex(number.get()) : nullptr;
  std::string text = hex ? hex : "";
  OPENSSL_free(hex);
  return text;
}

// Chain to the demo authority, validity at the current time included.
bool IssuedByDemoAuthority(X509* ACertificate, X509* AAuthority) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  // The store holds only the authority and no intermediates are passed, so the certificate must be
  // signed by the authority directly.
  if (!store || !context || X509_STORE_add_cert(store.get(), AAuthority) != 1) return false;
  if (X509_STORE_CTX_init(context.get(), store.get(), ACertificate, nullptr) != 1) return false;
  return X509_verify_cert(context.get()) == 1;
}

}  // namespace

TDemoCertificate VerifyLoginCertificate(const std::string& AEncodedBlob) {
  std::shared_ptr<X509> certificate = FromDer(DecodeBase64(AEncodedBlob));
  if (!certificate) Refuse("not a Base64 DER certificate");
  std::shared_ptr<X509> authority = DemoAuthority();
  if (!authority) Refuse("the demo authority cannot be read");
  if (!IssuedByDemoAuthority(certificate.get(), authority.get()))
    Refuse("not issued by the demo authority, or not valid now");
  return {SerialText(certificate.get()), SerialText(authority.get()), certificate};
}

bool VerifyPhraseSignature(const TDemoCertificate& ACertificate, const std::string& APhrase,
                           const std::string& ASignatureBase64) {
  const std::string signature = DecodeBase64(ASignatureBase64);
  EVP_PKEY* key = X509_get0_pubkey(ACertificate.Certificate.get());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A signature that fails to decode arrives empty and is refused here. The key from
  // X509_get0_pubkey is borrowed and is not freed.
  if (signature.empty() || !key || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(APhrase.data()), APhrase.size()) == 1;
}
