/*
 * Implements the login dialog, whose widgets are built in code. It fills the years, budgets and
 * certificates over an anonymous server session and logs in by password or by certificate.
 * DoConnect must run before exec: it opens the anonymous session, loads the lists, restores
 * remembered choices and sets the focus target. The budget combo box and the tree mirror each
 * other, and FLinking stops their change signals from echoing back. LoginClicked runs ActLogin,
 * which closes the anonymous session, tries the real logon and sets FModalResult; the dialog
 * closes only on OK or cancel.
 */
#include "LoginWindow.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "ChangePasswordForm.h"
#include "KsDateTime.h"
#include "LoginCertGrid.h"
#include "LoginRules.h"
#include "LoginSettings.h"
#include "NDataTypes.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "QtDateEditDefault.h"
#include "QtExceptionDisplay.h"
#include "StdRefTreeNode.h"
#include "Utils.h"

namespace {

constexpr int kBudgetPanelMinHeight = 160;
constexpr int kDesignedWidth = 480, kDesignedHeight = 600;
constexpr const char* SWorkDateMissing = "Заполните поле \"Рабочая Дата\"!";
constexpr const char* SNoBudgetQuestion =
    "Внимание! Вы не указали бюджет, и большинство функций будет недоступно.\r\nХотите продолжить?";
constexpr const char* SCertNotFound =
    "Выбранный сертификат не найден в контейнере сертификатов.\r\nПопробуйте перезапустить программу.";
constexpr int kYesNoQuestion = 36;  // Yes/No with the question icon
constexpr int kIdYes = 6;

// Marks a long operation for the user while it runs.
class TLongWork {
public:
  // The wait cursor is pushed on construction and popped on destruction, so an exception from the
  // logon still restores it; copying is deleted so each push meets exactly one pop.
  TLongWork() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TLongWork() { QApplication::restoreOverrideCursor(); }
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;
};

// Sends the request through the server and returns the first element of the parsed answer; callers
// walk that element's children.
TXmlNode RunPublicTask(const std::string& ATask) { return FirstChildElement(ParseResult(ExecXML(ATask))); }

// Gives empty text for no operational day; a day at midnight shows only the short date, otherwise
// date and time, both in the user's locale.
std::string OperDayText(TDateTime AOperDay) {
  if (AOperDay == 0) return {};
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(AOperDay, year, month, day, hour, minute, second, ms);
  const QDateTime moment(QDate(year, month, day), QTime(hour, minute, second, ms));
  if (moment.time() == QTime(0, 0)) return QLocale().toString(moment.date(), QLocale::ShortFormat).toStdString();
  return QLocale().toString(moment, QLocale::ShortFormat).toStdString();
}

}  // namespace

// The steady clock seeds the generator behind the certificate row keys.
TLoginForm::TLoginForm(QWidget* AOwner)
    : TStdCustomForm(AOwner, "LoginForm"),
      FRandom(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  BuildWindow();
  ConnectSignals();
}

TLoginForm::~TLoginForm() = default;

// ---- Building the window ----

