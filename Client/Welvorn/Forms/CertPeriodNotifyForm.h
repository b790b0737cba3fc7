#pragma once
// The certificate validity notice after a login: when the user logged in with
// a certificate that expires within the warning period, the user is told
// when, so that a new one is ordered in time. A password login shows nothing.
#include "KsTypes.h"
#include "KsExceptions.h"

struct KS_EXPORT TCertPeriodNotifyForm {
  static constexpr int kWarningDays = 30;

  // The certificate of the current login (valid-to, local time); cleared by a password login.
  static void SetLoginCertificate(TDateTime AValidTo);
  static void ClearLoginCertificate();

  // Shows the notice when it is due; returns whether it was shown.
  static bool Notify();
  static bool Notify(TDateTime ANow);
  // The notice's text for a certificate valid to AValidTo, seen at ANow; "" when none is due.
  static std::string NoticeText(TDateTime AValidTo, TDateTime ANow);
};
