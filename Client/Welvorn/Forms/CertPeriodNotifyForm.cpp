/*
 * Stores the valid-to time of the current login's certificate and warns when expiry is near.
 * SetLoginCertificate and ClearLoginCertificate set or empty the shared value. Notify reads it,
 * builds the text with NoticeText and shows a warning box only when that text is not empty.
 */
#include "CertPeriodNotifyForm.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "KsDateTime.h"
#include "KsMessageBoxFlags.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace {

// Empty means no certificate is known, as after a password login, and then Notify shows nothing.
std::optional<TDateTime>& LoginCertificateValidTo() {
  static std::optional<TDateTime> validTo;
  return validTo;
}

std::string DateText(TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
  return text;
}

}  // namespace

void TCertPeriodNotifyForm::SetLoginCertificate(TDateTime AValidTo) { LoginCertificateValidTo() = AValidTo; }

void TCertPeriodNotifyForm::ClearLoginCertificate() { LoginCertificateValidTo().reset(); }

std::string TCertPeriodNotifyForm::NoticeText(TDateTime AValidTo, TDateTime ANow) {
  // Whole days are compared, e.g. valid to 18:00 twenty days ahead gives 20, whatever the current
  // time of day.
  const double daysLeft = std::floor(AValidTo) - std::floor(ANow);
  // An expiry exactly 30 days away is still announced. A certificate already past its valid-to
  // time gets no notice.
  if (daysLeft > kWarningDays || AValidTo < ANow) return {};
  // Zero days left means expiry later on this same day.
  if (daysLeft < 1) return "Срок действия вашего сертификата истекает сегодня, " + DateText(AValidTo) + ".";
  return "Срок действия вашего сертификата истекает " + DateText(AValidTo) +
         ". Осталось дней: " + std::to_string(static_cast<int>(daysLeft)) + ".";
}

bool TCertPeriodNotifyForm::Notify() { return Notify(Now()); }

bool TCertPeriodNotifyForm::Notify(TDateTime ANow) {
  if (!LoginCertificateValidTo()) return false;
  const std::string text = NoticeText(*LoginCertificateValidTo(), ANow);
  if (text.empty()) return false;
  UserInteraction().MessageBox(text, ApplicationName, MB_ICONWARNING);
  return true;
}
