#pragma once
// TNErrorDlg: shows one ENError — the list of error messages, the detailed
// text and, for developers, the raw server answer — and for an ignorable
// error asks whether to ignore it.
#include <QDialog>
#include <array>
#include <string>

#include "UserInteraction.h"  // modal results

class ENError;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TErrorListView;

class TNErrorDlg : public QDialog {
public:
  // Creates the window, Init, shows it modally; mrYes, mrYesToAll or mrCancel.
  static int ShowDlg(const ENError& E, bool ACanIgnore);

  explicit TNErrorDlg(QWidget* parent = nullptr);
  void Init(const ENError& E, bool ACanIgnore);

  bool DetailsShown() const;
  // What btnDetails does: collapse when the details are shown, else expand.
  void ToggleDetails();
  // The list texts joined by "\r\r", then "\r\r" and the detailed text.
  void CopyInfo();

protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

private:
  QWidget* BuildTitlePanel();
  QWidget* BuildPages();
  QWidget* BuildButtonPanel();
  QPlainTextEdit* NewMemo(QWidget* page);
  QPushButton* NewButton(const QString& caption, int width, QWidget* parent);
  void NameParts();
  void AddActions();

  void InitTitle();
  void InitButtons(const ENError& E);
  void CollapseDetails();
  void ExpandDetails();
  void ApplyRememberedHeight(int height);
  void FitHeightToList();

  bool FCanIgnore = false;
  // Window heights remembered for the collapsed [0] and expanded [1] state.
  std::array<int, 2> FDetails_H{0, 0};
  bool FShownOnce = false;
  // The detailed text as it came, line breaks included, for copying.
  std::string FAlterMsg;

  QLabel* imgIcon = nullptr;
  QLabel* panTitleMsg = nullptr;
  QTabWidget* pgsData = nullptr;
  QWidget* tabError = nullptr;
  QWidget* tabDetails = nullptr;
  QWidget* tabResponse = nullptr;
  TErrorListView* trvData = nullptr;
  QPlainTextEdit* edtAltMsg = nullptr;
  QPlainTextEdit* edtResponse = nullptr;
  QPushButton* btnDetails = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnYesToAll = nullptr;
  QPushButton* btnCancel = nullptr;
};
