#pragma once
// TMsgDlg: the system's message box. Russian button captions, an optional
// details text that error windows unfold with ">>", and a size that adapts to
// the text.
#include <QDialog>
#include <string>

#include "KsExceptions.h"
#include "UserInteraction.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class QWidget;

class TMsgDlg : public QDialog {
public:
  // Each creates the window, shows it modally and returns the modal result.
  // Sender is kept for callers' symmetry and not used.
  static int ShowDlg(TMsgDlgType ADlgType, QObject* Sender, const std::string& AMsg,
                     const std::string& AInfo, TMsgDlgButtons AButtons);
  static int ShowConfirmation(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons);
  static int ShowInformation(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons);
  static int ShowWarning(QObject* Sender, const std::string& Msg, TMsgDlgButtons Buttons);
  // Message and details from the exception, shown as an error window.
  static void ShowException(QObject* Sender, const Exception& E);

  TMsgDlg(TMsgDlgType ADlgType, const std::string& AMsg, const std::string& AInfo,
          TMsgDlgButtons AButtons, QWidget* parent = nullptr);

  const std::string& DlgMessage() const { return FMsg; }
  const std::string& Info() const { return FInfo; }
  TMsgDlgType DlgType() const { return FDlgType; }
  TMsgDlgButtons DlgBtns() const { return FBtns; }

  bool InfoShown() const;
  void ShowInfo();
  void HideInfo();
  // The message, CR LF and the details, trimmed, to the clipboard.
  void CopyInfo();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override;

private:
  void BuildPanels();
  QWidget* BuildTopPanel();
  QWidget* BuildIconPanel();
  QWidget* BuildInfoButtonsPanel();
  QWidget* BuildButtonsPanel();
  QWidget* BuildInfoPanel();
  void NameParts();
  void AddActions();

  void PrepareWindow();
  void PrepareMessage();
  void FitSingleLine(QSize text);
  void FitWrapped(int maxWidth);
  void PrepareDetails();
  void PrepareButtons();
  void UpdateHeight();
  void PlaceIcon();
  void ApplySizeLimits();
  void SetInfoShown(bool shown);
  void ClearSizeLimits();
  void AfterShown();
  void HideCarets();

  int ClientWidthBesideMemo() const;
  int ButtonsPanelHeight() const;

  std::string FMsg;
  std::string FInfo;
  TMsgDlgType FDlgType;
  TMsgDlgButtons FBtns;
  int FInitWidth = 0;
  bool FShownOnce = false;

  // Sizes of the current layout, in screen pixels.
  int FClientWidth = 0;
  int FTopHeight = 0;
  int FInfoHeight = 0;

  QWidget* pnlTop = nullptr;
  QWidget* pnlIcon = nullptr;
  QLabel* imgIcon = nullptr;
  QTextEdit* memMsg = nullptr;
  QWidget* pnlInfoBtns = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnInfo = nullptr;
  QWidget* pnlButtons = nullptr;
  QWidget* pnlInfo = nullptr;
  QTextEdit* memInfo = nullptr;
  QTimer* tmr = nullptr;
};
