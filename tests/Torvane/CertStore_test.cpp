// The certificate store library, created through the private class registry
// over a real certificate folder: what it lists, finds and signs, and the
// demo's shipped files.
#include <gmock/gmock.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>

#include "CertFolderFixture.h"
#include "ComDispatch.h"
#include "KsBase64.h"
#include "KsComObj.h"
#include "LoginCertificates.h"
#include "SessionDemoCertificate.h"
#include "TempDir.h"

namespace {

// Binary mode keeps the file's bytes, line ends included, exactly as stored.
std::string FileText(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks a base64 signature over the text with SHA-256 and the public key of the compiled-in demo
// user certificate; the result is true only when the digest check returns 1.
bool VerifiedWithDemoCertificate(const std::string& AText, const std::string& ASignatureBase64) {
  // A length of -1 makes OpenSSL take the PEM text up to its terminating null.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(demo_cert::UserCertificatePem, -1), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const std::string signature = Base64Decode(ASignatureBase64);
  EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(cert.get()));
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(AText.data()), AText.size()) == 1;
}

class CertStoreTest : public ::testing::Test {
protected:
  // The store plugin's type library is registered in the constructor, so it is in place before any
  // test calls CreateCertStore.
  CertStoreTest() { RegisterTypeLibFile(KS_CERT_STORE_PLUGIN); }

  kstest::IsolatedEnvironment FEnvironment;
  TCertFolder FFolder;
};

TEST_F(CertStoreTest, TheDemoShipsTheServersDemoCertificateAndKey) {
  const auto demo = std::filesystem::path(KS_SOURCE_DIR) / "Client/CertStore/demo";
  // The shipped files must equal the compiled-in PEM constants once a leading newline is added,
  // which keeps the two identical.
  EXPECT_EQ("\n" + FileText(demo / "demo.crt"), demo_cert::UserCertificatePem);
  EXPECT_EQ("\n" + FileText(demo / "demo.key"), demo_cert::UserKeyPem);
  EXPECT_EQ("\n" + FileText(demo / "KeldaDemoCA.crt"), demo_cert::CaCertificatePem);
}

TEST_F(CertStoreTest, ListsCertificatesWithTheirKeyFindsAndSigns) {
  // The folder ends up with four certificates: the demo certificate with its key, a self-signed
  // one whose key file is overwritten with junk, one without a key, and an unreadable .crt. Only
  // the demo certificate has a usable key.
  FFolder.CopyDemo();
  FFolder.AddSelfSigned("Иванов", -24, 720);
  FFolder.AddSelfSigned("без ключа", -24, 720, false);
  std::ofstream(FFolder.Path() / "broken.crt") << "not a certificate";
  std::ofstream(FFolder.Path() / "Иванов.key", std::ios::trunc) << "a key that is no key";

  ComPtr<ICertStore> store = CreateCertStore();
  ComPtr<ICertificates> certificates = StoreCertificates(store.Get());
  ASSERT_EQ(CertificateCount(certificates.Get()), 1) << "only the demo certificate has its key";
  // The fixed seed makes any random choice ReadCertRow makes the same on every run.
  std::mt19937 random(1);
  const TCertRow row = ReadCertRow(certificates.Get(), 0, random);
  EXPECT_EQ(row.SerialNumber, demo_cert::UserSerial);
  EXPECT_EQ(row.IssuerSerialNumber, demo_cert::CaSerial);
  EXPECT_EQ(row.Subject, "CN=demo,O=Ormit Demo");
  EXPECT_EQ(row.Issuer, "CN=Kelda2 Demo CA,O=Ormit Demo");
  EXPECT_EQ(row.ValidFrom, 45292.0) << "2024-01-01 00:00 UTC";
  EXPECT_EQ(row.ValidBy, 63555.0) << "2074-01-01 00:00 UTC";
  EXPECT_EQ(row.EncodedBlob.find('\n'), std::string::npos);

  EXPECT_TRUE(FindCertificate(store.Get(), row));
  // A row that differs only in serial number, or only in issuer, is not found, so both take part
  // in the match.
  TCertRow other = row;
  other.SerialNumber = "7A11CE0002";
  EXPECT_FALSE(FindCertificate(store.Get(), other));
  other = row;
  other.Issuer = "CN=someone else";
  EXPECT_FALSE(FindCertificate(store.Get(), other));

  const std::string phrase = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  const std::string signature = SignWithCertificate(store.Get(), phrase, row);
  // The signature verifies for the exact phrase and fails for the phrase plus a space; signing for
  // a row that is not found throws.
  EXPECT_TRUE(VerifiedWithDemoCertificate(phrase, signature));
  EXPECT_FALSE(VerifiedWithDemoCertificate(phrase + " ", signature));
  EXPECT_THROW(SignWithCertificate(store.Get(), phrase, other), Exception);
}

TEST_F(CertStoreTest, TheStoreAnswersLateBoundCalls) {
  FFolder.CopyDemo();
  ComPtr<ICertStore> store = CreateCertStore();
  // Read by name through late binding, the Folder property returns the certificate folder path.
  EXPECT_EQ(InvokeByName(store.Get(), "Folder", {}, TInvokeKind::ikPropertyGet).Text(), FFolder.Path().string());
}

}  // namespace
