// The client library of real modules, created by name through the process's
// kernel from the naming table the reference server sends: the reference
// grid over any data provider, the document it opens, the session keep-alive
// and the toolbar settings. With KS_SCREENSHOT_DIR set, the grid window is
// saved there as a picture (run under xvfb-run for a real display).
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include "CacheManager.h"
#include "ComDispatch.h"
#include "KsComObj.h"
#include "LocalKernel.h"
#include "LocalKernelRef.h"
#include "NError.h"
#include "Registry.h"
#include "SessionFixture.h"
#include "SysDM.h"
#include "Utils.h"

namespace {

using ::testing::HasSubstr;

class ClientModulesTest : public sessiontest::KernelTest {
protected:
  // Setup order: a session is opened on the reference server as the demo user, then a system data
  // module for budget 1 is installed and registered with the cache, then the modules plugin is
  // registered and the local kernel created.
  ClientModulesTest() {
    TMemIniFile settings = sessiontest::HttpSettings(FServer.URL());
    NServer->Init(&settings);
    NServer->Open("demo", "demo", 1, 45352.0);
    SysDM() = &FSysDM;
    FSysDM.SetBudget_ID(1);
    CacheManager().RegisterModule(&FSysDM);
    CacheManager().Init("KELDA2", "demo", 1);
    RegisterTypeLibFile(KS_KELDA_MODULES_PLUGIN);
    Kernel = CreateLocalKernel();
  }
  // The destructor undoes the setup in reverse. The kernel goes before the cache is finalized and
  // the data module cleared, and the server session is closed last.
  ~ClientModulesTest() override {
    ReleaseLocalKernel();
    Kernel = nullptr;
    CacheManager().Finalize();
    SysDM() = nullptr;
    NServer->Done();
  }

  // Creates a module by name through the kernel; a failure comes out of CheckCall as an exception,
  // which the ENError checks below rely on.
  ComPtr<IClientObject> Module(const std::string& AName, const std::string& AParams = {}) {
    ComPtr<IClientObject> module;
    CheckCall(Kernel->CreateModule(AName, AParams, module.Put()));
    return module;
  }

  // Returns the first visible top-level window with exactly this title, or null. Because hidden
  // windows are skipped, a null result is how the tests confirm that a window was closed.
  static QWidget* WindowTitled(const QString& ATitle) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == ATitle) return w;
    return nullptr;
  }

  kstest::RefServer FServer;
  TSysDM FSysDM;
  ComPtr<ILocalKernel> Kernel;
};

// Module parameters are NAME=VALUE lines separated by CRLF.
const std::string kExpenses = "PROVIDER=EXPENSES\r\nDOCUMENT=EXPENSE_DOC";

TEST_F(ClientModulesTest, ReferenceGridShowsAnyProviderOfTheServer) {
  auto expenses = Module("REFERENCE", kExpenses);
  ASSERT_TRUE(expenses);
  // Names match regardless of case, and the same name with the same parameters returns the same
  // object.
  EXPECT_EQ(Module("reference", kExpenses).Get(), expenses.Get()) << "once per name and parameters";
  auto budgets = Module("REFERENCE", "PROVIDER=BUDGETS");
  EXPECT_NE(budgets.Get(), expenses.Get());
  CheckCall(expenses->Show());

  QWidget* window = WindowTitled("EXPENSES");
  ASSERT_NE(window, nullptr);
  auto* grid = window->findChild<QTableWidget*>("Grid");
  ASSERT_NE(grid, nullptr);
  // One column per provider field; dates show as dd.mm.yyyy, amounts with two decimals, and a null
  // note as empty text.
  EXPECT_EQ(grid->rowCount(), 24);
  ASSERT_EQ(grid->columnCount(), 7);
  QStringList headers;
  for (int c = 0; c < grid->columnCount(); ++c) headers << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers.join(","), "ID,BUDGET_ID,DOC_DATE,DOC_NUMBER,ARTICLE,AMOUNT,NOTE");
  EXPECT_EQ(grid->item(0, 2)->text(), "15.01.2024");
  EXPECT_EQ(grid->item(0, 3)->text(), "Р-101");
  EXPECT_EQ(grid->item(0, 5)->text(), "37000.50");
  EXPECT_EQ(grid->item(4, 6)->text(), "") << "a null note shows empty";
  EXPECT_EQ(grid->item(0, 6)->text(), "Платёж № 1");
  bool visible = false;
  CheckCall(expenses->get_Visible(&visible));
  EXPECT_TRUE(visible);

  // A picture is saved only when KS_SCREENSHOT_DIR is set; the short wait lets the resized window
  // repaint first.
  if (const char* dir = std::getenv("KS_SCREENSHOT_DIR")) {
    window->resize(900, 480);
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(QString(dir) + "/reference_grid.png"));
  }
}

