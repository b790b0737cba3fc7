#pragma once
// The five small XML requests that check, open and close a server session,
// each executed with ExecXML, and the password encoding they carry. TNServer
// issues them in the order of its Open, OpenCert and Close.
#include <cstdint>
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

// The password as the login requests carry it: HashPasswordVer3, the form
// the server stores ("ver3:" + MD5 of the Windows-1251 bytes).
KS_EXPORT std::string HashPassword(const std::string& APassword);

// The request texts (element markup, no XML declaration), attributes in the
// order the server protocol lists them.
KS_EXPORT std::string CheckSessionsCountRequest(const std::string& ALogin, const std::string& ACertSN,
                                                const std::string& ACertIssuerSN);
KS_EXPORT std::string LoginRequest(const std::string& AUserName, const std::string& APassword,
                                   const std::string& ANewPassword, int64_t ABudget_ID, TDateTime AWorkDate);
KS_EXPORT std::string VerifyCertRequest(const std::string& ACertEncodedBlob);
KS_EXPORT std::string CertLoginRequest(const std::string& AUserName, const std::string& AKeyPhrase,
                                       const std::string& ASignedPhrase, const std::string& ACertSN,
                                       const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob,
                                       int64_t ABudget_ID, TDateTime AWorkDate);
KS_EXPORT std::string LogoutRequest(int64_t ASessionID);

// Returns when the login may go on. An existing session that may not be
// replaced raises ENError; declining to replace it raises the silent EAbort.
KS_EXPORT void CheckSessionsCount(const std::string& ALogin, const std::string& ACertSN,
                                  const std::string& ACertIssuerSN);

// The session a login opened.
struct TSessionLogin {
  int64_t SessionID = 0;
  std::string UserName;  // the name passed in, or the server's for a certificate
};

KS_EXPORT TSessionLogin SessionLogin(const std::string& AUserName, const std::string& APassword,
                                     const std::string& ANewPassword, int64_t ABudget_ID, TDateTime AWorkDate);
// Raises when the server does not accept the certificate.
KS_EXPORT void VerifyCert(const std::string& ACertEncodedBlob);
KS_EXPORT TSessionLogin SessionCertLogin(const std::string& AUserName, const std::string& AKeyPhrase,
                                         const std::string& ASignedPhrase, const std::string& ACertSN,
                                         const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob,
                                         int64_t ABudget_ID, TDateTime AWorkDate);
// A failure is logged ("NServer logout error: ...") and raised again.
KS_EXPORT void SessionLogout(int64_t ASessionID);
