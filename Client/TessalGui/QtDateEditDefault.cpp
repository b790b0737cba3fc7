/*
 * Holds the default date for new date editors as a whole day, and converts between TDateTime and
 * QDate by their date parts.
 */
#include "QtDateEditDefault.h"

#include <QDateEdit>
#include <cmath>

#include "KsDateTime.h"

namespace {

TDateTime gDefaultEditDate = 0;

}  // namespace

// The floor drops the time of day, so 45123.75 is stored as 45123.
void SetDefaultEditDate(TDateTime ADate) { gDefaultEditDate = std::floor(ADate); }

// A stored 0 means none was set, so today is read afresh on each call.
TDateTime DefaultEditDate() { return gDefaultEditDate != 0 ? gDefaultEditDate : Date(); }

QDateEdit* NewDefaultDateEdit(QWidget* AParent) {
  auto* edit = new QDateEdit(DateTimeToQDate(DefaultEditDate()), AParent);
  edit->setCalendarPopup(true);
  return edit;
}

QDate DateTimeToQDate(TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  return QDate(year, month, day);
}

TDateTime QDateToDateTime(const QDate& ADate) {
  if (!ADate.isValid()) return 0;
  return EncodeDate(ADate.year(), ADate.month(), ADate.day());
}
