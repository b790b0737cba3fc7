/*
 * Gives omniORB's SSL transport a server context that loads the certificate chain and private key
 * from PEM files and asks clients for no certificate. InstallServerSslContext first tries both
 * files on a throwaway OpenSSL context, so a failure is reported with the OpenSSL reason. Only
 * then does it install the context as omniORB's singleton.
 */
#include "CorbaSslContext.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace {

std::string SslErrorText() {
  char text[256];
  // Takes the oldest queued OpenSSL error and clears the rest, so later checks do not see stale
  // errors.
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  ERR_clear_error();
  return text;
}

class TServerSslContext : public sslContext {
public:
  TServerSslContext(std::string ACertFile, std::string AKeyFile)
      : FCertFile(std::move(ACertFile)), FKeyFile(std::move(AKeyFile)) {}

protected:
  void set_CA() override {}
  void set_certificate() override {
    if (SSL_CTX_use_certificate_chain_file(get_SSL_CTX(), FCertFile.c_str()) != 1)
      Fail();
  }
  void set_privatekey() override {
    if (SSL_CTX_use_PrivateKey_file(get_SSL_CTX(), FKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(get_SSL_CTX()) != 1)
      Fail();
  }
  int set_verify_mode() override { return SSL_VERIFY_NONE; }

private:
  // Raised through ORB_init, which knows only CORBA exceptions (the files were checked before).
  [[noreturn]] static void Fail() { throw CORBA::INITIALIZE(0, CORBA::COMPLETED_NO); }
  std::string FCertFile, FKeyFile;
};

}  // namespace

void InstallServerSslContext(const std::string& ACertFile, const std::string& AKeyFile) {
  // Checked here so that a bad file is named, not hidden behind a CORBA INITIALIZE.
  SSL_CTX* probe = SSL_CTX_new(TLS_server_method());
  const bool usable = probe && SSL_CTX_use_certificate_chain_file(probe, ACertFile.c_str()) == 1 &&
                      SSL_CTX_use_PrivateKey_file(probe, AKeyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                      SSL_CTX_check_private_key(probe) == 1;
  const std::string reason = usable ? "" : SslErrorText();
  // The probe is freed whether or not it worked; the reason was read before that.
  SSL_CTX_free(probe);
  if (!usable)
    throw std::runtime_error("cannot use the TLS certificate " + ACertFile + " and key " + AKeyFile + ": " + reason);
  sslContext::singleton = new TServerSslContext(ACertFile, AKeyFile);  // omniORB owns it from here
}