void TLoginForm::BuildWindow() {
  setWindowTitle(QString::fromStdString("Вход в систему " + ApplicationName));
  auto* layout = new QVBoxLayout(this);
  FSplitter = new QSplitter(Qt::Vertical);
  FSplitter->setObjectName("Splitter");
  // Neither pane can be dragged to zero height; ReadLayoutValues later sizes these two panes.
  FSplitter->setChildrenCollapsible(false);
  FSplitter->addWidget(BuildBudgetPanel());
  FSplitter->addWidget(BuildUserPanel());
  layout->addWidget(FSplitter, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnLogin = new QPushButton(QStringLiteral("Войти"));
  btnLogin->setObjectName("btnLogin");
  btnLogin->setDefault(true);
  btnLogin->setEnabled(false);
  btnCancel = new QPushButton(QStringLiteral("Отмена"));
  btnCancel->setObjectName("btnCancel");
  buttons->addWidget(btnLogin);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  resize(kDesignedWidth, kDesignedHeight);
}

QWidget* TLoginForm::BuildBudgetPanel() {
  FBudgetPanel = new QGroupBox(QStringLiteral(" Бюджет и операционный день"));
  FBudgetPanel->setObjectName("panTop");
  // The same minimum is the floor ReadLayoutValues applies to a saved height.
  FBudgetPanel->setMinimumHeight(kBudgetPanelMinHeight);
  auto* form = new QFormLayout(FBudgetPanel);
  YearBox = new QComboBox();
  YearBox->setObjectName("YearBox");
  BudgetBox = new QComboBox();
  BudgetBox->setObjectName("BudgetBox");
  BudgetTree = new QTreeWidget();
  BudgetTree->setObjectName("BudgetTree");
  BudgetTree->setHeaderHidden(true);
  BudgetTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  OperDayEdit = new QLineEdit();
  OperDayEdit->setObjectName("OperDayEdit");
  OperDayEdit->setReadOnly(true);
  CurDatePicker = NewDefaultDateEdit();
  CurDatePicker->setObjectName("CurDatePicker");
  // The earliest date stands for "no date": the field shows empty then.
  CurDatePicker->setMinimumDate(QDate(1899, 12, 30));
  CurDatePicker->setSpecialValueText(QStringLiteral(" "));
  form->addRow(QStringLiteral("&Год:"), YearBox);
  form->addRow(QStringLiteral("&Бюджет:"), BudgetBox);
  form->addRow(BudgetTree);
  form->addRow(QStringLiteral("&Операционный день:"), OperDayEdit);
  form->addRow(QStringLiteral("&Рабочая дата:"), CurDatePicker);
  return FBudgetPanel;
}

QWidget* TLoginForm::BuildUserPanel() {
  auto* panel = new QGroupBox(QStringLiteral(" Пользователь"));
  panel->setObjectName("panBottom");
  auto* layout = new QVBoxLayout(panel);
  PageControl = new QTabWidget();
  PageControl->setObjectName("PageControl");
  PageControl->addTab(BuildPasswordPage(), QStringLiteral("Вход по паролю"));
  PageControl->addTab(BuildCertificatePage(), QStringLiteral("Вход по сертификату"));
  layout->addWidget(PageControl);
  return panel;
}

QWidget* TLoginForm::BuildPasswordPage() {
  auto* page = new QWidget();
  page->setObjectName("shtPwdLogon");
  auto* form = new QFormLayout(page);
  UserEdit = new QLineEdit();
  UserEdit->setObjectName("UserEdit");
  PasswordEdit = new QLineEdit();
  PasswordEdit->setObjectName("PasswordEdit");
  PasswordEdit->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("&Пользователь:"), UserEdit);
  form->addRow(QStringLiteral("П&ароль:"), PasswordEdit);
  return page;
}

QWidget* TLoginForm::BuildCertificatePage() {
  auto* page = new QWidget();
  page->setObjectName("shtCrtLogon");
  auto* layout = new QVBoxLayout(page);
  auto* userRow = new QHBoxLayout();
  lblCrtLogin = new QLabel(QStringLiteral("&Пользователь:"));
  lblCrtLogin->setObjectName("lblCrtLogin");
  edCrtLogin = new QLineEdit();
  edCrtLogin->setObjectName("edCrtLogin");
  lblCrtLogin->setBuddy(edCrtLogin);
  userRow->addWidget(lblCrtLogin);
  userRow->addWidget(edCrtLogin, 1);
  layout->addLayout(userRow);
  grdCrt = new QTableWidget(0, kCertColumnCount);
  grdCrt->setObjectName("grdCrt");
  grdCrt->setHorizontalHeaderLabels(CertColumnCaptions());
  grdCrt->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdCrt->setSelectionMode(QAbstractItemView::SingleSelection);
  grdCrt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse tracking makes the viewport send move events without a pressed button, which eventFilter
  // uses to know whether the pointer is over a row.
  grdCrt->setMouseTracking(true);
  grdCrt->setWordWrap(false);
  grdCrt->setContextMenuPolicy(Qt::ActionsContextMenu);
  grdCrt->horizontalHeader()->setSortIndicatorShown(true);
  grdCrt->setSortingEnabled(true);
  // The grid starts sorted by subject, ascending; a saved layout applied in FormShow may replace
  // this.
  grdCrt->sortItems(kCertSubjectColumn, Qt::AscendingOrder);
  actShowCert = new QAction(QStringLiteral("Показать данные сертификата..."), this);
  actShowCert->setObjectName("actShowCert");
  grdCrt->addAction(actShowCert);
  layout->addWidget(grdCrt, 1);
  lblCrtEmpty = new QLabel(QStringLiteral("На компьютере не найдены действующие сертификаты с закрытым ключом"));
  lblCrtEmpty->setObjectName("lblCrtEmpty");
  lblCrtEmpty->setAlignment(Qt::AlignCenter);
  // The empty-list label is a child of the viewport rather than a layout item, so it overlays the
  // grid; FillCertificateGrid and eventFilter size it to the viewport.
  lblCrtEmpty->setParent(grdCrt->viewport());
  lblCrtEmpty->hide();
  lblCrtInitError = new QLabel(QStringLiteral("При формировании списка локальных сертификатов произошла ошибка"));
  lblCrtInitError->setObjectName("lblCrtInitError");
  lblCrtInitError->setWordWrap(true);
  lblCrtInitError->hide();
  layout->addWidget(lblCrtInitError);
  return page;
}

