// The updater's main sequence as updater.exe runs it, with a scripted user in
// place of a person, so that settings mode can be run end to end: on the
// update settings window the user picks the update kind named by
// KS_SETTINGS_KIND ("share", "server" or "list") and presses OK; every message
// box is written to the file KS_SETTINGS_OUT, one line each, and answered. The
// settings window opens only where a user could answer it: run it with a
// display (Xvfb). Ends with status 3 when no settings window came in time.
#include <QApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include "AppExceptionHandler.h"
#include "Client_Start.h"
#include "KsParamStr.h"
#include "Property_Form.h"
#include "QtUserInteraction.h"
#include "TessalModules.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace {

constexpr int WindowTimeoutMs = 60000;

class TScriptedUser {
public:
  TScriptedUser() : FKind(qEnvironmentVariable("KS_SETTINGS_KIND")), FOut(std::getenv("KS_SETTINGS_OUT")) {
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    FPoll.start(20);
    QTimer::singleShot(WindowTimeoutMs, [this] {
      if (!FPressedOk) std::_Exit(3);
    });
  }

private:
  void Poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
      FOut << box->text().toStdString() << "\n" << std::flush;
      box->accept();
    } else if (auto* form = dynamic_cast<TPropertyForm*>(window); form && !FPressedOk && form->isVisible()) {
      FPressedOk = true;
      PickKind(*form)->click();
      // Pressed after this poll returns: the run's message boxes are answered
      // by later polls, and a timer does not fire again inside its own slot.
      QMetaObject::invokeMethod(form->btnOK(), &QPushButton::click, Qt::QueuedConnection);
    }
  }
  QRadioButton* PickKind(const TPropertyForm& form) const {
    if (FKind == "share") return form.cmbShare();
    if (FKind == "list") return form.cmbExPathes();
    return form.cmbCORBA();
  }

  QString FKind;
  std::ofstream FOut;
  QTimer FPoll;
  bool FPressedOk = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");  // the test suite asks for offscreen windows
  QApplication app(argc, argv);
  InstallQtUserInteraction();
  SetApplicationExceptionHandler([](const Exception& E) {
    LogRecord(E);
    UserInteraction().ShowException(E);
  });
  StartTessalModules();
  InitParamStr(argc, argv);
  SetUpdaterIdentity();
  TScriptedUser user;
  const int status = TPropertyForm::Start();
  FinalizeClientStart();
  StopTessalModules();
  return status;
}
