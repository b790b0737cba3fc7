// SESSIONPROVIDER: the session requests.
//   check_sessions_count LOGIN= CertSN=  → session_already_exists, can_overwrite_session
//   login LOGIN= PASSWORD= [NEW_PASSWORD=] BUDGET_ID= CURDATE=  → SESSION_ID
//   crtlogin LOGIN= KEYPHRASE= SIGNEDPHRASE= CERTSN= CERTISSUERSN= CERTIFICATE= BUDGET_ID= CURDATE=
//                                       → SESSION_ID, USER_NAME
//   logout SESSION_ID=                  → ends the caller's own session
// A user listed in expired_passwords logs in only with a new password; without
// one the login fails with code -99 and the password rules in braces.
// Users listed in session_policies keep one session at a time: a new login
// replaces it (can_overwrite 1) or is refused (can_overwrite 0). Everybody
// else, the anonymous "nobody" above all, may hold any number of sessions.
#include <optional>
#include <string>

#include "SessionCertificates.h"
#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

constexpr int ERR_LOGIN_FAILED = 1010;
constexpr int ERR_SESSION_EXISTS = 1011;
constexpr int ERR_FOREIGN_SESSION = 1012;
constexpr int ERR_PASSWORD_EXPIRED = -99;

std::string Attr(const pugi::xml_node& ATask, const char* AName) { return ATask.attribute(AName).value(); }

std::optional<int64_t> CanOverwrite(TServerData& AData, const std::string& ALogin) {
  auto rows = AData.Query("SELECT can_overwrite FROM session_policies WHERE login = ?", {ALogin});
  if (rows.empty()) return std::nullopt;
  return SqlInt(rows[0][0]);
}

bool HasSession(TServerData& AData, const std::string& ALogin) {
  return !AData.Query("SELECT 1 FROM sessions WHERE login = ? LIMIT 1", {ALogin}).empty();
}

// The one login the serial number belongs to (as the certificate's own or
// its issuer's serial); empty when none or several.
std::string LoginOfSerial(TServerData& AData, const std::string& ASerial) {
  auto rows = AData.Query("SELECT DISTINCT login FROM user_certificates WHERE serial = ? OR issuer_serial = ?",
                          {ASerial, ASerial});
  return rows.size() == 1 ? SqlText(rows[0][0]) : std::string();
}

std::string CheckSessionsCount(TTaskContext& AContext) {
  std::string login = Attr(AContext.Task, "LOGIN");
  if (login.empty()) login = LoginOfSerial(AContext.Data, Attr(AContext.Task, "CertSN"));
  std::optional<int64_t> overwrite = CanOverwrite(AContext.Data, login);
  if (!overwrite || !HasSession(AContext.Data, login)) return "<SESSIONPROVIDER session_already_exists=\"0\"/>";
  return "<SESSIONPROVIDER session_already_exists=\"1\" can_overwrite_session=\"" + std::to_string(*overwrite) +
         "\"/>";
}

// Applies the user's session policy before a new session is opened.
void MakeRoomForSession(TServerData& AData, const std::string& ALogin) {
  std::optional<int64_t> overwrite = CanOverwrite(AData, ALogin);
  if (!overwrite || !HasSession(AData, ALogin)) return;
  if (*overwrite == 0)
    throw TTaskError(ERR_SESSION_EXISTS, "Для пользователя " + ALogin + " уже открыта сессия.");
  AData.Execute("DELETE FROM sessions WHERE login = ?", {ALogin});
}

int64_t BudgetId(const pugi::xml_node& ATask) {
  try {
    return std::stoll(Attr(ATask, "BUDGET_ID"));
  } catch (const std::exception&) {
    throw TTaskError(ERR_BAD_TASK, "Неверный идентификатор бюджета: " + Attr(ATask, "BUDGET_ID"));
  }
}

std::string OpenSession(TTaskContext& AContext, const std::string& ALogin) {
  MakeRoomForSession(AContext.Data, ALogin);
  int64_t id = AContext.Data.CreateSession(ALogin, BudgetId(AContext.Task), Attr(AContext.Task, "CURDATE"));
  return std::to_string(id);
}