void TLoginForm::ConnectSignals() {
  // The filters catch Delete and Down on the budget box, and pointer and resize events on the grid
  // viewport.
  BudgetBox->installEventFilter(this);
  grdCrt->viewport()->installEventFilter(this);
  connect(btnLogin, &QPushButton::clicked, this, [this] { LoginClicked(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(kLoginCancel); });
  // activated fires only on the user's picks, so only those recompute the dates;
  // currentIndexChanged fires on every change, programmatic ones included, and keeps the tree in
  // step.
  connect(BudgetBox, QOverload<int>::of(&QComboBox::activated), this, [this](int) { UpdateBudgetDate(); });
  connect(BudgetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int AIndex) { BudgetListChosen(AIndex); });
  connect(BudgetTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* AItem) { BudgetTreeChosen(AItem); });
  connect(YearBox, QOverload<int>::of(&QComboBox::activated), this, [this](int) { YearChosen(); });
  connect(UserEdit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateActions(); });
  connect(grdCrt, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
  // FCertRowIsSelected is set by eventFilter from the pointer position.
  connect(grdCrt, &QTableWidget::cellDoubleClicked, this, [this] {
    if (FCertRowIsSelected) LoginClicked();
  });
  // Errors from showing the certificate are reported to the user instead of leaving the slot.
  connect(actShowCert, &QAction::triggered, this, [this] {
    try {
      ShowCertificate();
    } catch (const Exception& E) {
      ShowExceptionToUser(E);
    }
  });
}

// ---- Preparing the dialog ----

void TLoginForm::FixSession(const TFixedSession& ASession) {
  // FixSession must come before DoConnect, which reads FFixed to pick the year and, in
  // ApplyFixedSession, the user and budget.
  FFixed = ASession;
  YearBox->setEnabled(false);
  BudgetBox->setEnabled(false);
  BudgetTree->setEnabled(false);
  UserEdit->setText(QString::fromStdString(ASession.UserName));
  UserEdit->setEnabled(false);
}

void TLoginForm::DoConnect() {
  FIsExcept = false;
  FTryCount = 1;
  FModalResult = kLoginStays;
  // Opens the anonymous session that the lists are read through; an exception here leaves
  // DoConnect.
  NServer->OpenNoBody();
  LoadCertificates();
  LoadYears();
  const TRememberedLogin remembered = ReadRememberedLogin();
  // The remembered year is chosen first and a fixed session's year overrides it; both happen
  // before LoadBudgets, which lists the budgets of the selected year.
  if (remembered.Exists) {
    const int year = YearBox->findText(QString::fromStdString(remembered.FinYear));
    if (year >= 0) YearBox->setCurrentIndex(year);
  }
  if (FFixed) {
    const int year = YearBox->findText(QString::number(FFixed->FinYear));
    if (year >= 0) YearBox->setCurrentIndex(year);
  }
  LoadBudgets();
  if (remembered.Exists) {
    // Text already set, by /USER or by FixSession, wins over the remembered name.
    if (UserEdit->text().isEmpty()) UserEdit->setText(QString::fromStdString(remembered.UserName));
    if (edCrtLogin->text().isEmpty()) edCrtLogin->setText(QString::fromStdString(remembered.UserName));
    SelectBudget(remembered.BudgetID);
    if (!remembered.LogonType.empty()) {
      // A preset password forces the password page. Otherwise the remembered page is used, and the
      // certificate page only when LoadCertificates left its tab visible.
      const std::string type = PasswordEdit->text().isEmpty() ? remembered.LogonType : "0";
      if (PageControl->isTabVisible(kCertificatePage) || type == "0")
        PageControl->setCurrentIndex(type == "1" ? kCertificatePage : kPasswordPage);
    }
  }
  // Runs after the remembered values, so the closed session's user and budget win.
  ApplyFixedSession();
  UpdateBudgetDate();
  LoadLoginParams();
  // UpdateActions may disable the button again for an empty user or when no certificate row is
  // current.
  btnLogin->setEnabled(true);
  FocusStartControl(remembered.CrtSerialNumber, remembered.CrtSubject);
  UpdateActions();
}

