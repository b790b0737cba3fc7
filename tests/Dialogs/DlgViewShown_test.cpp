// What dlgview does to the window it opens: --expand and --screenshot each
// work on their own.
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "DialogTestSupport.h"
#include "DlgViewShown.h"
#include "Msg_Dlg.h"
#include "NError.h"
#include "NErrorDlg_Form.h"

namespace {

using dlgtest::Part;

class DlgViewShownTest : public dlgtest::DialogTest {};

// ActOnShownDialog is armed before each show, and with only Expand set the details toggle must
// reach its unfolded caption. The two dialogs use opposite captions for that state: ">>" in the
// error dialog, "<<" in the message dialog.
TEST_F(DlgViewShownTest, ExpandAloneUnfoldsTheDetailsOfEitherDialog) {
  TDlgViewOptions options;
  options.Expand = true;
  struct {
    const char* Toggle;
    const char* Unfolded;  // the toggle's caption once the details are shown
    std::function<int()> Show;
  } cases[] = {
      {"btnDetails", ">>", [] { return TNErrorDlg::ShowDlg(ENError("Нет доступа", "Подробности"), false); }},
      {"btnInfo", "<<",
       [] { return TMsgDlg::ShowDlg(TMsgDlgType::mtError, nullptr, "Сбой", "Подробности", mbOK); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Toggle);
    ActOnShownDialog(options);
    QString toggle;
    RunShown(c.Show, [&](QWidget* w) {
      // The unfolding may come after the window appears, so the caption is polled for up to 3000
      // ms before it is read.
      QTRY_COMPARE_WITH_TIMEOUT(Part<QPushButton>(w, c.Toggle)->text(), QString(c.Unfolded), 3000);
      toggle = Part<QPushButton>(w, c.Toggle)->text();
      w->close();
    });
    EXPECT_EQ(toggle.toStdString(), c.Unfolded) << "the details stayed folded";
  }
}

// With only Screenshot set, the dialog writes the image and closes itself. It answers mrCancel
// without a driver.
TEST_F(DlgViewShownTest, ScreenshotAloneSavesTheWindowAndClosesIt) {
  kstest::TempDir dir;
  TDlgViewOptions options;
  options.Screenshot = (dir.Path() / "error.png").string();
  ActOnShownDialog(options);
  EXPECT_EQ(TNErrorDlg::ShowDlg(ENError("Нет доступа", ""), false), mrCancel);
  // A non-empty file shows an image was actually written to the temporary directory.
  EXPECT_GT(std::filesystem::file_size(options.Screenshot), 0u);
}

}  // namespace