TEST_F(ClientModulesTest, AGridRowOpensItsDocumentThroughTheKernel) {
  auto expenses = Module("REFERENCE", kExpenses);
  CheckCall(expenses->Show());
  auto* grid = WindowTitled("EXPENSES")->findChild<QTableWidget*>("Grid");
  emit grid->cellActivated(2, 0);  // as a double click or Enter on the third row

  ComPtr<IClientObject> child;
  // The document opened from the third row is the child named by the document module and the row's
  // ID.
  CheckCall(expenses->get_Children("EXPENSE_DOC:3", child.Put()));
  ASSERT_TRUE(child);
  auto document = child.As<IDocument>();
  Currency id;
  CheckCall(document->get_ID(&id));
  // Currency keeps four decimal places, so a scaled value of 30000 is ID 3.
  EXPECT_EQ(id.scaled, 30000);
  std::string xml;
  CheckCall(document->get_XMLData(&xml));
  EXPECT_THAT(xml, HasSubstr("<FIELD NAME=\"DOC_NUMBER\" VALUE=\"Р-103\"/>"));
  // The document window's title is the provider name, a number sign and the document number.
  QWidget* window = WindowTitled("EXPENSES № Р-103");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>("ARTICLE")->text().toStdString(), "Учебные пособия");
  if (const char* dir = std::getenv("KS_SCREENSHOT_DIR")) {
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(QString(dir) + "/document_viewer.png"));
  }

  // Late bound: the same row again shows the same document; a row out of range is refused.
  InvokeByName(expenses.Get(), "OpenRow", {TVariant(2)});
  EXPECT_EQ(InvokeByName(expenses.Get(), "RowCount", {}, TInvokeKind::ikPropertyGet).value.index(),
            TVariant(int64_t{24}).value.index());
  std::string names;
  CheckCall(expenses->GetChildNames(&names));
  EXPECT_EQ(names, "EXPENSE_DOC:3");
  EXPECT_THROW(InvokeByName(expenses.Get(), "OpenRow", {TVariant(24)}), EOleException);

  // Closing the reference closes its document too.
  CheckCall(expenses->Close(true));
  EXPECT_EQ(WindowTitled("EXPENSES № Р-103"), nullptr);
  EXPECT_EQ(WindowTitled("EXPENSES"), nullptr);
}

TEST_F(ClientModulesTest, HeartBeatKeepsTheSessionAliveUntilClosed) {
  // With a short interval at least three beats must arrive within five seconds, and after Close
  // the count must stop changing.
  auto heartBeat = Module("HEART_BEAT", "INTERVAL=0.05");
  ASSERT_TRUE(heartBeat);
  auto beats = [&] {
    return std::get<int64_t>(InvokeByName(heartBeat.Get(), "BeatCount", {}, TInvokeKind::ikPropertyGet).value);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return beats() >= 3; }, 5000));
  CheckCall(heartBeat->Close(true));
  const int64_t after = beats();
  QTest::qWait(200);
  EXPECT_EQ(beats(), after) << "no requests after Close";
  // A negative interval, or a task value containing a quote, makes module start fail with ENError,
  // and the failed module is left out of the kernel's children.
  EXPECT_THROW(Module("HEART_BEAT", "INTERVAL=-1"), ENError);
  EXPECT_THROW(Module("HEART_BEAT", "TASK=x\"y"), ENError);
  std::string names;
  CheckCall(Kernel->GetChildNames(&names));
  EXPECT_THAT(names, ::testing::Not(HasSubstr("INTERVAL=-1"))) << "a module whose start failed is not kept";
}

TEST_F(ClientModulesTest, TheKernelShowsItsForm) {
  QWidget mainWindow;  // stands in for the shell's main window
  mainWindow.setWindowTitle("Главное окно");
  // The cast relies on the kernel from CreateLocalKernel being a TLocalKernel; the form set here
  // is what Show displays.
  static_cast<TLocalKernel*>(Kernel.Get())->SetForm(&mainWindow);
  bool visible = true;
  CheckCall(Kernel->get_Visible(&visible));
  // The kernel reports itself invisible until Show, and afterwards the late-bound Visible property
  // agrees with the shown form.
  EXPECT_FALSE(visible);
  CheckCall(Kernel->Show());
  EXPECT_TRUE(mainWindow.isVisible());
  EXPECT_TRUE(std::get<bool>(InvokeByName(Kernel.Get(), "Visible", {}, TInvokeKind::ikPropertyGet).value));
  bool hasForm = false;
  CheckCall(static_cast<TLocalKernel*>(Kernel.Get())->HasForm(&hasForm));
  EXPECT_TRUE(hasForm);
}

TEST_F(ClientModulesTest, ForbiddenModuleAndPanelSettings) {
  // A forbidden module is refused with an ENError naming the object and its title.
  try {
    Module("USERS");
    ADD_FAILURE() << "no error";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Message(), "Доступ к объекту USERS (Пользователи) запрещен");
  }

  ComPtr<IClientObject> panel;
  // The toolbar settings are the kernel child PANEL, whose list holds buttons only. Unchecking the
  // second item and confirming with OK stores it in HiddenItems under the Panel key, here as 3.
  CheckCall(Kernel->get_Children("PANEL", panel.Put()));
  ASSERT_TRUE(panel);
  CheckCall(panel->Show());
  QWidget* dialog = WindowTitled("Настройка панели");
  ASSERT_NE(dialog, nullptr);
  auto* list = dialog->findChild<QListWidget*>("Buttons");
  ASSERT_EQ(list->count(), 2) << "the separator is no button";
  EXPECT_EQ(list->item(0)->text(), "Расходы (F5)");
  list->item(1)->setCheckState(Qt::Unchecked);
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  TRegistry registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly(RegRootKeyPath + "Panel"));
  EXPECT_EQ(registry.ReadString("HiddenItems"), "3");
}

}  // namespace