void TLoginForm::ApplyFixedSession() {
  if (!FFixed) return;
  UserEdit->setText(QString::fromStdString(FFixed->UserName));
  edCrtLogin->setText(QString::fromStdString(FFixed->UserName));
  BudgetBox->setCurrentIndex(-1);  // a session without a budget keeps none
  SelectBudget(FFixed->BudgetID);
}

void TLoginForm::FocusStartControl(const std::string& ACrtSerial, const std::string& ACrtSubject) {
  // The remembered certificate is found again by serial number and subject; the random row keys
  // differ between loads and cannot serve for this.
  if (ActivePage() == kCertificatePage) {
    for (int row = 0; row < grdCrt->rowCount(); ++row) {
      const TCertRow* cert = CertRowAt(grdCrt, FCertRows, row);
      if (cert && cert->SerialNumber == ACrtSerial && cert->Subject == ACrtSubject) {
        grdCrt->setCurrentCell(row, 0);
        break;
      }
    }
    FFocusTarget = grdCrt;
  } else {
    // The user field gets focus when it is empty, else the password field; AutomaticLogin treats
    // any other target than PasswordEdit as not ready.
    FFocusTarget = UserEdit->text().isEmpty() ? UserEdit : PasswordEdit;
  }
  FFocusTarget->setFocus();
}

void TLoginForm::LoadCertificates() {
  FCertRows.clear();
  // A certificate that cannot be read is logged and skipped; a failure of the store itself hides
  // the certificate controls and shows the error label.
  try {
    ComPtr<ICertStore> store = CreateCertStore();
    ComPtr<ICertificates> certificates = StoreCertificates(store.Get());
    const int32_t count = CertificateCount(certificates.Get());
    // The tab is hidden only when the store holds no certificates at all; a store with only
    // expired ones keeps the tab and shows the empty-grid label.
    PageControl->setTabVisible(kCertificatePage, count > 0);
    // One moment for the whole load, so every certificate is tested against the same time.
    const TDateTime now = NowUtc();
    for (int32_t i = 0; i < count; ++i) {
      try {
        TCertRow row = ReadCertRow(certificates.Get(), i, FRandom);
        if (CertificateValidAt(row.ValidFrom, row.ValidBy, now)) FCertRows.push_back(std::move(row));
      } catch (const Exception& E) {
        LogRecord(E.Message());
      }
    }
  } catch (const Exception& E) {
    lblCrtLogin->hide();
    edCrtLogin->hide();
    grdCrt->hide();
    lblCrtInitError->setText(lblCrtInitError->text() + " " + QString::fromStdString(E.Message()));
    lblCrtInitError->show();
  }
  // Runs even after a failure, so the grid and its empty label match the rows kept.
  FillCertificateGrid();
}

void TLoginForm::FillCertificateGrid() {
  FillCertGrid(grdCrt, FCertRows);
  lblCrtEmpty->setVisible(FCertRows.empty());
  lblCrtEmpty->resize(grdCrt->viewport()->size());
}

