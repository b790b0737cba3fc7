#pragma once
// The updater's main sequence (Start) and its update settings window: where
// updates come from and which resources are kept up to date.
#include <QDialog>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class TPropertyForm : public QDialog {
public:
  // The whole program run on the main thread: log folder, the updater guard
  // (a second updater ends here silently), the title, the start-up
  // preparation, the bridge copy, the settings file check, the anonymous
  // session (a failure is shown and leads to settings mode) and its close.
  // An exception that leaves it ends the program (the caller reports it, status
  // ExitError); the connection is closed and the bridge copy removed in every
  // case. Returns the program's exit status.
  static int Start();

  // Exit statuses of the program.
  static constexpr int ExitDone = 0;               // the run ended as planned, or another updater runs
  static constexpr int ExitError = 1;              // an error ended the run (reported by the caller)
  static constexpr int ExitServerUnreachable = 2;  // update mode without a session: nothing was updated

  // Fills the window from the update parameters (FormCreate); raises the
  // logged ENError "Ошибка в описании ресурсов" when no description loads.
  explicit TPropertyForm(QWidget* parent = nullptr);

  void LoadSettings();
  void SaveSettings();

  // The controls, by their names, for the program and its tests.
  QRadioButton* cmbShare() const { return FShare; }
  QRadioButton* cmbCORBA() const { return FCorba; }
  QRadioButton* cmbExPathes() const { return FExPathes; }
  QLineEdit* edtPath() const { return FPath; }
  QLineEdit* edtExPathes() const { return FExPathesEdit; }
  QLabel* lblPath() const { return FPathLabel; }
  QLabel* lblExPathes() const { return FExPathesLabel; }
  QListWidget* lstList() const { return FList; }
  QPushButton* btnOK() const { return FOk; }
  QPushButton* btnCancel() const { return FCancel; }
  QAction* OkAction() const { return FOkAction; }
  int CountChecked() const { return FCountChecked; }
  const std::vector<std::string>& ResList() const { return FResList; }

private:
  QGroupBox* CreateTypeGroup();
  QGroupBox* CreateListGroup();
  void CreateButtons();
  void SetTabOrder();
  void aclPropertyUpdate();
  void OkActionUpdate();
  void lstListClickCheck(QListWidgetItem* item);
  void OkActionExecute();
  void CancelActionExecute();
  bool ConnectForServerKind();
  void AddResourceLine(const std::string& caption, bool required, bool selected);

  QRadioButton* FShare = nullptr;
  QRadioButton* FCorba = nullptr;
  QRadioButton* FExPathes = nullptr;
  QLabel* FPathLabel = nullptr;
  QLabel* FExPathesLabel = nullptr;
  QLineEdit* FPath = nullptr;
  QLineEdit* FExPathesEdit = nullptr;
  QListWidget* FList = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
  QAction* FOkAction = nullptr;
  QAction* FCancelAction = nullptr;
  int FCountChecked = 0;
  std::vector<std::string> FResList;
};

// The identity the updater takes before its main sequence runs.
void SetUpdaterIdentity();
