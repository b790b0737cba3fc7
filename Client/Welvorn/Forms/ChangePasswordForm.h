#pragma once
// The expired-password dialog: the server refused the login because the
// user's password expired; the user types a new password twice. The new
// password must not be empty, must differ from the old one and must be typed
// the same both times; the server's own rules arrive as the hint.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "StdCustomForm.h"

class KS_EXPORT TChangePasswordForm final : public TStdCustomForm {
public:
  TChangePasswordForm(QWidget* AOwner, const std::string& AUser, const std::string& AOldPassword,
                      const std::string& AHint);

  // Runs the dialog; true with the new password when the user accepted it.
  static bool ChangeExpired(const std::string& AUser, const std::string& AOldPassword, const std::string& AHint,
                            std::string& ANewPassword);

  std::string NewPassword() const { return FNewEdit->text().toStdString(); }
  // Why the password cannot be taken yet; "" when it can.
  std::string Problem() const;

private:
  void UpdateState();

  std::string FOldPassword;
  QLineEdit* FNewEdit;
  QLineEdit* FConfirmEdit;
  QLabel* FProblemLabel;
  QPushButton* FOkButton;
};