void TLoginForm::LoadYears() {
  YearBox->clear();
  std::vector<std::string> years;
  // Only FINYEAR elements count, and their YEAR attribute is kept as text.
  for (TXmlNode year = FirstChildElement(RunPublicTask(FinYearsTask())); year; year = NextSiblingElement(year))
    if (year.Name() == "FINYEAR") years.push_back(year.GetAttribute("YEAR"));
  for (const std::string& year : years) YearBox->addItem(QString::fromStdString(year));
  int currentYear = 0, month = 0, day = 0;
  DecodeDate(Date(), currentYear, month, day);
  YearBox->setCurrentIndex(YearIndexToSelect(years, currentYear));
}

void TLoginForm::LoadBudgets() {
  const TXmlNode answer = RunPublicTask(BudgetListTask(YearBox->currentText().toStdString()));
  std::vector<TRefTreeEntry> treeEntries;
  std::vector<std::pair<TBudgetEntry, std::string>> listEntries;
  for (TXmlNode budget = FirstChildElement(answer); budget; budget = NextSiblingElement(budget)) {
    if (budget.Name() != "BUDGET") continue;
    const int64_t id = StrToInt64(budget.GetAttribute("ID"));
    // A parent that is no number places the budget at the top of the tree.
    int64_t parent = 0;
    TryStrToInt64(budget.GetAttribute("PARENT_ID"), parent);
    treeEntries.push_back({id, budget.GetAttribute("CAPTION"), parent});
    // The list entry keeps the budget's CURDATE as its operational day, from which
    // UpdateBudgetDate derives the working date.
    listEntries.push_back({{id, ValToDateTime(budget.GetAttribute("CURDATE"), dtDateTime)}, budget.GetAttribute("CAPTION")});
  }
  // FLinking stays set while both controls are rebuilt, so their change signals do not
  // cross-select items.
  FLinking = true;
  BuildRefTree(BudgetTree, treeEntries);
  BudgetTree->expandAll();
  BudgetBox->clear();
  FBudgets.clear();
  // A blank first entry is added only when there are budgets, so combo box indexes and FBudgets
  // indexes stay equal.
  if (!listEntries.empty()) {
    FBudgets.push_back({});
    BudgetBox->addItem(QStringLiteral(" "));
  }
  for (const auto& [entry, caption] : listEntries) {
    FBudgets.push_back(entry);
    BudgetBox->addItem(QString::fromStdString(caption));
  }
  // Nothing is selected after a reload; DoConnect and ApplyFixedSession select afterwards.
  BudgetBox->setCurrentIndex(-1);
  BudgetTree->setCurrentItem(nullptr);
  FLinking = false;
}

void TLoginForm::LoadLoginParams() {
  const TXmlNode params = RunPublicTask(LoginParamsTask());
  FIncorrectPasswordCount = IncorrectPasswordLimit(GetIntAttr(params, "authentication.incorrect_password_count"));
}

// ---- Budget selection ----

void TLoginForm::SelectBudget(int64_t AId) {
  for (size_t i = 0; i < FBudgets.size(); ++i)
    if (FBudgets[i].Id == AId && AId >= 0) {
      BudgetBox->setCurrentIndex(static_cast<int>(i));
      return;
    }
}

void TLoginForm::BudgetListChosen(int AIndex) {
  // Changes made while the controls are being linked are ignored; the flag set around the tree
  // update keeps currentItemChanged from calling back into the combo box.
  if (FLinking) return;
  FLinking = true;
  const bool entry = AIndex >= 0 && AIndex < static_cast<int>(FBudgets.size());
  BudgetTree->setCurrentItem(entry ? FindRefTreeNode(BudgetTree, FBudgets[AIndex].Id) : nullptr);
  FLinking = false;
}

void TLoginForm::BudgetTreeChosen(QTreeWidgetItem* AItem) {
  // Only reference tree nodes carry a budget id; items of other types are ignored.
  if (FLinking || !AItem || AItem->type() != TStdRefTreeNode::kType) return;
  const int64_t id = static_cast<TStdRefTreeNode*>(AItem)->Id();
  FLinking = true;
  for (size_t i = 0; i < FBudgets.size(); ++i)
    if (FBudgets[i].Id == id) BudgetBox->setCurrentIndex(static_cast<int>(i));
  FLinking = false;
  // A tree pick recomputes the dates itself, since the combo box's activated signal does not fire
  // for programmatic changes.
  UpdateBudgetDate();
}

