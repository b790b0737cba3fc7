// The package's windows and controls, driven as a user would.
#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdlib>
#include <ctime>

#include "CertPeriodNotifyForm.h"
#include "ChangePasswordForm.h"
#include "DBReferenceEdit.h"
#include "DialogDriver.h"
#include "DocHandler.h"
#include "JobsFixture.h"
#include "KsDateTime.h"
#include "LocalDateTime.h"
#include "StdCustomForm.h"
#include "StdRefTreeNode.h"
#include "TempDir.h"
#include "UserInteraction.h"

namespace {

using kstest::ModalDialogDriver;

// ASSERT_NE only leaves this helper. The calling lambda carries on after a missing edit, so the
// test fails but the dialog is still driven.
void Type(QWidget* AWindow, const char* AEdit, const QString& AText) {
  auto* edit = AWindow->findChild<QLineEdit*>(AEdit);
  ASSERT_NE(edit, nullptr) << AEdit;
  edit->setText(AText);
}

TEST(ChangePasswordForm, TakesANewPasswordTypedTwice) {
  kstest::IsolatedEnvironment env;
  bool okWhileMismatched = true, okWhileSameAsOld = true;
  std::string hint;
  // The callback gets the modal window and acts as the user. It samples OK's state after each pair
  // of typed passwords.
  ModalDialogDriver driver([&](QWidget* w) {
    hint = w->findChild<QLabel*>("lblHint")->text().toStdString();
    auto* ok = kstest::FindButton(w, "OK");
    Type(w, "NewPasswordEdit", "старый");
    Type(w, "ConfirmPasswordEdit", "старый");
    // A new password equal to the old one ("старый" was passed as the current password) keeps OK
    // disabled.
    okWhileSameAsOld = ok->isEnabled();
    Type(w, "NewPasswordEdit", "Новый-1");
    Type(w, "ConfirmPasswordEdit", "Новый-2");
    okWhileMismatched = ok->isEnabled();
    Type(w, "ConfirmPasswordEdit", "Новый-1");
    kstest::ClickButton(w, "OK");
  });
  std::string newPassword;
  // ChangeExpired returns true and fills newPassword only when the dialog is accepted. Its third
  // argument becomes the hint label's text.
  EXPECT_TRUE(TChangePasswordForm::ChangeExpired("demo", "старый", "Не менее 6 знаков", newPassword));
  EXPECT_TRUE(driver.Handled());
  EXPECT_EQ(newPassword, "Новый-1");
  EXPECT_EQ(hint, "Не менее 6 знаков");
  EXPECT_FALSE(okWhileSameAsOld);
  EXPECT_FALSE(okWhileMismatched);
}

TEST(ChangePasswordForm, DeclinedGivesNoPassword) {
  kstest::IsolatedEnvironment env;
  ModalDialogDriver driver([&](QWidget* w) {
    Type(w, "NewPasswordEdit", "x");
    Type(w, "ConfirmPasswordEdit", "x");
    kstest::ClickButton(w, "Отмена");
  });
  // Cancelling must leave the output untouched, which is why it is preset.
  std::string newPassword = "unchanged";
  EXPECT_FALSE(TChangePasswordForm::ChangeExpired("demo", "old", "", newPassword));
  EXPECT_EQ(newPassword, "unchanged");
}

TEST(StdCustomForm, GeometryIsSavedOnCloseAndRestoredOnShow) {
  kstest::IsolatedEnvironment env;
  {
    // The inner scope destroys this form before a second form of the same name is built and shows
    // the saved size.
    TStdCustomForm form(nullptr, "GeometryProbe");
    form.show();
    form.setGeometry(40, 50, 333, 222);
    form.accept();
  }
  TStdCustomForm again(nullptr, "GeometryProbe");
  again.show();
  EXPECT_EQ(again.size(), QSize(333, 222));
  again.reject();
  TStdCustomForm other(nullptr, "OtherProbe");
  // Saved geometry is keyed by the form's name, and the isolated environment keeps settings from
  // other runs out.
  EXPECT_FALSE(other.LoadParams()) << "nothing saved under another name";
}

TEST(CertPeriodNotify, NoticeOnlyWhenTheCertificateEndsSoon) {
  // "now" is noon on 1 March 2024, since 0.5 of a day is twelve hours.
  const TDateTime now = EncodeDate(2024, 3, 1) + 0.5;
  struct TCase {
    TDateTime ValidTo;
    std::string Text;
  } cases[] = {
      {EncodeDate(2024, 3, 31), "Срок действия вашего сертификата истекает 31.03.2024. Осталось дней: 30."},
      {EncodeDate(2024, 4, 1), ""},
      {EncodeDate(2024, 3, 2), "Срок действия вашего сертификата истекает 02.03.2024. Осталось дней: 1."},
      {EncodeDate(2024, 3, 1) + 0.9, "Срок действия вашего сертификата истекает сегодня, 01.03.2024."},
      {EncodeDate(2024, 2, 29), ""},
  };
  // The cases bracket the window: 30 days left gives a notice, 31 gives none, a later hour of the
  // same day gives the "today" text, and a date already past gives none.
  for (const auto& c : cases) EXPECT_EQ(TCertPeriodNotifyForm::NoticeText(c.ValidTo, now), c.Text);

  auto interaction = std::make_unique<kstest::TRecordingInteraction>();
  // The raw pointer is kept before ownership moves, so the recorded dialogs can still be read.
  kstest::TRecordingInteraction* shown = interaction.get();
  SetUserInteraction(std::move(interaction));
  TCertPeriodNotifyForm::ClearLoginCertificate();
  // With no login certificate, Notify shows nothing and returns false.
  EXPECT_FALSE(TCertPeriodNotifyForm::Notify(now)) << "password login";
  TCertPeriodNotifyForm::SetLoginCertificate(EncodeDate(2024, 3, 10));
  // The certificate ends on 10 March, which leaves 9 days from noon on 1 March, so exactly one
  // dialog is recorded.
  EXPECT_TRUE(TCertPeriodNotifyForm::Notify(now));
  ASSERT_EQ(shown->Dialogs.size(), 1u);
  EXPECT_THAT(shown->Dialogs[0].Message, ::testing::HasSubstr("10.03.2024. Осталось дней: 9."));
  TCertPeriodNotifyForm::ClearLoginCertificate();
  // The recorder and the certificate are cleared so later tests start without them.
  SetUserInteraction(nullptr);
}

TEST(LocalDateTime, UtcTimesAreShownInTheMachinesZone) {
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  struct TCase {
    const char* Zone;
    TDateTime Utc;
    double HoursAhead;
  } cases[] = {
      {"UTC0", EncodeDateTime(2024, 1, 15, 10, 0, 0, 0), 0},
      {"MSK-3", EncodeDateTime(2024, 1, 15, 22, 30, 0, 0), 3},  // across midnight
      {"CET-1CEST,M3.5.0,M10.5.0/3", EncodeDateTime(2024, 1, 15, 10, 0, 0, 0), 1},
      {"CET-1CEST,M3.5.0,M10.5.0/3", EncodeDateTime(2024, 7, 15, 10, 0, 0, 0), 2},  // summer time
  };
  for (const auto& c : cases) {
    setenv("TZ", c.Zone, 1);
    // tzset is called after each setenv so the C library reads the new zone.
    tzset();
    // HoursAhead/24 turns hours into a fraction of a day. For example, 22:30 UTC in MSK-3 becomes
    // 01:30 on 16 January.
    EXPECT_NEAR(DateTimeToLocalDateTime(c.Utc), c.Utc + c.HoursAhead / 24, 1e-9) << c.Zone;
  }
  if (saved) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(DBReferenceEdit, ReadOnlyDisablesTheChoice) {
  TDBReferenceEdit edit;
  edit.SetReferenceName("BUDGETS");
  std::string asked;
  edit.OnSelect = [&](const std::string& AName) { asked = AName; };
  // A click passes the reference name to OnSelect.
  edit.Button()->click();
  EXPECT_EQ(asked, "BUDGETS");
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.ReadOnly());
  EXPECT_TRUE(edit.Edit()->isReadOnly());
  EXPECT_FALSE(edit.Button()->isEnabled());
  asked.clear();
  edit.Button()->click();
  EXPECT_EQ(asked, "") << "a disabled button chooses nothing";
  edit.SetReadOnly(false);
  EXPECT_TRUE(edit.Button()->isEnabled());
}

TEST(StdRefTreeNode, EntriesGoUnderTheirParentsSortedByText) {
  QTreeWidget tree;
  // Entries are (identifier, text, parent identifier). The entry whose parent 99 is absent, and
  // the loop between 6 and 7, all end up at top level. The second entry with identifier 3 adds no
  // node, so there are four top-level items, not five.
  BuildRefTree(&tree, {{1, "Областной бюджет", 0},
                       {3, "Район Б", 1},
                       {2, "Район А", 1},
                       {4, "Поселение", 3},
                       {5, "Сирота", 99},
                       {6, "Петля 1", 7},
                       {7, "Петля 2", 6},
                       {3, "Повтор", 0}});
  ASSERT_EQ(tree.topLevelItemCount(), 4);
  QStringList top;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) top << tree.topLevelItem(i)->text(0);
  // The top level is sorted by text as well, not by the order the entries were given.
  EXPECT_EQ(top.join("|").toStdString(), "Областной бюджет|Петля 1|Петля 2|Сирота");
  QTreeWidgetItem* region = tree.topLevelItem(0);
  ASSERT_EQ(region->childCount(), 2);
  // "Район А" comes first although it was listed after "Район Б".
  EXPECT_EQ(region->child(0)->text(0).toStdString(), "Район А");
  EXPECT_EQ(region->child(1)->text(0).toStdString(), "Район Б");
  TStdRefTreeNode* village = FindRefTreeNode(&tree, 4);
  ASSERT_NE(village, nullptr);
  EXPECT_EQ(village->parent(), region->child(1));
  EXPECT_EQ(FindRefTreeNode(&tree, 3)->text(0).toStdString(), "Район Б") << "the first entry of an identifier";
  EXPECT_EQ(FindRefTreeNode(&tree, 42), nullptr);
}

TEST(DocHandler, TheHookDecidesWhichActionsAreOffered) {
  // With no hook set, every action is offered.
  EXPECT_TRUE(DocActionOffered("EXPENSE_DOC", "Delete")) << "no hook: everything";
  showDocHandler() = [](const std::string& ADoc, const std::string& AAction) {
    return !(ADoc == "EXPENSE_DOC" && AAction == "Delete");
  };
  EXPECT_FALSE(DocActionOffered("EXPENSE_DOC", "Delete"));
  EXPECT_TRUE(DocActionOffered("EXPENSE_DOC", "Update"));
  EXPECT_TRUE(DocActionOffered("INCOME_DOC", "Delete"));
  // The hook is global, so it is reset here to keep it out of other tests.
  showDocHandler() = nullptr;
}

}  // namespace
