#pragma once
// The reference editor: a text field showing the chosen entry of a reference
// and a button that opens the reference (the kernel's reference of
// ReferenceName) to choose another. Read-only, the button is disabled and
// the field looks like a disabled one (the style hook paints it so).
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "KsExceptions.h"

class KS_EXPORT TDBReferenceEdit final : public QWidget {
public:
  explicit TDBReferenceEdit(QWidget* AParent = nullptr);

  bool ReadOnly() const { return FEdit->isReadOnly(); }
  void SetReadOnly(bool AValue);
  QString Text() const { return FEdit->text(); }
  void SetText(const QString& AText) { FEdit->setText(AText); }
  const std::string& ReferenceName() const { return FReferenceName; }
  void SetReferenceName(std::string AName) { FReferenceName = std::move(AName); }
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }

  // Called with the reference name when the button is pressed.
  std::function<void(const std::string& AReferenceName)> OnSelect;

private:
  QLineEdit* FEdit;
  QToolButton* FButton;
  std::string FReferenceName;
};