void TLoginForm::YearChosen() {
  try {
    // Reloading the budgets of the new year clears the budget selection.
    LoadBudgets();
    UpdateBudgetDate();
    // The results' year follows the combo box before any login; RunReLogin reads it for the fixed
    // session.
    LoginResultsForWrite().FinYear = GetFinYear();
  } catch (const Exception& E) {
    ShowExceptionToUser(E);
  }
}

void TLoginForm::UpdateBudgetDate() {
  const TDateTime today = Date();
  int index = BudgetBox->currentIndex();
  // An entry with a negative id counts as no budget: both controls are cleared under FLinking.
  if (index >= 0 && index < static_cast<int>(FBudgets.size()) && FBudgets[index].Id < 0) {
    FLinking = true;
    BudgetBox->setCurrentIndex(-1);
    BudgetTree->setCurrentItem(nullptr);
    FLinking = false;
    index = -1;
  }
  const bool selected = index >= 0 && index < static_cast<int>(FBudgets.size());
  const TDateTime operDay = selected ? FBudgets[index].OperDay : 0;
  OperDayEdit->setText(QString::fromStdString(OperDayText(operDay)));
  // The operational day is floored to its date first, so 44990.75 against today 45000 yields the
  // date 44990.
  CurDatePicker->setDate(DateTimeToQDate(WorkingDateFor(today, std::floor(operDay))));
  // With nothing selected the combo box text, and so the results' budget name, is empty.
  LoginResultsForWrite().BudgetName = BudgetBox->currentText().toStdString();
}

bool TLoginForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == BudgetBox && AEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    // Delete clears the budget and is consumed, so the combo box never receives it.
    if (key == Qt::Key_Delete) {
      BudgetBox->setCurrentIndex(-1);
      UpdateBudgetDate();
      return true;
    }
    // Down with nothing selected picks the first entry; the key still passes on to the combo box.
    if (key == Qt::Key_Down && BudgetBox->currentIndex() < 0 && BudgetBox->count() > 0) {
      BudgetBox->setCurrentIndex(0);
      UpdateBudgetDate();
    }
  }
  if (grdCrt && AWatched == grdCrt->viewport()) {
    // FCertRowIsSelected tracks whether the pointer is over a cell, so the double click and the
    // context action act only on a row under the pointer.
    if (AEvent->type() == QEvent::MouseMove)
      FCertRowIsSelected = grdCrt->indexAt(static_cast<QMouseEvent*>(AEvent)->position().toPoint()).isValid();
    else if (AEvent->type() == QEvent::Leave)
      FCertRowIsSelected = false;
    else if (AEvent->type() == QEvent::Resize)
      lblCrtEmpty->resize(grdCrt->viewport()->size());
    // Only pointer events change FCertRowIsSelected, so only they refresh the actions.
    if (AEvent->type() == QEvent::MouseMove || AEvent->type() == QEvent::Leave) UpdateActions();
  }
  return TStdCustomForm::eventFilter(AWatched, AEvent);
}

void TLoginForm::UpdateActions() {
  const bool hasRow = CurrentCertRow() != nullptr;
  // The password page needs a user name; the certificate page needs a current grid row.
  if (ActivePage() == kPasswordPage) btnLogin->setEnabled(!UserEdit->text().isEmpty());
  else btnLogin->setEnabled(hasRow);
  // Showing a certificate also needs the pointer over a row, since the action comes from the
  // grid's context menu.
  actShowCert->setEnabled(hasRow && FCertRowIsSelected);
}

int64_t TLoginForm::GetBudgetID() const {
  const int index = BudgetBox->currentIndex();
  // No valid index gives 0, which ActLogin treats as a login without a budget.
  return index >= 0 && index < static_cast<int>(FBudgets.size()) ? FBudgets[index].Id : 0;
}

int TLoginForm::GetFinYear() const { return FinYearOfText(YearBox->currentText().toStdString()); }

TDateTime TLoginForm::WorkDate() const { return QDateToDateTime(CurDatePicker->date()); }

int TLoginForm::ActivePage() const { return PageControl->currentIndex(); }

// CertRowAt maps the current grid row, whose order may differ from FCertRows after sorting, to its
// entry; null when no row is current.
const TCertRow* TLoginForm::CurrentCertRow() const { return CertRowAt(grdCrt, FCertRows, grdCrt->currentRow()); }

