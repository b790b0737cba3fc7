#pragma once
// The process-wide default date of the date editors: after the login it is
// the working date, so a new editor starts there instead of at today.
#include <QDate>

#include "KsExceptions.h"
#include "KsTypes.h"

class QDateEdit;

// 0 puts today back as the default.
KS_EXPORT void SetDefaultEditDate(TDateTime ADate);
// The default date; today while none was set.
KS_EXPORT TDateTime DefaultEditDate();
// A date editor that starts at the default date.
KS_EXPORT QDateEdit* NewDefaultDateEdit(QWidget* AParent = nullptr);

// QDate <-> TDateTime (the date part); an invalid QDate is 0.
KS_EXPORT QDate DateTimeToQDate(TDateTime ADate);
KS_EXPORT TDateTime QDateToDateTime(const QDate& ADate);
