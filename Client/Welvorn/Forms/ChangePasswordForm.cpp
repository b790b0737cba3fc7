/*
 * Builds the expired-password dialog and keeps its OK button in step with the typed passwords.
 * Each text change calls UpdateState, which asks Problem for the first rule the input breaks,
 * shows that message and enables OK only when there is none. ChangeExpired runs the dialog modally
 * and hands back the new password only when the user accepted and no problem remains.
 */
#include "ChangePasswordForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

TChangePasswordForm::TChangePasswordForm(QWidget* AOwner, const std::string& AUser, const std::string& AOldPassword,
                                         const std::string& AHint)
    : TStdCustomForm(AOwner, "ChangePasswordForm"), FOldPassword(AOldPassword) {
  setWindowTitle(QStringLiteral("Смена пароля"));
  // Widgets added to layouts are reparented to the dialog, which owns and frees them.
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QString::fromStdString("Срок действия пароля пользователя " + AUser +
                                                  " истек. Введите новый пароль."));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  // The hint label exists only when the server sent a hint.
  if (!AHint.empty()) {
    auto* hint = new QLabel(QString::fromStdString(AHint));
    hint->setObjectName("lblHint");
    hint->setWordWrap(true);
    layout->addWidget(hint);
  }
  auto* fields = new QFormLayout();
  FNewEdit = new QLineEdit();
  FNewEdit->setObjectName("NewPasswordEdit");
  // Both fields hide what is typed.
  FNewEdit->setEchoMode(QLineEdit::Password);
  FConfirmEdit = new QLineEdit();
  FConfirmEdit->setObjectName("ConfirmPasswordEdit");
  FConfirmEdit->setEchoMode(QLineEdit::Password);
  fields->addRow(QStringLiteral("&Новый пароль:"), FNewEdit);
  fields->addRow(QStringLiteral("&Подтверждение:"), FConfirmEdit);
  layout->addLayout(fields);
  // Starts empty; UpdateState fills it with the current problem.
  FProblemLabel = new QLabel();
  FProblemLabel->setObjectName("lblProblem");
  layout->addWidget(FProblemLabel);
  auto* buttons = new QDialogButtonBox();
  FOkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  // OK is the default button, so Enter accepts, but only while it is enabled.
  FOkButton->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FNewEdit, &QLineEdit::textChanged, this, [this] { UpdateState(); });
  connect(FConfirmEdit, &QLineEdit::textChanged, this, [this] { UpdateState(); });
  // Runs once at construction, so with both fields empty OK starts disabled and the label already
  // asks for a password.
  UpdateState();
}

std::string TChangePasswordForm::Problem() const {
  const QString newPassword = FNewEdit->text();
  // Checks run in a fixed order and only the first failure is reported, e.g. a password equal to
  // the old one shows the difference rule even when the confirmation differs.
  if (newPassword.isEmpty()) return "Введите новый пароль";
  // The old password is compared exactly, including case.
  if (newPassword.toStdString() == FOldPassword) return "Новый пароль должен отличаться от прежнего";
  if (newPassword != FConfirmEdit->text()) return "Пароль и подтверждение не совпадают";
  return {};
}

void TChangePasswordForm::UpdateState() {
  const std::string problem = Problem();
  FProblemLabel->setText(QString::fromStdString(problem));
  FOkButton->setEnabled(problem.empty());
}

bool TChangePasswordForm::ChangeExpired(const std::string& AUser, const std::string& AOldPassword,
                                        const std::string& AHint, std::string& ANewPassword) {
  TChangePasswordForm form(nullptr, AUser, AOldPassword, AHint);
  // Accepted alone is not enough: the checks are repeated, so a password that breaks a rule is
  // never returned.
  if (form.exec() != QDialog::Accepted || !form.Problem().empty()) return false;
  ANewPassword = form.NewPassword();
  return true;
}