// ---- Logging in ----

void TLoginForm::LoginClicked() {
  try {
    ActLogin();
  } catch (const Exception& E) {
    ShowExceptionToUser(E);
  }
  // Unless the login succeeded or a session is open, the anonymous session is reopened, even when
  // the dialog is closing on cancel.
  if (FModalResult == kLoginOK || NServer->Active()) return;
  // The lists of years and budgets need the anonymous session the attempt closed.
  try {
    NServer->OpenNoBody();
  } catch (const Exception& E) {
    // A failure to reopen is only logged; the next attempt closes and opens a session by itself.
    LogRecord(E);
  }
}

void TLoginForm::ActLogin() {
  TLoginResults& results = LoginResultsForWrite();
  // The results are filled before any check, so they hold the form's values even when the login
  // fails.
  results.FinYear = GetFinYear();
  results.BudgetID = GetBudgetID();
  results.BudgetName = BudgetBox->currentText().toStdString();
  results.WorkDate = WorkDate();
  // A zero work date means no working date was chosen; LoginClicked shows the error.
  if (results.WorkDate == 0) throw ENError(SWorkDateMissing, -1);
  // Declining the no-budget question leaves the anonymous session open and the dialog showing.
  if (results.BudgetID == 0 && ShowMessage(SNoBudgetQuestion, kYesNoQuestion) != kIdYes) {
    FIsExcept = true;
    return;
  }
  int result = kLoginStays;
  {
    // The wait cursor covers closing the anonymous session and the logon; its scope ends before
    // the remembered values are written.
    TLongWork longWork;
    NServer->Close(true);
    result = ActivePage() == kPasswordPage ? PasswordLogon(results.BudgetID, results.WorkDate)
                                           : CertificateLogon(results.BudgetID, results.WorkDate);
  }
  // Written after every attempt that returns from the logon, successful or not; an exception
  // escaping the logon skips it.
  WriteRememberedValues();
  SetModalResult(result);
}

int TLoginForm::PasswordLogon(int64_t ABudgetID, TDateTime AWorkDate) {
  // FTryCount starts at 1 in DoConnect and grows before each try. With the default limit of 3,
  // failures make it 2, 3 and 4, and the third failure (4 > 3) cancels the dialog.
  ++FTryCount;
  try {
    NServer->Open(UserEdit->text().toStdString(), PasswordEdit->text().toStdString(), ABudgetID, AWorkDate);
    return kLoginOK;
  } catch (const Exception& E) {
    if (isVisible() && PasswordEdit->isEnabled()) PasswordEdit->setFocus();
    // An abort does not count as an attempt and keeps the dialog open without a message.
    if (dynamic_cast<const EAbort*>(&E)) {
      FIsExcept = true;
      --FTryCount;
      return kLoginStays;
    }
    auto* server = dynamic_cast<const ENError*>(&E);
    // A server error with code -99 goes to the expired-password change instead of counting as a
    // failed attempt.
    if (server && server->Code() == -99) return ExpiredPasswordLogon(server->Msg(), ABudgetID, AWorkDate);
    ShowExceptionToUser(E);
    FIsExcept = true;
    return FTryCount > FIncorrectPasswordCount ? kLoginCancel : kLoginStays;
  }
}

int TLoginForm::ExpiredPasswordLogon(const std::string& AMessage, int64_t ABudgetID, TDateTime AWorkDate) {
  const std::string user = UserEdit->text().toStdString();
  const std::string oldPassword = PasswordEdit->text().toStdString();
  std::string newPassword;
  // Cancelling the change keeps the dialog open. A successful change opens the session with the
  // old and new passwords, and an error there leaves this method.
  if (!TChangePasswordForm::ChangeExpired(user, oldPassword, ExpiredPasswordHint(AMessage), newPassword)) {
    FIsExcept = false;
    return kLoginStays;
  }
  NServer->Open(user, oldPassword, newPassword, ABudgetID, AWorkDate);
  return kLoginOK;
}

