/*
 * Puts a line edit and a select button side by side with no margins. Pressing the button passes
 * the current reference name to OnSelect; SetReadOnly locks the field and disables the button
 * together.
 */
#include "DBReferenceEdit.h"

#include <QHBoxLayout>

#include "AppExceptionHandler.h"

TDBReferenceEdit::TDBReferenceEdit(QWidget* AParent) : QWidget(AParent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName("Edit");
  FEdit->setReadOnly(false);
  FButton = new QToolButton(this);
  FButton->setObjectName("SelectButton");
  FButton->setText(QStringLiteral("..."));
  layout->addWidget(FEdit);
  layout->addWidget(FButton);
  connect(FButton, &QToolButton::clicked, this, [this] {
    try {
      // An exception from the handler is caught here and passed to the application handler, so it
      // never leaves the Qt slot.
      if (OnSelect) OnSelect(FReferenceName);
    } catch (...) {
      HandleApplicationException();
    }
  });
}

void TDBReferenceEdit::SetReadOnly(bool AValue) {
  FEdit->setReadOnly(AValue);
  FButton->setEnabled(!AValue);
}
