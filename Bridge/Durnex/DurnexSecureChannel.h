#pragma once
// The secured channel: omniORB's SSL transport (giop:ssl) over one OpenSSL
// context for the process. The context is installed before the ORB starts
// and trusts nobody until an ORB object hands it certificate values; those
// are loaded into it when the first remote object binds, so one process can
// move between plain and secured connections without a new ORB.
#include <string>

// The four values of IORBSSL: the client's certificate (PEM file, may hold
// its key too), its private key (PEM file; empty: in the certificate file),
// the key's password, and the trusted authorities (PEM file; empty: the
// system's store).
struct TSecureChannelSettings {
  std::string CertificateFile;
  std::string PrivateKeyFile;
  std::string KeyPassword;
  std::string AuthorityFile;
};

// Before ORB_init: the context omniORB's SSL transport will use.
void InstallSecureContext();

// The channel the next bindings use: plain (Off) or secured with ASettings.
void SecureChannelOff();
void SecureChannelOn(const TSecureChannelSettings& ASettings);

// A location entry as the current channel reaches it: while secured, a
// "corbaloc:iiop:" (or "corbaloc::") address becomes "corbaloc:ssliop:".
// Loads the pending certificate values first; EOleSysError naming the file
// that cannot be used.
std::string ChannelEntry(const std::string& AEntry);

// The handshake of the current thread's last connection attempt: forgotten
// before a call, read when the call could not connect. Empty when no
// handshake failed.
void ForgetHandshakeFailure();
std::string HandshakeFailure();
