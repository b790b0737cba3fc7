/*
 * Builds the XML texts of the session calls (session check, password login, certificate check,
 * certificate login, logout), sends each through ExecXML and reads the attributes it needs from
 * the answer loaded with XMLPr::Load. The builders only produce text; each executing function
 * pairs one builder with ExecXML. CheckSessionsCount is meant to run before a login and may ask
 * the user a yes/no question through ShowMessage. A login answer without SESSION_ID, or a
 * certificate login answer without USER_NAME, raises EVariantTypeCastError with the message a null
 * variant conversion gives.
 */
#include "SessionRequests.h"

#include "KsMessageBoxFlags.h"
#include "NError.h"
#include "NServer.h"
#include "NServerCalls.h"
#include "NStringUtils.h"
#include "NSysUtils.h"
#include "NXMLUtils.h"
#include "PasswordHash.h"
#include "Utils.h"

namespace {

constexpr const char* SSessionExistsNoLogin =
    "Для пользователя с логином '%s' уже существует открытая сессия. Вход в систему невозможен.";
constexpr const char* SSessionExistsReplace =
    "Для пользователя с логином '%s' уже существует открытая сессия, которая будет закрыта в случае "
    "создания новой. Продолжить с закрытием старой сессии?";
constexpr int SQuestionFlags = MB_YESNO | MB_ICONQUESTION;

// Each request is a new document whose root element names the provider (SESSIONPROVIDER or PUBLIC)
// and whose "action" attribute names the call; callers add attributes to this root and take its
// Xml().
TXmlNode NewRequest(const char* AElement, const char* AAction) {
  TXmlNode request = NewXmlDocumentWithRoot(AElement);
  request.SetAttribute("action", AAction);
  return request;
}

// The budget id is written in decimal (42 gives "42") and the date in ISO form; both login kinds
// use this, so they carry the same pair.
void SetBudgetAndDate(TXmlNode& ARequest, int64_t ABudget_ID, TDateTime AWorkDate) {
  ARequest.SetAttribute("BUDGET_ID", std::to_string(ABudget_ID));
  ARequest.SetAttribute("CURDATE", DateTimeToISO(AWorkDate));
}

// A missing attribute reads as null, which no conversion accepts.
std::string RequiredAttr(const TXmlNode& ARoot, const char* AName) {
  std::optional<std::string> value = ARoot.TryGetAttribute(AName);
  if (!value) throw EVariantTypeCastError("Could not convert variant of type (Null) into type (String)");
  return *value;
}

// A missing SESSION_ID raises the Int64 null-cast error; a present but non-numeric text fails
// inside StrToInt64 instead.
int64_t SessionIdOf(const TXmlNode& ARoot) {
  std::optional<std::string> value = ARoot.TryGetAttribute("SESSION_ID");
  if (!value) throw EVariantTypeCastError("Could not convert variant of type (Null) into type (Int64)");
  return StrToInt64(*value);
}

}  // namespace

std::string HashPassword(const std::string& APassword) { return HashPasswordVer3(APassword); }

std::string CheckSessionsCountRequest(const std::string& ALogin, const std::string& ACertSN,
                                      const std::string& ACertIssuerSN) {
  TXmlNode request = NewRequest("SESSIONPROVIDER", "check_sessions_count");
  request.SetAttribute("LOGIN", ALogin);
  // The attribute is written twice: the issuer serial number is the value sent.
  request.SetAttribute("CertSN", ACertSN);
  request.SetAttribute("CertSN", ACertIssuerSN);
  return request.Xml();
}

std::string LoginRequest(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
                         int64_t ABudget_ID, TDateTime AWorkDate) {
  TXmlNode request = NewRequest("SESSIONPROVIDER", "login");
  request.SetAttribute("LOGIN", AUserName);
  // Old and new passwords are encoded the same way; NEW_PASSWORD is sent only when non-empty, so
  // an empty new password asks for no change.
  request.SetAttribute("PASSWORD", HashPassword(APassword));
  if (!ANewPassword.empty()) request.SetAttribute("NEW_PASSWORD", HashPassword(ANewPassword));
  SetBudgetAndDate(request, ABudget_ID, AWorkDate);
  return request.Xml();
}