std::optional<std::string> ExpiredPasswordRules(TServerData& AData, const std::string& ALogin) {
  auto rows = AData.Query("SELECT rules FROM expired_passwords WHERE login = ?", {ALogin});
  if (rows.empty()) return std::nullopt;
  return SqlText(rows[0][0]);
}

std::string Login(TTaskContext& AContext) {
  const std::string login = Attr(AContext.Task, "LOGIN");
  if (!AContext.Data.PasswordMatches(login, Attr(AContext.Task, "PASSWORD")))
    throw TTaskError(ERR_LOGIN_FAILED, "Неверное имя пользователя или пароль.");
  const std::string newHash = Attr(AContext.Task, "NEW_PASSWORD");
  const std::optional<std::string> rules = ExpiredPasswordRules(AContext.Data, login);
  if (rules && newHash.empty())
    throw TTaskError(ERR_PASSWORD_EXPIRED, "Срок действия пароля истек. Смените пароль {" + *rules + "}");
  // The new password takes effect only with a login that succeeds.
  const std::string sessionID = OpenSession(AContext, login);
  if (!newHash.empty()) {
    AContext.Data.SetPassword(login, newHash);
    AContext.Data.Execute("DELETE FROM expired_passwords WHERE login = ?", {login});
  }
  return "<SESSIONPROVIDER SESSION_ID=\"" + sessionID + "\"/>";
}

std::string CertLogin(TTaskContext& AContext) {
  const pugi::xml_node task = AContext.Task;
  const TDemoCertificate cert = VerifyLoginCertificate(Attr(task, "CERTIFICATE"));
  if (cert.Serial != Attr(task, "CERTSN") || cert.IssuerSerial != Attr(task, "CERTISSUERSN"))
    throw TTaskError(ERR_LOGIN_FAILED, "Серийные номера не соответствуют сертификату.");
  if (!VerifyPhraseSignature(cert, Attr(task, "KEYPHRASE"), Attr(task, "SIGNEDPHRASE")))
    throw TTaskError(ERR_LOGIN_FAILED, "Подпись ключевой фразы не прошла проверку.");
  const std::string login = LoginOfSerial(AContext.Data, cert.Serial);
  if (login.empty()) throw TTaskError(ERR_LOGIN_FAILED, "Сертификат не связан ни с одним пользователем.");
  pugi::xml_document answer;
  pugi::xml_node provider = answer.append_child("SESSIONPROVIDER");
  provider.append_attribute("SESSION_ID") = OpenSession(AContext, login).c_str();
  provider.append_attribute("USER_NAME") = login.c_str();
  return XmlText(answer);
}

// A session that is already gone counts as logged out; another client's session is not ours to end.
std::string Logout(TTaskContext& AContext) {
  const std::string id = Attr(AContext.Task, "SESSION_ID");
  if (id != std::to_string(AContext.Session.Id) && AContext.Session.Id != 0)
    throw TTaskError(ERR_FOREIGN_SESSION, "Нельзя закрыть чужую сессию.");
  if (AContext.Session.Id != 0) AContext.Data.DeleteSession(AContext.Session.Id);
  return "<SESSIONPROVIDER/>";
}

std::string VerifyCert(TTaskContext& AContext) {
  VerifyLoginCertificate(Attr(AContext.Task, "cert"));
  return "<PUBLIC verified=\"1\"/>";
}

const TTaskOptions NO_SESSION{.NeedsSession = false};
TTaskRegistration gCheck("SESSIONPROVIDER", "check_sessions_count", CheckSessionsCount, NO_SESSION);
TTaskRegistration gLogin("SESSIONPROVIDER", "login", Login, NO_SESSION);
TTaskRegistration gCertLogin("SESSIONPROVIDER", "crtlogin", CertLogin, NO_SESSION);
TTaskRegistration gLogout("SESSIONPROVIDER", "logout", Logout, NO_SESSION);
TTaskRegistration gVerifyCert("PUBLIC", "verify_cert", VerifyCert, NO_SESSION);

}  // namespace