int TLoginForm::CertificateLogon(int64_t ABudgetID, TDateTime AWorkDate) {
  const TCertRow* row = CurrentCertRow();
  if (!row) throw ENError("Не выбран сертификат.", -1);
  ComPtr<ICertStore> store = CreateCertStore();
  // A fresh key phrase is made for each attempt and signed with the chosen certificate's key; the
  // server receives both, with the certificate's identifiers and encoded content.
  const std::string keyPhrase = NewKeyPhrase();
  const std::string signedPhrase = SignWithCertificate(store.Get(), keyPhrase, *row);
  NServer->OpenCert(UserEdit->text().toStdString(), keyPhrase, signedPhrase, row->SerialNumber,
                    row->IssuerSerialNumber, row->EncodedBlob, ABudgetID, AWorkDate);
  return kLoginOK;
}

void TLoginForm::WriteRememberedValues() {
  TRememberedLogin values;
  // The name comes from the field of the active page, so a certificate login remembers
  // edCrtLogin's text.
  values.UserName = (ActivePage() == kPasswordPage ? UserEdit : edCrtLogin)->text().toStdString();
  values.BudgetID = GetBudgetID();
  values.BudgetName = BudgetBox->currentText().toStdString();
  values.FinYear = YearBox->currentText().toStdString();
  // The certificate is remembered by serial number and subject, which FocusStartControl matches on
  // the next run.
  if (const TCertRow* row = CurrentCertRow()) {
    values.CrtSerialNumber = row->SerialNumber;
    values.CrtSubject = row->Subject;
  }
  // The tab index is stored as the logon type: 0 for the password tab and 1 for the certificate
  // tab, in their addTab order, as DoConnect reads it back.
  values.LogonType = std::to_string(ActivePage());
  WriteRememberedLogin(values);
}

void TLoginForm::SetModalResult(int AResult) {
  FModalResult = AResult;
  // Only OK and cancel close the dialog; any other result is only recorded, and the dialog stays
  // open for another attempt.
  if (AResult == kLoginOK) done(QDialog::Accepted);
  else if (AResult == kLoginCancel) done(QDialog::Rejected);
}

void TLoginForm::ShowCertificate() {
  const TCertRow* row = CurrentCertRow();
  if (!row) return;
  ComPtr<ICertStore> store = CreateCertStore();
  ComPtr<ICertificate> certificate = FindCertificate(store.Get(), *row);
  // A certificate removed from the store since the list was loaded raises the not-found message,
  // which the action's handler shows.
  Assert(static_cast<bool>(certificate), SCertNotFound);
  CheckCall(certificate->Display());
}

// ---- Layout ----

void TLoginForm::FormCreate() { setMinimumSize(sizeHint().expandedTo(QSize(kDesignedWidth, kDesignedHeight))); }

void TLoginForm::FormShow() {
  const bool restored = LoadParams();
  // Without restored placement, a window that has no parent is centred on the primary screen's
  // available area.
  if (!restored && !parentWidget()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  // Column widths go back to the designed ones before any saved grid layout is applied over them.
  FitCertColumns(grdCrt);
  try {
    ReadLayoutValues();
  } catch (...) {
    // A damaged layout value leaves the designed layout.
  }
}

void TLoginForm::FormClose() {
  if (!isVisible()) return;  // an automatic login never showed the window
  try {
    WriteLayoutValues();
  } catch (...) {
    // The layout is a convenience; the login goes on without it.
  }
  TStdCustomForm::FormClose();
}

void TLoginForm::ReadLayoutValues() {
  const TLoginLayout layout = ReadLoginLayout(FormKey());
  if (layout.PanTopHeight > 0) {
    // Only the top pane takes the saved height, at least the panel minimum, and the bottom pane
    // gets the rest of the current total, at least 1. Example: a total of 560 with 100 saved gives
    // 160 and 400.
    const int total = FSplitter->sizes().value(0) + FSplitter->sizes().value(1);
    const int top = std::max(layout.PanTopHeight, kBudgetPanelMinHeight);
    FSplitter->setSizes({top, std::max(total - top, 1)});
  }
  ApplyCertGridLayout(grdCrt, layout);
}

void TLoginForm::WriteLayoutValues() {
  TLoginLayout layout = CertGridLayout(grdCrt);
  // The budget panel's actual height is saved as the top pane height.
  layout.PanTopHeight = FBudgetPanel->height();
  WriteLoginLayout(FormKey(), layout);
}
