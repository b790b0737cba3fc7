#pragma once
// The base of the package's windows: a dialog whose geometry is saved when
// it closes and restored when it is shown again (under RegFormsPath and the
// window's object name), with the create/show/close/destroy steps a subclass
// extends.
#include <QDialog>
#include <string>

#include "KsExceptions.h"

class KS_EXPORT TStdCustomForm : public QDialog {
public:
  explicit TStdCustomForm(QWidget* AOwner = nullptr, const QString& AName = {});
  ~TStdCustomForm() override;

  // The key the geometry is kept under (the object name).
  std::string FormKey() const { return objectName().toStdString(); }
  // Restores the saved geometry; false when none was saved.
  virtual bool LoadParams();
  virtual void SaveParams();

protected:
  // Called once, when the first show is about to happen (controls exist by then).
  virtual void FormCreate() {}
  // Every show: restores the saved geometry first.
  virtual void FormShow();
  // The window closes: saves the geometry.
  virtual void FormClose();
  // The window goes: a subclass calls it from its own destructor, where its parts still exist.
  virtual void FormDestroy() {}

  void showEvent(QShowEvent* AEvent) override;
  void done(int AResult) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  bool FCreated = false;
  bool FClosed = false;
};