std::string VerifyCertRequest(const std::string& ACertEncodedBlob) {
  TXmlNode request = NewRequest("PUBLIC", "verify_cert");
  request.SetAttribute("signFormat", "0");
  request.SetAttribute("cert", ACertEncodedBlob);
  return request.Xml();
}

std::string CertLoginRequest(const std::string& AUserName, const std::string& AKeyPhrase,
                             const std::string& ASignedPhrase, const std::string& ACertSN,
                             const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob, int64_t ABudget_ID,
                             TDateTime AWorkDate) {
  TXmlNode request = NewRequest("SESSIONPROVIDER", "crtlogin");
  request.SetAttribute("LOGIN", AUserName);
  request.SetAttribute("KEYPHRASE", AKeyPhrase);
  request.SetAttribute("SIGNEDPHRASE", ASignedPhrase);
  request.SetAttribute("CERTSN", ACertSN);
  request.SetAttribute("CERTISSUERSN", ACertIssuerSN);
  request.SetAttribute("CERTIFICATE", ACertEncodedBlob);
  SetBudgetAndDate(request, ABudget_ID, AWorkDate);
  return request.Xml();
}

std::string LogoutRequest(int64_t ASessionID) {
  TXmlNode request = NewRequest("SESSIONPROVIDER", "logout");
  request.SetAttribute("SESSION_ID", std::to_string(ASessionID));
  return request.Xml();
}

void CheckSessionsCount(const std::string& ALogin, const std::string& ACertSN, const std::string& ACertIssuerSN) {
  TXmlNode answer = XMLPr::Load(ExecXML(CheckSessionsCountRequest(ALogin, ACertSN, ACertIssuerSN)));
  // Only the exact text "1" means a session exists; any other value lets the login go on without
  // asking.
  if (answer.GetAttribute("session_already_exists") != "1") return;
  // A certificate check can come with an empty login, so the certificate serial number then names
  // the user in the message.
  const std::string name = ALogin.empty() ? ACertSN : ALogin;
  // The comparison is with an optional, so a missing can_overwrite_session does not equal "0" and
  // falls through to the question rather than refusing.
  if (answer.TryGetAttribute("can_overwrite_session") == "0")
    throw ENError::CreateFmt(SSessionExistsNoLogin, {name});
  // Any button other than Yes, such as No, stops the login with EAbort.
  if (ShowMessage(Format(SSessionExistsReplace, {name}), SQuestionFlags) != IDYES) throw EAbort("Operation aborted");
}

TSessionLogin SessionLogin(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
                           int64_t ABudget_ID, TDateTime AWorkDate) {
  TXmlNode answer = XMLPr::Load(ExecXML(LoginRequest(AUserName, APassword, ANewPassword, ABudget_ID, AWorkDate)));
  // The returned name is the one passed in; the answer supplies only the session id.
  return {SessionIdOf(answer), AUserName};
}

void VerifyCert(const std::string& ACertEncodedBlob) { ExecXML(VerifyCertRequest(ACertEncodedBlob)); }

TSessionLogin SessionCertLogin(const std::string& AUserName, const std::string& AKeyPhrase,
                               const std::string& ASignedPhrase, const std::string& ACertSN,
                               const std::string& ACertIssuerSN, const std::string& ACertEncodedBlob,
                               int64_t ABudget_ID, TDateTime AWorkDate) {
  TXmlNode answer = XMLPr::Load(ExecXML(CertLoginRequest(AUserName, AKeyPhrase, ASignedPhrase, ACertSN, ACertIssuerSN,
                                                         ACertEncodedBlob, ABudget_ID, AWorkDate)));
  // The session id is read first, so a missing SESSION_ID is reported even when USER_NAME is also
  // missing.
  const int64_t sessionID = SessionIdOf(answer);
  return {sessionID, RequiredAttr(answer, "USER_NAME")};
}

void SessionLogout(int64_t ASessionID) {
  try {
    // The answer text is not read; only an exception from ExecXML counts as failure.
    ExecXML(LogoutRequest(ASessionID));
  } catch (const Exception& E) {
    LogRecord("NServer logout error: " + E.Message());
    // Re-raised after logging so the caller still sees the failure.
    throw;
  }
}
