// The login window against the real reference server: years, budgets and the
// working date, the attempt limit and the expired password from the server,
// the preset user and password, the re-login hook, and the certificate page
// over a real certificate folder with the certificate store library.
#include <gmock/gmock.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QTest>
#include <QTimer>

#include "CertFolderFixture.h"
#include "ChangePasswordForm.h"
#include "DialogDriver.h"
#include "KsComObj.h"
#include "KsDateTime.h"
#include "KsParamStr.h"
#include "LoginCertGrid.h"
#include "LoginForm.h"
#include "LoginRules.h"
#include "LoginWindow.h"
#include "NError.h"
#include "NServer.h"
#include "NXMLUtils.h"
#include "QtDateEditDefault.h"
#include "RecordingInteraction.h"
#include "ShellMessages.h"
#include "SysDM.h"
#include "Registry.h"
#include "SessionFixture.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "XMLUtils.h"

namespace {

using kstest::ModalDialogDriver;
using ::testing::HasSubstr;

// The year of today's date, for cases where the server data must contain the current year.
int CurrentYear() {
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  return year;
}

// Formats a date as YYYY-MM-DD text for SQL; a four-digit year needs 11 of the 16 bytes.
std::string DateText(TDateTime ADate) {
  int year, month, day;
  DecodeDate(ADate, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

QStringList ComboTexts(const QComboBox* ABox) {
  QStringList texts;
  for (int i = 0; i < ABox->count(); ++i) texts << ABox->itemText(i);
  return texts;
}

// The texts a window shows in its labels and text fields.
std::string WindowTexts(QWidget* AWindow) {
  // Each text is followed by a newline, so substring checks can match any one field.
  QString texts;
  for (QLabel* label : AWindow->findChildren<QLabel*>()) texts += label->text() + "\n";
  for (QTextEdit* edit : AWindow->findChildren<QTextEdit*>()) texts += edit->toPlainText() + "\n";
  for (QPlainTextEdit* edit : AWindow->findChildren<QPlainTextEdit*>()) texts += edit->toPlainText() + "\n";
  return texts.toStdString();
}

// Closes the next modal window (an error or a message) and keeps its texts.
class TWindowCloser {
public:
  // The driver handles the next modal window: it keeps the window's texts and rejects it, so the
  // code waiting on that window returns.
  TWindowCloser()
      : FDriver([this](QWidget* w) {
          FTexts = QString::fromStdString(WindowTexts(w));
          static_cast<QDialog*>(w)->reject();
        }) {}
  // True once the driver has handled a window.
  bool Shown() const { return FDriver.Handled(); }
  std::string Texts() const { return FTexts.toStdString(); }

private:
  QString FTexts;
  ModalDialogDriver FDriver;
};

// Stands in for the shell's main window: keeps the shell messages it receives.
class TShellMessageProbe final : public QWidget {
public:
  // Registering in the constructor and clearing in the destructor ties the shell's main window to
  // this object's lifetime.
  TShellMessageProbe() { SetShellMainWindow(this); }
  ~TShellMessageProbe() override { SetShellMainWindow(nullptr); }
  std::vector<int> Messages;

protected:
  bool event(QEvent* AEvent) override {
    // Shell messages arrive as a custom event type. Each message code is kept in arrival order,
    // and the event still goes on to QWidget.
    if (AEvent->type() == TShellMessageEvent::EventType())
      Messages.push_back(static_cast<TShellMessageEvent*>(AEvent)->Message());
    return QWidget::event(AEvent);
  }
};

class LoginTest : public sessiontest::KernelTest {
protected:
  LoginTest() {
    // NServer points at this test's reference server before any form connects; the destructor
    // closes it with Done.
    TMemIniFile settings = sessiontest::HttpSettings(FServer.URL());
    NServer->Init(&settings);
    RegisterTypeLibFile(KS_CERT_STORE_PLUGIN);
    // Answers left queued by an earlier test are dropped, so this test's QueueNextAnswer calls
    // line up.
    ClearQueuedAnswers();
  }
  ~LoginTest() override {
    // Undoes the re-login hook, queued answers and command-line parameters that a test may have
    // set.
    UnregisterLoginObject();
    ClearQueuedAnswers();
    SetParamList({});
    NServer->Done();
  }

  std::unique_ptr<TLoginForm> ConnectedForm() {
    auto form = std::make_unique<TLoginForm>(nullptr);
    // DoConnect fills the years, budgets and certificate page, which most tests need before they
    // act.
    form->DoConnect();
    return form;
  }

  static void ChooseBudget(TLoginForm& AForm, const QString& ACaption) {
    // setCurrentIndex alone does not emit activated, so it is emitted here to run the same handler
    // a user's choice would.
    const int index = AForm.BudgetBox->findText(ACaption);
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // missing entry.
    ASSERT_GE(index, 0) << ACaption.toStdString();
    AForm.BudgetBox->setCurrentIndex(index);
    emit AForm.BudgetBox->activated(index);
  }

  static void ChooseYear(TLoginForm& AForm, const QString& AYear) {
    const int index = AForm.YearBox->findText(AYear);
    ASSERT_GE(index, 0) << AYear.toStdString();
    AForm.YearBox->setCurrentIndex(index);
    emit AForm.YearBox->activated(index);
  }

  static void TypeLogin(TLoginForm& AForm, const char* AUser, const char* APassword) {
    // The UTF-8 conversion keeps non-ASCII names and passwords intact.
    AForm.UserEdit->setText(QString::fromUtf8(AUser));
    AForm.PasswordEdit->setText(QString::fromUtf8(APassword));
  }

  std::string RegistryValue(const std::string& AName) {
    TRegistry registry;
    // Reads a value the login remembered under the program's root key.
    registry.OpenKeyReadOnly(RegRootKeyPath);
    return registry.ReadString(AName);
  }

  // The demo user's certificate, key and authority, as the demo ships them.
  void CopyDemoCertificates() { FCertificates.CopyDemo(); }

  kstest::RefServer FServer;
  TCertFolder FCertificates;
};

// ---- Rules ----

TEST(LoginRules, ExpiredPasswordHintNeedsBothBracesInOrder) {
  // The hint is the text between the first '{' and the next '}'. A missing brace, reversed braces
  // or an empty pair gives an empty hint; "{a}{b}" gives "a".
  const std::pair<const char*, const char*> cases[] = {
      {"Срок истек. {Не менее 6 знаков}", "Не менее 6 знаков"},
      {"{a}{b}", "a"},
      {"без подсказки", ""},
      {"только { открывающая", ""},
      {"только } закрывающая", ""},
      {"обратный } порядок {", ""},
      {"{}", ""},
  };
  for (const auto& [message, hint] : cases) EXPECT_EQ(ExpiredPasswordHint(message), hint) << message;
}

TEST(LoginRules, YearWorkingDateAndLimit) {
  // The index of the current year when it is listed, else the last entry's; an empty list gives
  // -1.
  EXPECT_EQ(YearIndexToSelect({"2023", "2024", "2025"}, 2024), 1);
  EXPECT_EQ(YearIndexToSelect({"2023", "2024", "2025"}, 2030), 2) << "no current year: the last";
  EXPECT_EQ(YearIndexToSelect({}, 2024), -1);
  // Non-numeric or empty text gives -1.
  EXPECT_EQ(FinYearOfText("2024"), 2024);
  EXPECT_EQ(FinYearOfText("20x4"), -1);
  EXPECT_EQ(FinYearOfText(""), -1);
  const TDateTime today = EncodeDate(2025, 6, 15);
  // The working date is the earlier of today and the operational day; a zero operational day means
  // there is none, so today is used.
  EXPECT_EQ(WorkingDateFor(today, EncodeDate(2025, 7, 1)), today) << "operational day later: today";
  EXPECT_EQ(WorkingDateFor(today, EncodeDate(2025, 5, 1)), EncodeDate(2025, 5, 1));
  EXPECT_EQ(WorkingDateFor(today, 0), today);
  // A limit of zero or below falls back to 3.
  EXPECT_EQ(IncorrectPasswordLimit(0), 3);
  EXPECT_EQ(IncorrectPasswordLimit(-2), 3);
  EXPECT_EQ(IncorrectPasswordLimit(5), 5);
}

TEST(LoginRules, BudgetListRequestKeepsAnyYearTextAsOneAttribute) {
  // A year text containing quotes must stay a single attribute value: the parsed request keeps
  // action=budgetlist, and FINYEAR holds the whole text.
  const std::string hostile = "2024\" action=\"drop";
  TXmlNode task = LoadFromXML(BudgetListTask(hostile), true);
  TXmlNode root = FirstChildElement(task.DocumentNode());
  EXPECT_EQ(root.Name(), "PUBLIC");
  EXPECT_EQ(root.GetAttribute("action"), "budgetlist");
  EXPECT_EQ(root.GetAttribute("FINYEAR"), hostile);
}

TEST(LoginRules, CertificateValidityIsComparedInUtc) {
  const TDateTime from = EncodeDateTime(2025, 1, 1, 10, 0, 0, 0), to = EncodeDateTime(2025, 1, 2, 10, 0, 0, 0);
  // Both bounds are inclusive: the certificate is valid at each end, but not one hour (1/24 day)
  // before or one second (1/86400 day) after.
  EXPECT_FALSE(CertificateValidAt(from, to, from - 1.0 / 24)) << "an hour before it starts";
  EXPECT_TRUE(CertificateValidAt(from, to, from));
  EXPECT_TRUE(CertificateValidAt(from, to, to));
  EXPECT_FALSE(CertificateValidAt(from, to, to + 1.0 / 86400));
  const TDateTime now = NowUtc();
  // 25569 is the Unix epoch in this day count, so seconds since the epoch over 86400, added to it,
  // give now in UTC within two seconds.
  EXPECT_NEAR(now, 25569.0 + static_cast<double>(std::time(nullptr)) / 86400, 2.0 / 86400);
}

// ---- Years, budgets and the working date ----

TEST_F(LoginTest, TheCurrentYearIsOfferedFirstElseTheLastYear) {
  {
    // The seeded server offers 2023 to 2025, and without the current year among them the last one
    // is chosen.
    auto form = ConnectedForm();
    EXPECT_EQ(ComboTexts(form->YearBox), QStringList({"2023", "2024", "2025"}));
    EXPECT_EQ(form->YearBox->currentText(), "2025") << "no current year in the list";
  }
  const std::string year = std::to_string(CurrentYear());
  // Once a row for the current year exists, that year is offered and selected.
  FServer.RunSql("INSERT INTO years VALUES(1, " + year + ")");
  auto form = ConnectedForm();
  EXPECT_EQ(form->YearBox->currentText().toStdString(), year);
  EXPECT_EQ(form->GetFinYear(), CurrentYear());
}

TEST_F(LoginTest, ARememberedYearIsTakenOnlyWhileItIsOffered) {
  // A remembered FinYear is selected when the server offers it; 2019 is not offered, so the
  // default last year wins.
  for (const auto& [remembered, expected] : {std::pair{"2023", "2023"}, std::pair{"2019", "2025"}}) {
    TRegistry registry;
    registry.OpenKey(RegRootKeyPath, true);
    registry.WriteString("FinYear", remembered);
    auto form = ConnectedForm();
    EXPECT_EQ(form->YearBox->currentText().toStdString(), expected) << remembered;
  }
}

TEST_F(LoginTest, BudgetsComeAsListWithABlankFirstEntryAndAsTree) {
  auto form = ConnectedForm();
  // The list starts with a blank entry and nothing selected, while the tree nests the second
  // budget under the first.
  EXPECT_EQ(ComboTexts(form->BudgetBox), QStringList({" ", "Областной бюджет", "Бюджет города"}));
  EXPECT_EQ(form->BudgetBox->currentIndex(), -1);
  ASSERT_EQ(form->BudgetTree->topLevelItemCount(), 1);
  QTreeWidgetItem* region = form->BudgetTree->topLevelItem(0);
  EXPECT_EQ(region->text(0), "Областной бюджет");
  ASSERT_EQ(region->childCount(), 1);
  EXPECT_EQ(region->child(0)->text(0), "Бюджет города");

  // Choosing in the tree selects the list entry and the budget id. Choosing in the list selects
  // the tree node, and the blank entry clears both and sets the id to 0.
  form->BudgetTree->setCurrentItem(region->child(0));
  EXPECT_EQ(form->BudgetBox->currentText(), "Бюджет города") << "the tree selects the list entry";
  EXPECT_EQ(form->GetBudgetID(), 2);
  ChooseBudget(*form, "Областной бюджет");
  EXPECT_EQ(form->BudgetTree->currentItem(), region) << "the list selects the tree node";
  ChooseBudget(*form, " ");
  EXPECT_EQ(form->BudgetBox->currentIndex(), -1) << "the blank entry clears the selection";
  EXPECT_EQ(form->GetBudgetID(), 0);
  EXPECT_EQ(form->BudgetTree->currentItem(), nullptr);
}

TEST_F(LoginTest, TheWorkingDateIsTheEarlierOfTodayAndTheOperationalDay) {
  const std::string year = std::to_string(CurrentYear());
  const TDateTime today = Date();
  // Budgets 1 and 2 get operational days ten days after and ten days before today, and budget 3
  // gets an empty one.
  FServer.RunSql("INSERT INTO years VALUES(1, " + year + "), (2, " + year + ");"
                 "INSERT INTO budgets(id, name) VALUES(3, 'Бюджет района');"
                 "INSERT INTO years VALUES(3, " + year + ");"
                 "INSERT INTO operational_days VALUES(1, " + year + ", '" + DateText(today + 10) + "'),"
                 "(2, " + year + ", '" + DateText(today - 10) + "'), (3, " + year + ", '')");
  auto form = ConnectedForm();
  ASSERT_EQ(form->YearBox->currentText().toStdString(), year);
  struct {
    const char* Budget;
    TDateTime OperDay, WorkDate;
  } const cases[] = {
      {"Областной бюджет", today + 10, today},
      {"Бюджет города", today - 10, today - 10},
      {"Бюджет района", 0, today},
  };
  for (const auto& c : cases) {
    ChooseBudget(*form, c.Budget);
    EXPECT_EQ(form->WorkDate(), c.WorkDate) << c.Budget;
    // An empty operational day leaves its field empty; otherwise the field shows the day in the
    // locale's short format.
    EXPECT_EQ(form->OperDayEdit->text().isEmpty(), c.OperDay == 0) << c.Budget;
    if (c.OperDay != 0) {
      EXPECT_EQ(form->OperDayEdit->text(), QLocale().toString(DateTimeToQDate(c.OperDay), QLocale::ShortFormat));
    }
  }
  // Changing the year reloads the budgets, which clears the budget choice and returns the working
  // date to today.
  ChooseYear(*form, "2024");
  EXPECT_EQ(form->BudgetBox->currentIndex(), -1) << "another year reloads the budgets";
  EXPECT_EQ(form->WorkDate(), today);
}

// ---- Password login ----

TEST_F(LoginTest, APasswordLoginOpensTheSessionAndIsRemembered) {
  auto form = ConnectedForm();
  ChooseYear(*form, "2024");
  ChooseBudget(*form, "Бюджет города");
  TypeLogin(*form, "demo", "demo");
  // A successful password login stores LoginResults and remembers the user, budget, year and
  // LogonType 0.
  form->LoginClicked();
  EXPECT_EQ(form->ModalResult(), kLoginOK);
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(NServer->Budget_ID(), 2);
  EXPECT_EQ(LoginResults().BudgetID, 2);
  EXPECT_EQ(LoginResults().BudgetName, "Бюджет города");
  EXPECT_EQ(LoginResults().FinYear, 2024);
  // For a past year, the working date is that year's operational day from the server, not today.
  EXPECT_EQ(LoginResults().WorkDate, EncodeDate(2024, 12, 31)) << "the operational day of a past year";
  EXPECT_EQ(RegistryValue("UserName"), "demo");
  EXPECT_EQ(RegistryValue("BudgetID"), "2");
  EXPECT_EQ(RegistryValue("BudgetName"), "Бюджет города");
  EXPECT_EQ(RegistryValue("FinYear"), "2024");
  EXPECT_EQ(RegistryValue("LogonType"), "0");

  // A new form after closing restores the remembered choices and focuses the password, the one
  // field left to fill.
  NServer->Close(true);
  auto again = ConnectedForm();
  EXPECT_EQ(again->UserEdit->text(), "demo");
  EXPECT_EQ(again->YearBox->currentText(), "2024");
  EXPECT_EQ(again->BudgetBox->currentText(), "Бюджет города");
  EXPECT_EQ(again->FocusTarget(), again->PasswordEdit);
}

TEST_F(LoginTest, WithoutABudgetTheUserIsAskedFirst) {
  auto form = ConnectedForm();
  TypeLogin(*form, "demo", "demo");
  kstest::TInteractionScope interaction;
  // Without a budget the form asks first. No keeps it open with IsExcept set; Yes logs in with
  // budget 0.
  QueueNextAnswer(IDNO);
  form->ActLogin();
  EXPECT_EQ(form->ModalResult(), kLoginStays);
  EXPECT_TRUE(form->IsExcept());
  // "nobody" is the user of the anonymous session the form connected with.
  EXPECT_EQ(NServer->UserName(), "nobody") << "nothing was sent";
  QueueNextAnswer(IDYES);
  form->ActLogin();
  EXPECT_EQ(form->ModalResult(), kLoginOK);
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(NServer->Budget_ID(), 0);
}

TEST_F(LoginTest, AMissingWorkingDateKeepsTheDialogOpen) {
  auto form = ConnectedForm();
  ChooseBudget(*form, "Областной бюджет");
  TypeLogin(*form, "demo", "demo");
  // The picker's minimum date counts as an empty working date.
  form->CurDatePicker->setDate(form->CurDatePicker->minimumDate());
  try {
    form->ActLogin();
    FAIL() << "no error";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Заполните поле \"Рабочая Дата\"!");
    // ActLogin throws the refusal to its caller as an ENError with code -1.
    EXPECT_EQ(E.Code(), -1);
  }
  EXPECT_EQ(form->ModalResult(), kLoginStays);
  EXPECT_EQ(NServer->UserName(), "nobody");
}

TEST_F(LoginTest, TheAttemptLimitComesFromTheServer) {
  // The setting is changed before each form is made, because the form reads the limit when it
  // connects.
  for (const int limit : {3, 1, 2}) {
    FServer.RunSql("UPDATE server_settings SET value = '" + std::to_string(limit) +
                   "' WHERE name = 'authentication.incorrect_password_count'");
    auto form = ConnectedForm();
    EXPECT_EQ(form->IncorrectPasswordCount(), limit);
    ChooseBudget(*form, "Областной бюджет");
    TypeLogin(*form, "demo", "wrong");
    // Each wrong attempt shows an error. The form stays open until the attempt that reaches the
    // limit, which cancels it.
    for (int attempt = 1; attempt <= limit; ++attempt) {
      TWindowCloser closer;
      form->LoginClicked();
      EXPECT_TRUE(closer.Shown());
      EXPECT_THAT(closer.Texts(), HasSubstr("Неверное имя пользователя или пароль"));
      EXPECT_EQ(form->ModalResult(), attempt < limit ? kLoginStays : kLoginCancel)
          << "limit " << limit << ", attempt " << attempt;
      // The lists go on working in the anonymous session the attempt had closed.
      EXPECT_TRUE(NServer->Active());
      EXPECT_EQ(NServer->UserName(), "nobody");
      // Choosing a year after a failed attempt still reloads the list: the blank entry plus two
      // budgets.
      ChooseYear(*form, "2023");
      EXPECT_EQ(form->BudgetBox->count(), 3);
      ChooseBudget(*form, "Областной бюджет");
    }
  }
}

TEST_F(LoginTest, AnExpiredPasswordIsChangedInTheLogin) {
  auto form = ConnectedForm();
  ChooseBudget(*form, "Областной бюджет");
  TypeLogin(*form, "expired", "expired");
  std::string hint;
  {
    // The hint label's text is kept, and then the change is cancelled.
    ModalDialogDriver driver([&](QWidget* w) {
      hint = w->findChild<QLabel*>("lblHint")->text().toStdString();
      kstest::ClickButton(w, "Отмена");
    });
    form->LoginClicked();
    EXPECT_TRUE(driver.Handled());
  }
  EXPECT_EQ(hint, "Не менее 6 знаков, не совпадает с прежним");
  EXPECT_EQ(form->ModalResult(), kLoginStays);
  EXPECT_FALSE(form->IsExcept()) << "declining is no error";
  EXPECT_EQ(NServer->UserName(), "nobody");
  {
    // On the second attempt the new password is typed twice and accepted, which completes the
    // login as "expired".
    ModalDialogDriver driver([&](QWidget* w) {
      w->findChild<QLineEdit*>("NewPasswordEdit")->setText("новый-пароль");
      w->findChild<QLineEdit*>("ConfirmPasswordEdit")->setText("новый-пароль");
      kstest::ClickButton(w, "OK");
    });
    form->LoginClicked();
  }
  EXPECT_EQ(form->ModalResult(), kLoginOK);
  EXPECT_EQ(NServer->UserName(), "expired");
  NServer->Close(true);
  // Reopening with the new password shows that the server stored it.
  NServer->Open("expired", "новый-пароль", 1, Date());
  EXPECT_EQ(NServer->UserName(), "expired") << "the new password is the user's now";
}

TEST_F(LoginTest, ARememberedCertificatePageGivesWayToAPresetPassword) {
  CopyDemoCertificates();
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  // LogonType 1 remembers the certificate page, so with the demo certificate present a plain
  // connect opens on that page.
  registry.WriteString("LogonType", "1");
  registry.WriteString("UserName", "demo");
  {
    auto form = ConnectedForm();
    EXPECT_EQ(form->PageControl->currentIndex(), kCertificatePage);
  }
  TLoginForm form(nullptr);
  // A password set before DoConnect makes the form switch to the password page and focus that
  // field.
  form.PasswordEdit->setText("demo");
  form.DoConnect();
  EXPECT_EQ(form.PageControl->currentIndex(), kPasswordPage);
  EXPECT_EQ(form.FocusTarget(), form.PasswordEdit);
}

// ---- RunLogin ----

TEST_F(LoginTest, PresetUserAndPasswordLogInWithoutTheWindow) {
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  registry.WriteString("BudgetID", "1");
  // A command-line user and password, together with a remembered budget, let RunLogin log in
  // directly; the driver would reject any window that appeared.
  SetParamList({"/USER:demo", "/PASSWORD:demo"});
  ModalDialogDriver driver([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }, 2000);
  EXPECT_TRUE(RunLogin(nullptr));
  EXPECT_FALSE(driver.Handled()) << "no window was shown";
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(LoginResults().BudgetID, 1);
  // Date editors default to the session's working date after login.
  EXPECT_EQ(DefaultEditDate(), LoginResults().WorkDate) << "date editors start at the working date";
}

TEST_F(LoginTest, APresetLoginThatOpensNoSessionShowsTheWindow) {
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  registry.WriteString("BudgetID", "1");
  // A wrong password, and a correct but expired one whose change is declined.
  for (const char* password : {"/PASSWORD:wrong", "/PASSWORD:expired"}) {
    SetParamList({"/USER:expired", password});
    QString shownUser;
    std::unique_ptr<ModalDialogDriver> loginWindow;
    // The first modal window is rejected, and that arms a second driver for the login window that
    // follows, which records the preset user and rejects.
    ModalDialogDriver first([&](QWidget* w) {
      static_cast<QDialog*>(w)->reject();
      loginWindow = std::make_unique<ModalDialogDriver>([&](QWidget* l) {
        if (auto* form = dynamic_cast<TLoginForm*>(l)) shownUser = form->UserEdit->text();
        static_cast<QDialog*>(l)->reject();
      });
    });
    EXPECT_FALSE(RunLogin(nullptr)) << password;
    EXPECT_TRUE(first.Handled()) << password;
    ASSERT_TRUE(loginWindow);
    EXPECT_TRUE(loginWindow->Handled()) << password << ": the login window was shown";
    EXPECT_EQ(shownUser, "expired");
    // Neither password leaves a session for "expired".
    EXPECT_NE(NServer->UserName(), "expired");
  }
  // Failures are also written to the log file.
  std::ifstream log(LogFileName());
  EXPECT_THAT(std::string(std::istreambuf_iterator<char>(log), {}), HasSubstr("Login failure"));
}

// ---- Re-login ----

TEST_F(LoginTest, AReLoginKeepsTheRunningUserBudgetAndYear) {
  {
    auto form = ConnectedForm();
    ChooseYear(*form, "2023");
    ChooseBudget(*form, "Бюджет города");
    TypeLogin(*form, "demo", "demo");
    form->LoginClicked();
    ASSERT_EQ(form->ModalResult(), kLoginOK);
  }
  // Another login on this machine remembered other choices meanwhile.
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  registry.WriteString("BudgetID", "1");
  registry.WriteString("FinYear", "2025");
  registry.WriteString("UserName", "root");
  // RegisterLoginObject installs the re-login hook. Deleting the session on the server makes the
  // next call find it closed.
  RegisterLoginObject();
  FServer.RunSql("DELETE FROM sessions WHERE login = 'demo'");
  // The probe receives the shell messages sent after re-login, and the test system data module
  // receives the new working date.
  TShellMessageProbe mainWindow;
  TSysDM sysDM;
  SysDM() = &sysDM;

  QString caption, user, year, budget;
  bool userLocked = false, listsLocked = false;
  // In the re-login window, the user, year and budget come from the running session rather than
  // the registry and are locked; only the password is typed.
  ModalDialogDriver driver([&](QWidget* w) {
    auto* form = dynamic_cast<TLoginForm*>(w);
    ASSERT_NE(form, nullptr);
    caption = form->windowTitle();
    user = form->UserEdit->text();
    year = form->YearBox->currentText();
    budget = form->BudgetBox->currentText();
    userLocked = !form->UserEdit->isEnabled();
    listsLocked = !form->YearBox->isEnabled() && !form->BudgetBox->isEnabled() && !form->BudgetTree->isEnabled();
    form->PasswordEdit->setText("demo");
    kstest::ClickButton(w, "Войти");
  });
  // This server call meets the closed session; the re-login runs within it, and the call then
  // completes.
  TXmlNode answer = XMLPr::Load(ExecXML("<MENUITEM action=\"get_invisible\"/>"));
  EXPECT_TRUE(driver.Handled());
  EXPECT_TRUE(answer.HasAttribute("invisible")) << "the call went through after the re-login";
  EXPECT_EQ(caption, "Сессия была закрыта. Перерегистрируйтесь.");
  EXPECT_EQ(user, "demo");
  EXPECT_EQ(year, "2023");
  EXPECT_EQ(budget, "Бюджет города");
  EXPECT_TRUE(userLocked);
  EXPECT_TRUE(listsLocked);
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(NServer->Budget_ID(), 2);
  EXPECT_EQ(sysDM.CurDate(), EncodeDate(2023, 12, 31)) << "the working date of the new session";
  EXPECT_EQ(DefaultEditDate(), EncodeDate(2023, 12, 31));
  // The shell messages arrive only after the event loop runs: the caption refresh first, then the
  // mail notification.
  QCoreApplication::processEvents();
  EXPECT_EQ(mainWindow.Messages, (std::vector<int>{WM_REFRESH_CAPTION, CM_CREATE_MAIL_NOTIFICATION}));
  SysDM() = nullptr;
}

TEST_F(LoginTest, AReLoginOfASessionWithoutABudgetKeepsNone) {
  {
    auto form = ConnectedForm();
    TypeLogin(*form, "demo", "demo");
    QueueNextAnswer(IDYES);  // no budget: go on
    form->LoginClicked();
    ASSERT_EQ(form->ModalResult(), kLoginOK);
  }
  TRegistry registry;
  registry.OpenKey(RegRootKeyPath, true);
  registry.WriteString("BudgetID", "1");
  RegisterLoginObject();
  FServer.RunSql("DELETE FROM sessions WHERE login = 'demo'");
  // "not seen" tells a window that never appeared apart from one that showed an empty budget.
  QString budget = "not seen";
  ModalDialogDriver driver([&](QWidget* w) {
    auto* form = dynamic_cast<TLoginForm*>(w);
    ASSERT_NE(form, nullptr);
    budget = form->BudgetBox->currentText();
    form->PasswordEdit->setText("demo");
    // The no-budget question is asked again in the re-login window, so its answer is queued inside
    // the driver before the click.
    QueueNextAnswer(IDYES);
    kstest::ClickButton(w, "Войти");
  });
  XMLPr::Load(ExecXML("<MENUITEM action=\"get_invisible\"/>"));
  EXPECT_TRUE(driver.Handled());
  // The session had no budget, so none is shown, even though BudgetID 1 is remembered.
  EXPECT_EQ(budget, "") << "not the remembered budget";
  EXPECT_EQ(NServer->UserName(), "demo");
  EXPECT_EQ(NServer->Budget_ID(), 0);
}

TEST_F(LoginTest, AReLoginAsAnotherUserClosesThatSessionAndFails) {
  CopyDemoCertificates();
  {
    auto form = ConnectedForm();
    ChooseBudget(*form, "Областной бюджет");
    TypeLogin(*form, "root", "wqmz");
    form->LoginClicked();
    ASSERT_EQ(form->ModalResult(), kLoginOK);
  }
  RegisterLoginObject();
  FServer.RunSql("DELETE FROM sessions WHERE login = 'root'");
  std::string refusal;
  std::unique_ptr<ModalDialogDriver> error;
  ModalDialogDriver driver([&](QWidget* w) {
    auto* form = dynamic_cast<TLoginForm*>(w);
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(kCertificatePage);  // the demo certificate belongs to "demo"
    kstest::ClickButton(w, "Войти");
    // Clicking login arms a driver for the refusal window that follows.
    error = std::make_unique<ModalDialogDriver>([&](QWidget* e) {
      refusal = WindowTexts(e);
      static_cast<QDialog*>(e)->reject();
    });
  });
  // This error starts the re-login, and logging in as another user ends it with EAbort instead of
  // a retry.
  EXPECT_THROW(CanRetryAfterError(ENError("Сессия закрыта", 8)), EAbort) << "no retry: the program ends";
  EXPECT_TRUE(driver.Handled());
  EXPECT_THAT(refusal, HasSubstr("тем же пользователем"));
  EXPECT_FALSE(NServer->Active()) << "the other user's session was closed";
  EXPECT_TRUE(error && error->Handled());
  // The session opened for "demo" was closed on the server, and none remains.
  EXPECT_EQ(FServer.RunSql("SELECT COUNT(*) FROM sessions WHERE login = 'demo'"), "0");
}

// ---- Certificates ----

TEST_F(LoginTest, OnlyCertificatesValidNowWithTheirKeyAreListed) {
  // The numbers are the start and end in hours from now, and false omits the private key. Only the
  // certificate that is valid now and has its key is listed.
  FCertificates.AddSelfSigned("valid", -24, 720);
  FCertificates.AddSelfSigned("expired", -720, -24);
  FCertificates.AddSelfSigned("future", 24, 720);
  FCertificates.AddSelfSigned("nokey", -24, 720, false);
  auto form = ConnectedForm();
  ASSERT_EQ(form->CertRows().size(), 1u);
  EXPECT_EQ(form->CertRows()[0].Subject, "CN=valid");
  EXPECT_TRUE(form->PageControl->isTabVisible(kCertificatePage));
  EXPECT_EQ(form->grdCrt->rowCount(), 1);
  EXPECT_EQ(form->grdCrt->item(0, 0)->text(), "CN=valid");
  EXPECT_TRUE(form->lblCrtEmpty->isHidden());
}

// Sets the process's time zone for the scope.
class TTimeZoneScope {
public:
  // The old TZ, if any, is kept so the destructor can restore it or unset it; tzset makes the C
  // library read the change.
  explicit TTimeZoneScope(const char* AZone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", AZone, 1);
    tzset();
  }
  ~TTimeZoneScope() {
    if (FOld) setenv("TZ", FOld->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> FOld;
};

TEST_F(LoginTest, CertificateValidityHoldsInEveryTimeZone) {
  // Bounds two hours from now would be misjudged in a five-hour zone if local times were compared
  // with the certificates' UTC times.
  FCertificates.AddSelfSigned("starts in two hours", 2, 720);
  FCertificates.AddSelfSigned("ended two hours ago", -720, -2);
  FCertificates.AddSelfSigned("valid", -2, 720);
  // Five hours ahead of UTC and five hours behind it.
  for (const char* zone : {"Etc/GMT-5", "Etc/GMT+5"}) {
    TTimeZoneScope scope(zone);
    auto form = ConnectedForm();
    ASSERT_EQ(form->CertRows().size(), 1u) << zone;
    EXPECT_EQ(form->CertRows()[0].Subject, "CN=valid") << zone;
  }
}

TEST_F(LoginTest, NoValidCertificateShowsTheEmptyTextAndNoneHidesThePage) {
  {
    auto form = ConnectedForm();
    // With no certificate files the page is hidden; with only invalid ones it shows an empty grid,
    // the empty-list label and a disabled login button.
    EXPECT_FALSE(form->PageControl->isTabVisible(kCertificatePage)) << "no certificate at all";
  }
  FCertificates.AddSelfSigned("expired", -720, -24);
  auto form = ConnectedForm();
  EXPECT_TRUE(form->PageControl->isTabVisible(kCertificatePage));
  EXPECT_EQ(form->grdCrt->rowCount(), 0);
  EXPECT_FALSE(form->lblCrtEmpty->isHidden());
  form->PageControl->setCurrentIndex(kCertificatePage);
  EXPECT_FALSE(form->btnLogin->isEnabled()) << "nothing to log in with";
}

TEST_F(LoginTest, AStoreThatCannotBeReadLeavesThePasswordLogin) {
  // A file in place of the folder makes the store fail. The page then shows the error and hides
  // its grid and login field, while password login still works.
  std::filesystem::remove_all(FCertificates.Path());
  std::ofstream(FCertificates.Path()) << "a file where the folder should be";
  auto form = ConnectedForm();
  EXPECT_FALSE(form->lblCrtInitError->isHidden());
  EXPECT_THAT(form->lblCrtInitError->text().toStdString(),
              HasSubstr("При формировании списка локальных сертификатов произошла ошибка Ошибка при создании COM-объекта"));
  EXPECT_TRUE(form->grdCrt->isHidden());
  EXPECT_TRUE(form->edCrtLogin->isHidden());
  ChooseBudget(*form, "Областной бюджет");
  TypeLogin(*form, "demo", "demo");
  form->LoginClicked();
  EXPECT_EQ(form->ModalResult(), kLoginOK);
}

TEST_F(LoginTest, LoggingInNeedsAUserOrACertificateRow) {
  CopyDemoCertificates();
  auto form = ConnectedForm();
  // The login button needs a user name on the password page and a current row on the certificate
  // page; clearing the row also disables showing the certificate.
  ASSERT_TRUE(form->UserEdit->text().isEmpty());
  EXPECT_EQ(form->FocusTarget(), form->UserEdit);
  EXPECT_FALSE(form->btnLogin->isEnabled());
  form->UserEdit->setText("demo");
  EXPECT_TRUE(form->btnLogin->isEnabled());
  form->PageControl->setCurrentIndex(kCertificatePage);
  EXPECT_TRUE(form->btnLogin->isEnabled()) << "the demo certificate is the current row";
  form->grdCrt->setCurrentCell(-1, -1);
  EXPECT_FALSE(form->btnLogin->isEnabled());
  EXPECT_FALSE(form->actShowCert->isEnabled());
}

TEST_F(LoginTest, ACertificateLoginIsAcceptedByTheServer) {
  CopyDemoCertificates();
  auto form = ConnectedForm();
  ASSERT_EQ(form->CertRows().size(), 1u);
  const TCertRow& row = form->CertRows()[0];
  EXPECT_EQ(row.SerialNumber, "7A11CE0001");
  EXPECT_EQ(row.IssuerSerialNumber, "5EED0C0A");
  form->PageControl->setCurrentIndex(kCertificatePage);
  ChooseBudget(*form, "Областной бюджет");
  form->edCrtLogin->setText("demo");
  form->LoginClicked();
  EXPECT_EQ(form->ModalResult(), kLoginOK);
  EXPECT_EQ(NServer->UserName(), "demo");
  // A certificate login is remembered as LogonType 1, together with the certificate's serial and
  // subject.
  EXPECT_EQ(RegistryValue("LogonType"), "1");
  EXPECT_EQ(RegistryValue("CrtSerialNumber"), "7A11CE0001");
  EXPECT_EQ(RegistryValue("CrtSubject"), row.Subject);
}

TEST_F(LoginTest, TheCertificateIsShownFromTheGridsPopupItem) {
  CopyDemoCertificates();
  auto form = ConnectedForm();
  form->PageControl->setCurrentIndex(kCertificatePage);
  form->show();
  // The form is shown so the row has an on-screen rectangle for the mouse to move over.
  QTest::mouseMove(form->grdCrt->viewport(), form->grdCrt->visualItemRect(form->grdCrt->item(0, 0)).center());
  ASSERT_TRUE(form->actShowCert->isEnabled());
  QStringList fields;
  ModalDialogDriver driver([&](QWidget* w) {
    // Fields are collected as "name=value" from the window's table; a missing table leaves the
    // list empty.
    auto* table = w->findChild<QTableWidget*>("CertificateFields");
    for (int r = 0; table && r < table->rowCount(); ++r)
      fields << table->item(r, 0)->text() + "=" + table->item(r, 1)->text();
    static_cast<QDialog*>(w)->reject();
  });
  form->actShowCert->trigger();
  EXPECT_TRUE(driver.Handled());
  EXPECT_TRUE(fields.contains("Серийный номер=7A11CE0001")) << fields.join("; ").toStdString();
  EXPECT_TRUE(fields.contains("Серийный номер издателя=5EED0C0A"));
  EXPECT_TRUE(fields.contains("Закрытый ключ=есть"));

  std::filesystem::remove(FCertificates.Path() / "demo.crt");  // gone since the list was made
  // The certificate is looked up again on each showing, so a deleted file brings the not-found
  // message.
  TWindowCloser closer;
  form->actShowCert->trigger();
  EXPECT_TRUE(closer.Shown());
  EXPECT_THAT(closer.Texts(), HasSubstr("Выбранный сертификат не найден в контейнере сертификатов."));
  form->reject();
}

TEST_F(LoginTest, TheLayoutIsKeptAcrossShowings) {
  CopyDemoCertificates();
  {
    auto form = ConnectedForm();
    form->show();
    // The hidden column and the sort order are saved under the form's registry key when it closes,
    // and the next form restores them.
    form->grdCrt->setColumnHidden(kCertSerialColumn, true);
    form->grdCrt->sortItems(kCertValidByColumn, Qt::DescendingOrder);
    form->reject();
  }
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly(RegFormsPath + "LoginForm"));
  EXPECT_EQ(registry.ReadString("grdCrt.Columns"), "0,2,3");
  EXPECT_EQ(registry.ReadInteger("grdCrt.SortColumn.Index"), kCertValidByColumn);
  EXPECT_EQ(registry.ReadInteger("grdCrt.SortColumn.SortMarker"), 2);
  EXPECT_GE(registry.ReadInteger("panTop.Height"), 160);
  auto form = ConnectedForm();
  form->show();
  EXPECT_TRUE(form->grdCrt->isColumnHidden(kCertSerialColumn));
  EXPECT_EQ(form->grdCrt->horizontalHeader()->sortIndicatorSection(), kCertValidByColumn);
  // A screenshot is saved only when KS_SCREENSHOT_DIR is set, and the short wait lets the page
  // paint first.
  if (const char* dir = std::getenv("KS_SCREENSHOT_DIR")) {
    form->PageControl->setCurrentIndex(kCertificatePage);
    QTest::qWait(200);
    EXPECT_TRUE(form->grab().save(QString(dir) + "/login_window.png"));
  }
  form->reject();
}

}  // namespace
