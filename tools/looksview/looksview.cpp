// looksview splash|help|edits [--theme NAME] [--topic TOPIC] [--progress N] --screenshot FILE.png
// splash: shows the splash window while the cache manager loads four steps
// (a blocking load, as at start-up) and saves the screen from inside the step
// reached at N percent. help: shows the help viewer at TOPIC (its contents when
// none is given) and saves the screen once it has settled. edits: a small
// form with edit fields in each state, to look at the edit hooks' colours.
#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "AppUIUtils.h"
#include "DBReferenceEdit.h"
#include "CacheManager.h"
#include "KeldaHTMLHelpViewer.h"
#include "SplashForm.h"
#include "StyleEngine.h"
#include "Utils.h"

namespace {

constexpr int SSettleMs = 500;

bool SaveScreen(const QString& AFile) {
  const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(AFile);
  if (!saved) std::fprintf(stderr, "cannot save %s\n", qPrintable(AFile));
  return saved;
}

// Steps that take a while, like loading stores from a server, without an event loop.
class TSlowSteps final : public TStdCachedDM {
public:
  TSlowSteps(int AShotAt, QString AFile) : TStdCachedDM("SlowDM"), FShotAt(AShotAt), FFile(std::move(AFile)) {}
  std::vector<std::string> CacheSteps() const override { return {"Бюджеты", "Справочники", "Меню", "Панели"}; }
  void LoadCacheStep(size_t AStep) override {
    QThread::msleep(200);
    if (!FSaved && static_cast<int>(AStep) * 25 >= FShotAt) FSaved = SaveScreen(FFile);
  }
  void ClearCache() override {}
  bool Saved() const { return FSaved; }

private:
  int FShotAt;
  QString FFile;
  bool FSaved = false;
};

int ShowSplash(int AShotAt, const QString& AFile) {
  TSplashForm splash(nullptr);
  TSlowSteps steps(AShotAt, AFile);
  CacheManager().RegisterModule(&steps);
  CacheManager().OnProgress = [&splash](int APercent, const std::string& AMessage) {
    splash.OnProgress(APercent, AMessage);
  };
  CacheManager().Init("", "demo", 1);
  CacheManager().OnProgress = nullptr;
  CacheManager().UnregisterModule(&steps);
  return steps.Saved() ? 0 : 1;
}

QWidget* EditsForm() {
  auto* form = new QWidget;
  form->setWindowTitle("Поля ввода");
  auto* layout = new QFormLayout(form);
  layout->addRow("Обычное", new QLineEdit("Редактируемый текст"));
  auto* readOnly = new QLineEdit("Только для чтения");
  readOnly->setReadOnly(true);
  layout->addRow("Только чтение", readOnly);
  auto* disabled = new QLineEdit("Недоступное поле");
  disabled->setEnabled(false);
  layout->addRow("Недоступно", disabled);
  auto* reference = new TDBReferenceEdit;
  reference->SetText("Функциональная классификация");
  reference->SetReadOnly(true);
  layout->addRow("Справочник", reference);
  auto* memo = new QTextEdit;
  memo->setPlainText("Многострочный текст\nтолько для чтения");
  memo->setReadOnly(true);
  layout->addRow("Примечание", memo);
  form->resize(420, 260);
  form->show();
  return form;
}

void OpenHelp(const QString& ATopic) {
  HelpManager().SetHelpFile((QCoreApplication::applicationDirPath() + "/Help/Help.chm").toStdString());
  RegisterHelpViewer();
  if (ATopic.isEmpty()) HelpManager().ShowTableOfContents();
  else HelpManager().HelpJump(ATopic.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("window", "splash, help or edits");
  parser.addOptions({{"theme", "theme name from the themes folder", "name"},
                     {"topic", "help topic", "topic"},
                     {"progress", "splash gauge percent", "percent", "40"},
                     {"screenshot", "PNG file for the screen", "file"}});
  parser.process(app);
  const QString window = parser.positionalArguments().value(0);
  if ((window != "splash" && window != "help" && window != "edits") || !parser.isSet("screenshot")) parser.showHelp(2);
  ApplicationName = "Келда 2 2.40.0.135";
  InstallEditStyleHooks();
  LoadThemes("");
  // Shown without remembering it: a look at a theme changes no user's choice.
  if (parser.isSet("theme") && !StyleEngine().TrySetStyle(parser.value("theme").toStdString()))
    std::fprintf(stderr, "no theme %s\n", qPrintable(parser.value("theme")));
  const QString file = parser.value("screenshot");
  if (window == "splash") return ShowSplash(parser.value("progress").toInt(), file);
  std::unique_ptr<QWidget> edits(window == "edits" ? EditsForm() : nullptr);
  try {
    if (!edits) OpenHelp(parser.value("topic"));
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.Message().c_str());
    return 1;
  }
  QTimer::singleShot(SSettleMs, &app, [&app, file] { app.exit(SaveScreen(file) ? 0 : 1); });
  const int status = app.exec();
  UnregisterHelpViewer();
  RemoveEditStyleHooks();
  return status;
}
