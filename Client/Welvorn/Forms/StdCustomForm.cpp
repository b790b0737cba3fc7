/*
 * Saves and restores each window's geometry around its life cycle. showEvent runs FormCreate once
 * and FormShow on shown calls; done and closeEvent share the FClosed flag, so a close saves only
 * once, whichever path comes first.
 */
#include "StdCustomForm.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "QtFormGeometry.h"
#include "Utils.h"

TStdCustomForm::TStdCustomForm(QWidget* AOwner, const QString& AName) : QDialog(AOwner) {
  setObjectName(AName.isEmpty() ? QStringLiteral("StdCustomForm") : AName);
}

TStdCustomForm::~TStdCustomForm() = default;

bool TStdCustomForm::LoadParams() {
  TQtFormGeometry geometry(this);
  return LoadFormParamsEx(geometry, RegFormsPath, FormKey());
}

void TStdCustomForm::SaveParams() {
  TQtFormGeometry geometry(this);
  SaveFormParamsEx(geometry, RegFormsPath, FormKey());
}

void TStdCustomForm::FormShow() { LoadParams(); }

void TStdCustomForm::FormClose() { SaveParams(); }

void TStdCustomForm::showEvent(QShowEvent* AEvent) {
  if (!FCreated) {
    FCreated = true;
    FormCreate();
  }
  // Cleared on every show so that the next close saves again.
  FClosed = false;
  // Spontaneous shows, such as the window system restoring a minimized window, do not reload the
  // geometry.
  if (!AEvent->spontaneous()) FormShow();
  QDialog::showEvent(AEvent);
}

// Both roads out of a dialog (a result, or the window's close button) save once.
void TStdCustomForm::done(int AResult) {
  if (!FClosed) {
    FClosed = true;
    FormClose();
  }
  QDialog::done(AResult);
}

void TStdCustomForm::closeEvent(QCloseEvent* AEvent) {
  // A close of a window that is not visible saves nothing.
  if (!FClosed && isVisible()) {
    FClosed = true;
    FormClose();
  }
  QDialog::closeEvent(AEvent);
}
