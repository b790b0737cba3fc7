#pragma once
// The TLS side of the server's CORBA objects: omniORB's SSL transport with
// the certificate and key the HTTPS options name (separate PEM files).
// Clients are not asked for a certificate of their own.
#include <string>

// Before ORB_init; std::runtime_error when the certificate or key cannot be used.
void InstallServerSslContext(const std::string& ACertFile, const std::string& AKeyFile);
