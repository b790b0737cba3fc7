// dlgview: opens the message or the error dialog for inputs given on the
// command line and prints the modal result. --expand unfolds its details;
// with --screenshot the window is saved to a PNG file and closed, which is how
// the dialogs are looked at under Xvfb.
#include <QApplication>
#include <cstdio>

#include "Application.h"
#include "DlgViewOptions.h"
#include "DlgViewShown.h"
#include "KsTextFile.h"
#include "Msg_Dlg.h"
#include "NError.h"
#include "NErrorDlg_Form.h"

namespace {

int ShowRequested(const TDlgViewOptions& options) {
  if (options.Kind == TDlgViewOptions::TKind::Message)
    return TMsgDlg::ShowDlg(options.Type, nullptr, options.Message, options.Details, options.Buttons);
  ENError error = ENError::CreateFromServerResult(ReadFileBytes(options.ErrorFile));
  return TNErrorDlg::ShowDlg(error, options.CanIgnore);
}

// The arguments are read before the application object exists, so that a
// bad command line is reported even where no display can be opened.
TDlgViewOptions ReadArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return ParseDlgViewOptions(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  TDlgViewOptions options;
  try {
    options = ReadArguments(argc, argv);
  } catch (const EArgumentError& e) {
    std::fprintf(stderr, "%s\n%s", e.Message().c_str(), DlgViewUsage());
    return 2;
  }
  QApplication app(argc, argv);
  try {
    SetApplicationTitle("Просмотр диалогов");
    if (options.Developer) qputenv("developer", "1");
    ActOnShownDialog(options);
    std::printf("%d\n", ShowRequested(options));
    return 0;
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
    return 1;
  }
}
