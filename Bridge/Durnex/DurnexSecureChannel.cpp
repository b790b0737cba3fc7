/*
 * Holds one process-wide secured-channel state and the OpenSSL context that omniORB's SSL
 * transport uses. SecureChannelOn and SecureChannelOff only record the wanted state under
 * TChannel's lock. ChannelEntry, called for each location entry at binding, loads pending files
 * into the context and rewrites addresses. Callbacks on the context record the thread's last
 * handshake in LastHandshake; BridgeCall clears it and HandleBridgeException reads it through
 * HandshakeFailure. InstallSecureContext has to run before ORB_init.
 */
#include "DurnexSecureChannel.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "ComErrors.h"
#include "KsExceptions.h"

namespace {

using TCertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The client's context: no files of its own at start (omniORB would insist
// on them); the peer is always verified, against what the channel loads.
class TBridgeSslContext : public sslContext {
public:
  TBridgeSslContext() = default;

protected:
  // Left empty, so the context starts with no files; Load puts the authorities and the client
  // certificate in later.
  void set_CA() override {}
  void set_certificate() override {}
  void set_privatekey() override {}
  int set_verify_mode() override { return SSL_VERIFY_PEER; }
};

// Lock guards every field. On with Loaded false means Settings still wait to be loaded by the next
// ChannelEntry.
struct TChannel {
  std::mutex Lock;
  bool On = false;
  bool Loaded = false;  // the settings are in the context
  TSecureChannelSettings Settings;
  TCertPtr Certificate{nullptr, X509_free};
  TKeyPtr Key{nullptr, EVP_PKEY_free};
};

TChannel& Channel() {
  static TChannel channel;
  return channel;
}

struct THandshake {
  bool Started = false;
  bool Done = false;
  std::string Verify;  // why the server's certificate was not accepted
  std::string Alert;   // what the server said when it ended the handshake
};

thread_local THandshake LastHandshake;

// ERR_get_error takes the earliest queued error; the rest are cleared so they cannot attach to a
// later message. Returns " (reason)", or an empty string when the queue was empty.
std::string SslErrorText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(" (") + text + ")";
}

[[noreturn]] void Refuse(const std::string& AWhat, const std::string& AFile) {
  throw EOleSysError("Защищённый канал: " + AWhat + " \"" + AFile + "\"" + SslErrorText(), E_INVALIDARG);
}

std::unique_ptr<BIO, decltype(&BIO_free)> OpenPem(const std::string& AFile, const std::string& AWhat) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(AFile.c_str(), "r"), BIO_free);
  if (!bio) Refuse("не удалось открыть " + AWhat, AFile);
  return bio;
}

// An empty file name falls back to OpenSSL's default system locations. The store is freed here
// only on failure; on success the caller hands it to the context, which then owns it.
X509_STORE* LoadAuthorities(const std::string& AFile) {
  X509_STORE* store = X509_STORE_new();
  const bool loaded = AFile.empty() ? X509_STORE_set_default_paths(store) == 1
                                    : X509_STORE_load_file(store, AFile.c_str()) == 1;
  if (!loaded) {
    X509_STORE_free(store);
    Refuse("не удалось прочитать сертификаты центров сертификации из", AFile);
  }
  return store;
}

TCertPtr LoadCertificate(const std::string& AFile) {
  auto bio = OpenPem(AFile, "сертификат");
  TCertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) Refuse("не удалось прочитать сертификат из", AFile);
  return cert;
}

TKeyPtr LoadKey(const std::string& AFile, const std::string& APassword) {
  auto bio = OpenPem(AFile, "закрытый ключ");
  // Without a callback OpenSSL takes the last argument as the password.
  TKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(APassword.c_str())),
              EVP_PKEY_free);
  if (!key) Refuse("не удалось прочитать закрытый ключ (неверный пароль?) из", AFile);
  return key;
}

// Offered when the server asks for the client's certificate; OpenSSL frees what it is given.
int OfferClientCertificate(SSL*, X509** ACert, EVP_PKEY** AKey) {
  // Returning 0 sends no client certificate when none is loaded. The up_refs balance the frees, so
  // the channel's own copies stay valid for later handshakes.
  TChannel& channel = Channel();
  std::lock_guard<std::mutex> lock(channel.Lock);
  if (!channel.Certificate || !channel.Key) return 0;
  X509_up_ref(channel.Certificate.get());
  EVP_PKEY_up_ref(channel.Key.get());
  *ACert = channel.Certificate.get();
  *AKey = channel.Key.get();
  return 1;
}

// Keeps only the first failure of a handshake and returns AOk unchanged, so OpenSSL still decides
// the outcome.
int NoteVerification(int AOk, X509_STORE_CTX* AStore) {
  if (!AOk && LastHandshake.Verify.empty())
    LastHandshake.Verify = X509_verify_cert_error_string(X509_STORE_CTX_get_error(AStore));
  return AOk;
}

