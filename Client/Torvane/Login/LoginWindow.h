#pragma once
// The login window: the user picks a financial year and a budget (list or
// tree), checks the working date and logs in with a password or with a
// certificate of the local store. The last choices are remembered per user.
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LoginCertificates.h"
#include "LoginForm.h"
#include "StdCustomForm.h"

// The process-wide results the window fills in.
TLoginResults& LoginResultsForWrite();

// Modal results of an attempt.
constexpr int kLoginStays = 0, kLoginOK = 1, kLoginCancel = 2;
// Pages of the page control.
constexpr int kPasswordPage = 0, kCertificatePage = 1;

struct TBudgetEntry {
  int64_t Id = -1;      // -1: the blank first entry
  TDateTime OperDay = 0;  // 0: none
};

// The session a re-login must keep.
struct TFixedSession {
  std::string UserName;
  int64_t BudgetID = 0;
  int FinYear = -1;
};

class KS_EXPORT TLoginForm final : public TStdCustomForm {
public:
  explicit TLoginForm(QWidget* AOwner);
  ~TLoginForm() override;

  // Re-login: year, budget and user are those of the running session and cannot be changed.
  void FixSession(const TFixedSession& ASession);
  // Prepares the dialog; called before every showing.
  void DoConnect();
  // One attempt as the button runs it: errors are shown, and when no session
  // is open afterwards the anonymous one is reopened for the lists.
  void LoginClicked();
  // One attempt; errors propagate.
  void ActLogin();

  int ModalResult() const { return FModalResult; }
  bool IsExcept() const { return FIsExcept; }
  int TryCount() const { return FTryCount; }
  int IncorrectPasswordCount() const { return FIncorrectPasswordCount; }
  // The control DoConnect gave the focus to.
  QWidget* FocusTarget() const { return FFocusTarget; }
  int64_t GetBudgetID() const;
  int GetFinYear() const;
  TDateTime WorkDate() const;
  const std::vector<TCertRow>& CertRows() const { return FCertRows; }

  QComboBox* YearBox = nullptr;
  QComboBox* BudgetBox = nullptr;
  QTreeWidget* BudgetTree = nullptr;
  QLineEdit* OperDayEdit = nullptr;
  QDateEdit* CurDatePicker = nullptr;
  QTabWidget* PageControl = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QLineEdit* edCrtLogin = nullptr;
  QLabel* lblCrtLogin = nullptr;
  QTableWidget* grdCrt = nullptr;
  QLabel* lblCrtInitError = nullptr;
  QLabel* lblCrtEmpty = nullptr;
  QPushButton* btnLogin = nullptr;
  QPushButton* btnCancel = nullptr;
  QAction* actShowCert = nullptr;

protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void BuildWindow();
  QWidget* BuildBudgetPanel();
  QWidget* BuildUserPanel();
  QWidget* BuildPasswordPage();
  QWidget* BuildCertificatePage();
  void ConnectSignals();

  void LoadCertificates();
  void FillCertificateGrid();
  void LoadYears();
  void LoadBudgets();
  void LoadLoginParams();
  void ReadRememberedValues();
  void ApplyFixedSession();
  void SelectBudget(int64_t AId);
  void UpdateBudgetDate();
  void FocusStartControl(const std::string& ACrtSerial, const std::string& ACrtSubject);

  void BudgetListChosen(int AIndex);
  void BudgetTreeChosen(QTreeWidgetItem* AItem);
  void YearChosen();
  void UpdateActions();
  void ShowCertificate();

  int PasswordLogon(int64_t ABudgetID, TDateTime AWorkDate);
  int CertificateLogon(int64_t ABudgetID, TDateTime AWorkDate);
  int ExpiredPasswordLogon(const std::string& AMessage, int64_t ABudgetID, TDateTime AWorkDate);
  void WriteRememberedValues();
  void SetModalResult(int AResult);
  const TCertRow* CurrentCertRow() const;
  int ActivePage() const;

  void ReadLayoutValues();
  void WriteLayoutValues();

  std::vector<TBudgetEntry> FBudgets;
  std::vector<TCertRow> FCertRows;
  std::optional<TFixedSession> FFixed;
  std::mt19937 FRandom;
  QSplitter* FSplitter = nullptr;
  QGroupBox* FBudgetPanel = nullptr;
  QWidget* FFocusTarget = nullptr;
  int FTryCount = 1;
  bool FIsExcept = false;
  int FIncorrectPasswordCount = 3;
  bool FCertRowIsSelected = false;
  int FModalResult = kLoginStays;
  bool FLinking = false;  // the list and the tree are being kept in step
};
