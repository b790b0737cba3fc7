// looksview splash|help [--theme NAME] [--topic TOPIC] [--progress N] --screenshot FILE.png
// Shows the splash window (at N percent) or the help viewer (at TOPIC, or its
// contents when none is given), waits until the splash has faded in, saves
// what the screen shows and ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "AppUIUtils.h"
#include "KeldaHTMLHelpViewer.h"
#include "SplashForm.h"
#include "Utils.h"

namespace {

constexpr int SSettleMs = 1500;  // the splash fades in over a second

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
  parser.addPositionalArgument("window", "splash or help");
  parser.addOptions({{"theme", "theme name from the themes folder", "name"},
                     {"topic", "help topic", "topic"},
                     {"progress", "splash gauge percent", "percent", "40"},
                     {"screenshot", "PNG file for the screen", "file"}});
  parser.process(app);
  const QString window = parser.positionalArguments().value(0);
  if ((window != "splash" && window != "help") || !parser.isSet("screenshot")) parser.showHelp(2);
  ApplicationName = "Келда 2 2.40.0.135";
  InstallEditStyleHooks();
  LoadThemes("");
  if (parser.isSet("theme")) ApplyStyle(parser.value("theme").toStdString());
  std::unique_ptr<TSplashForm> splash;
  try {
    if (window == "splash") {
      splash = std::make_unique<TSplashForm>(nullptr);
      splash->OnProgress(parser.value("progress").toInt(), "Загрузка: Справочники...");
    } else {
      OpenHelp(parser.value("topic"));
    }
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.Message().c_str());
    return 1;
  }
  QTimer::singleShot(SSettleMs, &app, [&app, file = parser.value("screenshot")] {
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    if (!saved) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    app.exit(saved ? 0 : 1);
  });
  const int status = app.exec();
  UnregisterHelpViewer();
  RemoveEditStyleHooks();
  return status;
}
