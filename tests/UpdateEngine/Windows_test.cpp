/*
 * Tests the update settings window TPropertyForm and the progress window TProgForm with real Qt
 * widgets. The registry is kept in an isolated environment and the Qt user interaction is
 * installed. SetUp loads the parameters, so each form starts from the stored values. Message boxes
 * opened during a run are answered by a polling timer or a modal dialog driver. SaveScreenshot
 * stores pictures of the windows only when an output folder is named in the environment.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include "DialogDriver.h"
#include "Property_Form.h"
#include "NServer.h"
#include "QtUserInteraction.h"
#include "RefusedPort.h"
#include "SkReg_Form.h"
#include "TempDir.h"
#include "TessalModules.h"
#include "Updater_Params.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace {

// Root key path for this file's tests, with section names appended directly.
const std::string Root = "\\Software\\Ormit\\WindowsTest\\";

// One RESOURCE with its own caption and required flag, for building custom descriptions.
std::string Resource(const std::string& name, const std::string& caption, const std::string& required) {
  return "<RESOURCE NAME=\"" + name + "\" CAPTION=\"" + caption + "\" REQUIRED=\"" + required +
         "\"><ITEM><ITEM PATH=\"*.X\"/></ITEM></RESOURCE>";
}

// Describes each list line as its text, "[x]" or "[ ]" for the check state, and " locked" when the
// item is not enabled, e.g. "Clientline [x] locked".
QStringList Lines(QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    lines << item->text() + (item->checkState() == Qt::Checked ? " [x]" : " [ ]") +
                 ((item->flags() & Qt::ItemIsEnabled) ? "" : " locked");
  }
  return lines;
}

// Windows are saved as pictures for a look at them (under Xvfb) when asked.
void SaveScreenshot(QWidget* window, const char* name) {
  // Does nothing unless KS_SCREENSHOT_DIR is set. The window is shown and given 200 ms to paint
  // before it is grabbed.
  const QString folder = qEnvironmentVariable("KS_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  window->show();
  QTest::qWait(200);
  window->grab().save(folder + "/" + name + ".png");
}

class WindowsTest : public ::testing::Test {
protected:
  // The user interaction is installed before Load, and the parameters are loaded before any form
  // is built.
  void SetUp() override {
    SetRegistryStorageRoot((FEnv.Root() / "registry").string());
    ResetEnvironmentDefaults();
    RegRootKeyPath = Root;
    LogPath = (FEnv.Root() / "tmp").string() + "/";
    InstallQtUserInteraction();
    UpdaterParams().Load();
  }
  void TearDown() override {
    // The interaction is cleared before the parameters are freed and the defaults reset.
    SetUserInteraction(nullptr);
    FreeUpdaterParams();
    ResetEnvironmentDefaults();
    SetRegistryStorageRoot(std::string());
  }

  kstest::IsolatedEnvironment FEnv;
};

// Stored kind 4 checks the list radio button, which enables the list edit and disables the path.
// The stored "ini" matches INI case-insensitively. CLIENT is required, so it is checked and
// locked.
TEST_F(WindowsTest, TheSettingsWindowShowsTheStoredSettings) {
  UpdaterParams().Set_UpdateKind(4);
  UpdaterParams().SetExPathes("/mnt/a;/mnt/b");
  UpdaterParams().SetResList("ini");
  TPropertyForm form;
  EXPECT_EQ(form.windowTitle(), "Обновление клиентской части");
  EXPECT_EQ(form.size(), QSize(634, 258));
  EXPECT_TRUE(form.cmbExPathes()->isChecked());
  EXPECT_EQ(form.edtExPathes()->text(), "/mnt/a;/mnt/b");
  EXPECT_TRUE(form.edtExPathes()->isEnabled());
  EXPECT_FALSE(form.edtPath()->isEnabled());
  EXPECT_FALSE(form.lblPath()->isEnabled());
  // UPDATER is never listed; required lines are checked and locked.
  EXPECT_EQ(Lines(form.lstList()),
            QStringList({"Конфигурация подключения [x]", "Клиентское приложение [x] locked"}));
  // ResList gives the names in list order, not stored order.
  EXPECT_EQ(form.ResList(), (std::vector<std::string>{"INI", "CLIENT"}));
  EXPECT_EQ(form.CountChecked(), 2);
  EXPECT_TRUE(form.btnOK()->isEnabled());
  EXPECT_EQ(form.btnOK()->toolTip(), "Принять изменения");
  EXPECT_TRUE(form.btnOK()->isDefault());
  SaveScreenshot(&form, "settings-window");
}

// With kind 3 no radio button is checked, and OK stays disabled until a kind is chosen. The share
// kind also needs a non-empty path; the server kind needs nothing more.
TEST_F(WindowsTest, OkWaitsForAKindAndItsPath) {
  TPropertyForm form;  // the stored kind 3: nothing chosen yet
  for (QRadioButton* kind : {form.cmbShare(), form.cmbCORBA(), form.cmbExPathes()}) EXPECT_FALSE(kind->isChecked());
  EXPECT_FALSE(form.btnOK()->isEnabled());
  form.cmbShare()->click();
  EXPECT_TRUE(form.edtPath()->isEnabled());
  EXPECT_FALSE(form.btnOK()->isEnabled());  // a share without a path
  QTest::keyClicks(form.edtPath(), "/srv/updates");
  EXPECT_TRUE(form.btnOK()->isEnabled());
  form.cmbExPathes()->click();
  EXPECT_FALSE(form.edtPath()->isEnabled());
  EXPECT_FALSE(form.btnOK()->isEnabled());
  form.cmbCORBA()->click();
  EXPECT_TRUE(form.btnOK()->isEnabled());
}

// OK follows the number of checked lines and is disabled at zero. A text change alone leaves the
// count as it is.
TEST_F(WindowsTest, UncheckingEveryResourceDisablesOk) {
  UpdaterParams().SetResDescription("<RESOURCELIST><RESOURCE>" + Resource("A", "Первый", "0") +
                                    Resource("B", "Второй", "0") + "</RESOURCE></RESOURCELIST>");
  UpdaterParams().SetResList("B");
  UpdaterParams().Set_UpdateKind(2);
  TPropertyForm form;
  EXPECT_EQ(form.CountChecked(), 1);
  EXPECT_TRUE(form.btnOK()->isEnabled());
  form.lstList()->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form.CountChecked(), 0);
  EXPECT_FALSE(form.btnOK()->isEnabled());
  form.lstList()->item(0)->setCheckState(Qt::Checked);
  form.lstList()->item(0)->setText("renamed");  // another change of the line counts nothing
  EXPECT_EQ(form.CountChecked(), 1);
  EXPECT_TRUE(form.btnOK()->isEnabled());
}

// OK saves the settings and runs the update with them: a share folder that
// holds no bridge library is refused by the share engine, and the user is
// told why (the update never touches the client folder then).
TEST_F(WindowsTest, OkSavesTheSettingsAndRunsTheUpdateWithThem) {
  kstest::TempDir share;
  // The share kind fills the path edit with the server path when no own path is stored.
  UpdaterParams().SetServerPath(share.Path());
  TPropertyForm form;
  form.cmbShare()->click();
  EXPECT_EQ(form.edtPath()->text(), QString::fromStdString(share.Path()));
  form.lstList()->item(0)->setCheckState(Qt::Checked);
  QStringList shown;
  // Every 10 ms, presses Return on any visible modal window other than the form, and records the
  // text of message boxes.
  QTimer answerer;  // answers every message the run shows
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || box == &form || !box->isVisible()) return;
    if (auto* message = qobject_cast<QMessageBox*>(box)) shown << message->text();
    kstest::PressKey(box, Qt::Key_Return);
  });
  answerer.start(10);
  form.show();
  // Return triggers the default OK button. The update runs while the timer keeps answering its
  // messages.
  QTest::keyClick(&form, Qt::Key_Return);  // the default button
  answerer.stop();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.first().contains("Ошибка в процессе обновления")) << shown.join("|").toStdString();
  TUpdaterParams& params = UpdaterParams();
  // The share kind is saved as 1. The path is stored empty because it equals the server path.
  EXPECT_EQ(params.Get_UpdateKind(), 1);
  EXPECT_EQ(params.GetString("Path"), "");  // still following the server's path
  // Checking INI adds it before the required CLIENT.
  EXPECT_EQ(params.GetResList(), "INI;CLIENT");
  // Reloading from the registry shows that the form's choices were written through.
  FreeUpdaterParams();
  UpdaterParams().Load();  // written through to the registry
  EXPECT_EQ(UpdaterParams().GetResList(), "INI;CLIENT");
  EXPECT_EQ(UpdaterParams().Get_UpdateKind(), 1);
}

TEST_F(WindowsTest, AFailedConnectionForTheServerKindKeepsTheWindowOpen) {
  // The modules and a server connection pointing at a refused port are set up before the form, and
  // stopped after the form's scope ends.
  StartTessalModules();
  kstest::RefusedPort refused;
  TMemIniFile settings;
  settings.WriteString("SERVER", "ServerMode", "HTTP");
  settings.WriteString("HTTP", "URL", refused.URL());
  NServer->Init(&settings);
  {
    TPropertyForm form;
    form.cmbCORBA()->click();
    QString shown;
    kstest::ModalDialogDriver driver([&](QWidget* box) {
      if (auto* message = qobject_cast<QMessageBox*>(box)) shown = message->text();
      kstest::PressKey(box, Qt::Key_Return);
    });
    form.show();
    form.btnOK()->click();
    EXPECT_TRUE(driver.Handled());
    // Either line-break style after the message's first sentence is accepted.
    EXPECT_TRUE(shown.startsWith("Не удалось подключиться к серверу приложения. \r\r") ||
                shown.startsWith("Не удалось подключиться к серверу приложения. \n\n"))
        << shown.toStdString();
    EXPECT_TRUE(form.isVisible());  // the window stays for another choice
    EXPECT_TRUE(form.btnOK()->isEnabled());
    // Kind 2 was saved before the failed connection, and the window stays open with OK enabled.
    EXPECT_EQ(UpdaterParams().Get_UpdateKind(), 2);  // saved before the connection was tried
  }
  StopTessalModules();
}

// Escape rejects the dialog and saves nothing, so the stored kind stays 3.
TEST_F(WindowsTest, CancelClosesWithoutSaving) {
  TPropertyForm form;
  form.cmbCORBA()->click();
  form.show();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(UpdaterParams().Get_UpdateKind(), 3);
}

// The progress window has a fixed size, stays on top and has no close button. Each SetStatus
// advances the bar by one, so two calls give 2. A long status keeps the window size, and its full
// text is set as the tooltip.
TEST_F(WindowsTest, TheProgressWindowStepsAndShowsTheStatus) {
  TProgForm form;
  EXPECT_EQ(form.size(), QSize(490, 58));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form.Image1()->size(), QSize(40, 40));
  form.show();
  form.SetStatus("Ожидание завершения Torvane.exe");
  form.SetStatus("Копирование mod.bpl");
  EXPECT_EQ(form.ProgressBar()->value(), 2);
  EXPECT_EQ(form.StatusLabel()->text(), "Копирование mod.bpl");
  const std::string longPath(300, 'x');
  form.SetStatus(longPath);
  EXPECT_EQ(form.size(), QSize(490, 58));  // a long text does not grow the window
  EXPECT_EQ(form.StatusLabel()->toolTip().toStdString(), longPath);
  form.SetStatus("Копирование /opt/kelda/client/Torvane.exe");
  SaveScreenshot(&form, "progress-window");
}

}  // namespace
