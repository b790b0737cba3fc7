// Which window an exception gets, and the Qt user-interaction layer that
// hands the questions of lower code to the real windows.
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include "DialogTestSupport.h"
#include "NError.h"
#include "QtExceptionDisplay.h"
#include "QtUserInteraction.h"

namespace {

using dlgtest::Part;
using kstest::ClickButton;
using kstest::PressKey;
using kstest::VisibleButtonTexts;

class ExceptionDisplayTest : public dlgtest::DialogTest {};

// No window is chosen for an EAbort or for a plain Exception carrying SOperationAborted. An
// ENError with details gets the error dialog, and one without details, like any other exception,
// gets the message dialog.
TEST_F(ExceptionDisplayTest, ChoosesTheWindowByKind) {
  struct Case {
    std::unique_ptr<Exception> error;
    TExceptionDisplay display;
  };
  Case cases[] = {
      {std::make_unique<EAbort>("отменено"), TExceptionDisplay::None},
      {std::make_unique<Exception>(SOperationAborted), TExceptionDisplay::None},
      {std::make_unique<ENError>("Ошибка", "детали"), TExceptionDisplay::ErrorDialog},
      {std::make_unique<ENError>("Ошибка", ""), TExceptionDisplay::MessageDialog},
      {std::make_unique<EConvertError>("not a number"), TExceptionDisplay::MessageDialog},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseExceptionDisplay(*c.error), c.display) << c.error->Message();
}

TEST_F(ExceptionDisplayTest, SilentAbortShowsNothing) {
  // The driver would press Escape on any window that appeared, so Handled staying false after a 50
  // ms wait shows that none opened.
  kstest::ModalDialogDriver driver([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  ShowExceptionToUser(EAbort(SOperationAborted));
  QTest::qWait(50);
  EXPECT_FALSE(driver.Handled());
}

TEST_F(ExceptionDisplayTest, DetailedServerErrorOpensTheErrorDialog) {
  QStringList buttons;
  // ShowExceptionToUser returns nothing, so the lambda returns 0 to give RunShown a result.
  RunShown(
      [] {
        ShowExceptionToUser(ENError("Сервер отклонил запрос", "код 17"));
        return 0;
      },
      [&](QWidget* w) {
        buttons = VisibleButtonTexts(w);
        ClickButton(w, "OK");
      });
  // The error dialog is recognised by its buttons: the details toggle "<<" followed by OK.
  EXPECT_EQ(buttons, QStringList({"<<", "OK"}));
}

TEST_F(ExceptionDisplayTest, OtherErrorsOpenTheMessageDialog) {
  QString text;
  RunShown(
      [] {
        ShowExceptionToUser(EConvertError("'abc' is not a valid integer value"));
        return 0;
      },
      [&](QWidget* w) {
        text = Part<QTextEdit>(w, "memMsg")->toPlainText();
        ClickButton(w, "OK");
      });
  // The message dialog shows the exception text with a stop added.
  EXPECT_EQ(text, "'abc' is not a valid integer value.");
}

TEST_F(ExceptionDisplayTest, QtUserInteractionOpensRealWindows) {
  // Once installed, the Qt layer answers UserInteraction() calls with real windows, so each call
  // below needs a driver.
  InstallQtUserInteraction();
  int answer = RunShown(
      [] { return UserInteraction().MessageDialog(TMsgDlgType::mtConfirmation, "Выйти?", "", mbYes | mbNo); },
      [](QWidget* w) { ClickButton(w, "Да"); });
  EXPECT_EQ(answer, mrYes);

  ENError ignorable = ENError::CreateFromServerResult(
      "<ERROR><MESSAGE><![CDATA[Лимит]]></MESSAGE><IGNORE_PARAMS/></ERROR>");
  // With ignoring allowed, an ignorable server error offers "Да", which answers mrYes.
  answer = RunShown([&] { return UserInteraction().ErrorDialog(ignorable, true); },
                    [](QWidget* w) { ClickButton(w, "Да"); });
  EXPECT_EQ(answer, mrYes);

  QString title;
  // MessageBox takes text, caption and MB_ flags and answers with ID codes rather than mr results.
  // Return presses its default OK.
  answer = RunShown([] { return UserInteraction().MessageBox("Готово", "Заголовок", MB_OK); },
                    [&](QWidget* w) {
                      title = w->windowTitle();
                      PressKey(w, Qt::Key_Return);
                    });
  EXPECT_EQ(title, "Заголовок");
  EXPECT_EQ(answer, IDOK);
}

}  // namespace