// A new handshake resets the record, and DONE keeps HandshakeFailure silent. Only alerts read from
// the server are kept.
void NoteHandshake(const SSL*, int AWhere, int AValue) {
  if (AWhere & SSL_CB_HANDSHAKE_START) LastHandshake = THandshake{true, false, {}, {}};
  if (AWhere & SSL_CB_HANDSHAKE_DONE) LastHandshake.Done = true;
  if ((AWhere & SSL_CB_ALERT) && (AWhere & SSL_CB_READ)) LastHandshake.Alert = SSL_alert_desc_string_long(AValue);
}

// Throws E_FAIL while the installed context has no SSL_CTX yet.
SSL_CTX* BridgeContext() {
  if (!sslContext::singleton || !sslContext::singleton->get_SSL_CTX())
    throw EOleSysError("Защищённый канал недоступен: транспорт SSL не запущен", E_FAIL);
  return sslContext::singleton->get_SSL_CTX();
}

// Puts the settings into the context; the earlier ones stay when any file cannot be used.
void Load(TChannel& AChannel) {
  // Every file is read and checked before the context is touched. A bad file therefore leaves the
  // context, Certificate and Key as they were, with Loaded still false, and the next ChannelEntry
  // tries again.
  const TSecureChannelSettings& s = AChannel.Settings;
  TCertPtr cert(nullptr, X509_free);
  TKeyPtr key(nullptr, EVP_PKEY_free);
  if (!s.CertificateFile.empty()) {
    cert = LoadCertificate(s.CertificateFile);
    // With no separate key file, the key is read from the certificate file.
    const std::string& keyFile = s.PrivateKeyFile.empty() ? s.CertificateFile : s.PrivateKeyFile;
    key = LoadKey(keyFile, s.KeyPassword);
    if (X509_check_private_key(cert.get(), key.get()) != 1)
      Refuse("закрытый ключ \"" + keyFile + "\" не подходит к сертификату", s.CertificateFile);
  }
  SSL_CTX* ctx = BridgeContext();
  X509_STORE* store = LoadAuthorities(s.AuthorityFile);
  SSL_CTX_set_cert_store(ctx, store);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, NoteVerification);
  SSL_CTX_set_info_callback(ctx, NoteHandshake);
  SSL_CTX_set_client_cert_cb(ctx, OfferClientCertificate);
  AChannel.Certificate = std::move(cert);
  AChannel.Key = std::move(key);
  AChannel.Loaded = true;
}

// With the prefix "corbaloc::", "corbaloc::host:2809/Obj" becomes "corbaloc:ssliop:host:2809/Obj".
std::string Replaced(const std::string& AEntry, const std::string& APrefix) {
  return "corbaloc:ssliop:" + AEntry.substr(APrefix.size());
}

}  // namespace

void InstallSecureContext() {
  // Runs once; later calls leave the singleton, its callbacks and what Load put in it as they are.
  if (sslContext::singleton) return;
  sslContext::verify_callback = NoteVerification;
  sslContext::info_callback = NoteHandshake;
  sslContext::singleton = new TBridgeSslContext();  // omniORB owns it from here
}

void SecureChannelOff() {
  TChannel& channel = Channel();
  std::lock_guard<std::mutex> lock(channel.Lock);
  channel.On = false;
}

void SecureChannelOn(const TSecureChannelSettings& ASettings) {
  TChannel& channel = Channel();
  std::lock_guard<std::mutex> lock(channel.Lock);
  channel.On = true;
  // Loaded is reset even for equal settings, so the files are read again at the next binding.
  channel.Loaded = false;
  channel.Settings = ASettings;
}

std::string ChannelEntry(const std::string& AEntry) {
  TChannel& channel = Channel();
  {
    // The lock also covers Load, so two bindings never load at once; an exception from Load
    // propagates to the binding.
    std::lock_guard<std::mutex> lock(channel.Lock);
    if (!channel.On) return AEntry;
    if (!channel.Loaded) Load(channel);
  }
  // rfind at position 0 tests for a prefix. Other entries, such as IOR strings, pass through
  // unchanged.
  for (const char* prefix : {"corbaloc:iiop:", "corbaloc::"})
    if (AEntry.rfind(prefix, 0) == 0) return Replaced(AEntry, prefix);
  return AEntry;
}

void ForgetHandshakeFailure() { LastHandshake = THandshake{}; }

// If no handshake started, or if it completed, the failure was not in TLS and nothing is added. A
// rejected server certificate is reported in preference to a server alert.
std::string HandshakeFailure() {
  const THandshake& h = LastHandshake;
  if (!h.Started || h.Done) return "";
  if (!h.Verify.empty()) return "Защищённый канал не установлен: сертификат сервера не признан (" + h.Verify + ")";
  return "Защищённый канал не установлен: сервер не ответил по TLS" + (h.Alert.empty() ? "" : " (" + h.Alert + ")");
}
