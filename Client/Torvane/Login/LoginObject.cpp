// RunLogin, the login results and the re-login hook of the server connection.
#include <memory>

#include "KsParamStr.h"
#include "KsText.h"
#include "LoginForm.h"
#include "LoginWindow.h"
#include "NError.h"
#include "NServer.h"
#include "QtDateEditDefault.h"
#include "QtExceptionDisplay.h"
#include "ShellMessages.h"
#include "SysDM.h"
#include "Utils.h"

namespace {

constexpr const char* SSessionClosedCaption = "Сессия была закрыта. Перерегистрируйтесь.";
constexpr const char* SOtherSession =
    "Повторный вход возможен только тем же пользователем и в тот же бюджет. Сессия закрыта.";

TLoginResults gLoginResults;

// An attempt run once with the preset user and password; true when it opened a session.
bool AutomaticLogin(TLoginForm& AForm) {
  AForm.DoConnect();
  if (AForm.FocusTarget() != AForm.PasswordEdit) return false;
  AForm.LoginClicked();
  return AForm.ModalResult() == kLoginOK && NServer->Active();
}

// The new session must be the one that was closed; anything else is not a re-login.
bool SameSession(const TFixedSession& ASession) {
  return NServer->Active() && SameText(NServer->UserName(), ASession.UserName) &&
         NServer->Budget_ID() == ASession.BudgetID;
}

class TLoginObject final : public ILoginForm {
public:
  bool Logon() override;

private:
  bool RunReLogin();
};

// A failure here (the server went away meanwhile) is shown and ends the re-login.
bool TLoginObject::Logon() {
  try {
    return RunReLogin();
  } catch (const Exception& E) {
    LogRecord(E);
    ShowExceptionToUser(E);
    return false;
  }
}

bool TLoginObject::RunReLogin() {
  const TFixedSession session{NServer->UserName(), NServer->Budget_ID(), gLoginResults.FinYear};
  TLoginForm form(nullptr);
  form.setWindowTitle(QString::fromUtf8(SSessionClosedCaption));
  form.FixSession(session);
  form.DoConnect();
  if (form.exec() != QDialog::Accepted || form.ModalResult() != kLoginOK) return false;
  if (!SameSession(session)) {
    LogRecord("Re-login opened another user's or budget's session; closed it");
    NServer->Close(false);
    ShowExceptionToUser(ENError(SOtherSession, -1));
    return false;
  }
  const TDateTime workDate = form.WorkDate();
  if (SysDM()) SysDM()->SetCurDate(workDate);
  SetDefaultEditDate(workDate);
  PostShellMessage(WM_REFRESH_CAPTION);
  PostShellMessage(CM_CREATE_MAIL_NOTIFICATION);
  return true;
}

}  // namespace

TLoginResults& LoginResultsForWrite() { return gLoginResults; }

const TLoginResults& LoginResults() { return gLoginResults; }

bool RunLogin(QWidget* AOwner) {
  TLoginForm form(AOwner);
  form.UserEdit->setText(QString::fromStdString(GetParamValue("/USER")));
  bool loggedIn = false;
  if (IsParamSpecified("/PASSWORD")) {
    form.PasswordEdit->setText(QString::fromStdString(GetParamValue("/PASSWORD")));
    loggedIn = AutomaticLogin(form);
  }
  if (!loggedIn) {
    form.DoConnect();
    if (form.exec() != QDialog::Accepted || form.ModalResult() != kLoginOK || !NServer->Active()) {
      LogRecord("Login failure");
      return false;
    }
  }
  SetDefaultEditDate(form.WorkDate());
  return true;
}

void RegisterLoginObject() { RegisterLoginForm(std::make_shared<TLoginObject>()); }

void UnregisterLoginObject() { UnregisterLoginForm(); }
