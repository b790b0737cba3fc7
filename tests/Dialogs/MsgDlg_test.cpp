// The message dialog driven as a user would: buttons, keys, details, copying
// and the size rules.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "DialogTestSupport.h"
#include "Msg_Dlg.h"
#include "NError.h"

namespace {

using dlgtest::Part;
using kstest::ClickButton;
using kstest::PressKey;
using kstest::VisibleButtonTexts;

class MsgDlgTest : public dlgtest::DialogTest {
protected:
  // The window opens with no parent inside RunShown, so a test also fails when no window ever
  // opens.
  int Show(TMsgDlgType type, const std::string& msg, const std::string& info, TMsgDlgButtons buttons,
           kstest::ModalDialogDriver::Action action) {
    return RunShown([&] { return TMsgDlg::ShowDlg(type, nullptr, msg, info, buttons); },
                    std::move(action));
  }
};

// A button set, the caption to click in it, and the result the dialog must return.
struct ButtonCase {
  TMsgDlgButtons buttons;
  const char* press;
  int result;
};

// Some captions and results overlap. No answers mrCancel rather than a result of its own. With
// mbOK | mbCancel the Cancel button is also captioned "Нет". Abort is captioned "Отмена" yet
// answers mrAbort.
TEST_F(MsgDlgTest, EachButtonAnswersItsResult) {
  const ButtonCase cases[] = {
      {mbYes | mbNo, "Да", mrYes},          {mbYes | mbNo, "Нет", mrCancel},
      {mbOK, "ОK", mrOk},                   {mbOK | mbCancel, "Нет", mrCancel},
      {mbAbort, "Отмена", mrAbort},         {mbRetry, "Повторить", mrRetry},
      {mbIgnore, "Игнорировать", mrIgnore}, {mbAll, "Все", mrAll},
      {mbNoToAll, "Нет для всех", mrNoToAll}, {mbYesToAll, "Да для всех", mrYesToAll},
      {mbClose, "Закрыть", mrClose},
  };
  for (const ButtonCase& c : cases) {
    int result = Show(TMsgDlgType::mtConfirmation, "Продолжить?", "", c.buttons,
                      [&](QWidget* w) { ClickButton(w, QString::fromUtf8(c.press)); });
    EXPECT_EQ(result, c.result) << c.press;
  }
}

// All twelve flags are set. The captions come out in a fixed table order, not the order the flags
// were combined in. The help button has an empty caption.
TEST_F(MsgDlgTest, ButtonsFollowTheTableOrder) {
  TMsgDlgButtons all = mbClose | mbHelp | mbYesToAll | mbNoToAll | mbAll | mbIgnore | mbRetry |
                       mbAbort | mbCancel | mbOK | mbNo | mbYes;
  QStringList shown;
  Show(TMsgDlgType::mtInformation, "Все кнопки", "", all, [&](QWidget* w) {
    shown = VisibleButtonTexts(w);
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_EQ(shown, QStringList({"Да", "Нет", "ОK", "Нет", "Отмена", "Повторить", "Игнорировать",
                                "Все", "Нет для всех", "Да для всех", "", "Закрыть"}));
}

TEST_F(MsgDlgTest, EscapeAndEnter) {
  int result = Show(TMsgDlgType::mtWarning, "Удалить?", "", mbYes | mbNo,
                    [](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  // Escape answers mrCancel even though the set has no Cancel button.
  EXPECT_EQ(result, mrCancel);
  // "Да" is the default button.
  result = Show(TMsgDlgType::mtWarning, "Удалить?", "", mbYes | mbNo,
                [](QWidget* w) { PressKey(w, Qt::Key_Return); });
  EXPECT_EQ(result, mrYes);
}

// The help button is clicked by its empty caption. After 20 ms the window must still be visible,
// and Escape then closes it with mrCancel.
TEST_F(MsgDlgTest, HelpButtonDoesNotClose) {
  bool stayedOpen = false;
  int result = Show(TMsgDlgType::mtInformation, "Справка", "", mbHelp | mbOK, [&](QWidget* w) {
    ClickButton(w, "");
    QTest::qWait(20);
    stayedOpen = w->isVisible();
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(result, mrCancel);
}

// With an empty button set, not even the details toggle is shown, though details were passed.
// Escape is the only way out and answers mrCancel.
TEST_F(MsgDlgTest, WithoutButtonsOnlyEscapeCloses) {
  QStringList shown;
  int result = Show(TMsgDlgType::mtInformation, "Сведения", "подробности", 0, [&](QWidget* w) {
    shown = VisibleButtonTexts(w);
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(shown.isEmpty()) << shown.join(",").toStdString();
  EXPECT_EQ(result, mrCancel);
}

// An information message gains its stop, takes the title set in SetUp, shows a pixmap in imgIcon,
// and has a text caret of zero width.
TEST_F(MsgDlgTest, WindowShowsTheTextTitleAndIcon) {
  QString text, title;
  bool hasIcon = false;
  int caret = -1;
  Show(TMsgDlgType::mtInformation, "Операция выполнена", "", mbOK, [&](QWidget* w) {
    text = Part<QTextEdit>(w, "memMsg")->toPlainText();
    caret = Part<QTextEdit>(w, "memMsg")->cursorWidth();
    title = w->windowTitle();
    hasIcon = !Part<QLabel>(w, "imgIcon")->pixmap().isNull();
    ClickButton(w, "ОK");
  });
  EXPECT_EQ(text, "Операция выполнена.");
  EXPECT_EQ(title, dlgtest::kTitle);
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(caret, 0);
}

// ShowException builds the window from the error itself; with no message the default "Ошибка." is
// shown.
TEST_F(MsgDlgTest, ErrorWithoutMessageOrDetails) {
  // A server document without MESSAGE leaves Msg empty.
  ENError noMessage = ENError::CreateFromServerResult("<ERROR code=\"3\"/>");
  QString text;
  QStringList shown;
  bool infoEnabled = true;
  RunShown(
      [&] {
        TMsgDlg::ShowException(nullptr, noMessage);
        return 0;
      },
      [&](QWidget* w) {
        text = Part<QTextEdit>(w, "memMsg")->toPlainText();
        shown = VisibleButtonTexts(w);
        infoEnabled = Part<QPushButton>(w, "btnInfo")->isEnabled();
        PressKey(w, Qt::Key_Escape);
      });
  EXPECT_EQ(text, "Ошибка.");
  // The details toggle ">>" is listed after OK but is disabled, since the error has no details.
  EXPECT_EQ(shown, QStringList({"OK", ">>"}));
  EXPECT_FALSE(infoEnabled);
}

TEST_F(MsgDlgTest, ErrorDetailsUnfoldAndFold) {
  int collapsed = 0, expanded = 0, folded = 0;
  bool fixedWhileHidden = false, freeWhileShown = false;
  QString shownLabel;
  int result = RunShown(
      [&] {
        TMsgDlg::ShowException(nullptr, ENError("Не удалось сохранить", "Стек\nвызовов"));
        return mrOk;
      },
      [&](QWidget* w) {
        QTest::qWait(20);  // the size limits come with the first posted message
        auto* info = Part<QPushButton>(w, "btnInfo");
        collapsed = w->height();
        // While folded, equal minimum and maximum heights stop the user from stretching the
        // window. Unfolding lifts the maximum and shows pnlInfo. Folding returns exactly to the
        // collapsed height.
        fixedWhileHidden = w->minimumHeight() == w->maximumHeight();
        QTest::mouseClick(info, Qt::LeftButton);
        expanded = w->height();
        shownLabel = info->text();
        freeWhileShown = w->maximumHeight() == QWIDGETSIZE_MAX && Part<QWidget>(w, "pnlInfo")->isVisible();
        QTest::mouseClick(info, Qt::LeftButton);
        folded = w->height();
        ClickButton(w, "OK");
      });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(fixedWhileHidden);
  EXPECT_GT(expanded, collapsed);
  EXPECT_EQ(shownLabel, "<<");
  EXPECT_TRUE(freeWhileShown);
  EXPECT_EQ(folded, collapsed);
}

// Ctrl+C is sent with the message text focused, then Escape closes the window.
TEST_F(MsgDlgTest, CtrlCCopiesMessageAndDetails) {
  // Details of a warning are never shown, but they are copied.
  Show(TMsgDlgType::mtWarning, "  Файл занят", "Процесс 42\r\n", mbOK, [](QWidget* w) {
    Part<QTextEdit>(w, "memMsg")->setFocus();
    PressKey(w, Qt::Key_C, Qt::ControlModifier);
    PressKey(w, Qt::Key_Escape);
  });
  // The copy joins the prepared message (trimmed, with its stop) and the details with their
  // trailing CRLF trimmed, separated by one CRLF.
  EXPECT_EQ(QApplication::clipboard()->text(), "Файл занят.\r\nПроцесс 42");
}

TEST_F(MsgDlgTest, ShortTextNarrowsTheWindow) {
  int width = 0, designWidth = 0;
  Qt::Alignment alignment;
  Show(TMsgDlgType::mtInformation, "Готово", "", mbOK, [&](QWidget* w) {
    width = w->width();
    // The window's width is compared with 536 scaled by logical DPI over 120, e.g. 536 * 96 / 120
    // = 428 at 96 dpi.
    designWidth = 536 * w->logicalDpiX() / 120;
    alignment = Part<QTextEdit>(w, "memMsg")->document()->defaultTextOption().alignment();
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_LT(width, designWidth);
  // A one-word message narrows the window and centres its text.
  EXPECT_TRUE(alignment & Qt::AlignHCenter);
}

// Twenty repeats give 360 characters. The window must widen to between 80% of half the primary
// screen and 10 pixels over that half, and the text must fit without a vertical scroll bar.
TEST_F(MsgDlgTest, LongTextWrapsAtHalfTheScreen) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "длинное сообщение ";
  int width = 0;
  bool scrolls = true;
  Show(TMsgDlgType::mtWarning, text, "", mbOK, [&](QWidget* w) {
    width = w->width();
    scrolls = Part<QTextEdit>(w, "memMsg")->verticalScrollBar()->isVisible();
    PressKey(w, Qt::Key_Escape);
  });
  int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
  EXPECT_GT(width, half * 8 / 10);
  EXPECT_LE(width, half + 10);
  EXPECT_FALSE(scrolls);
}

// Two hundred lines cannot fit. The top panel stops at a third of the available screen height and
// the text scrolls inside it.
TEST_F(MsgDlgTest, VeryLongTextScrollsWithinAThirdOfTheWorkArea) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "строка " + std::to_string(i) + "\n";
  int topHeight = 0, iconCentre = 0;
  bool scrolls = false;
  Show(TMsgDlgType::mtWarning, text, "", mbYes | mbNo, [&](QWidget* w) {
    topHeight = Part<QWidget>(w, "pnlTop")->height();
    scrolls = Part<QTextEdit>(w, "memMsg")->verticalScrollBar()->isVisible();
    // The icon's centre is taken in pnlTop's coordinates, so it can be compared with half the
    // panel height.
    iconCentre = Part<QLabel>(w, "imgIcon")->geometry().center().y();
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(scrolls);
  EXPECT_LE(topHeight, QGuiApplication::primaryScreen()->availableGeometry().height() / 3);
  // The icon stays in the middle of its panel, which grew with the text.
  EXPECT_NEAR(iconCentre, topHeight / 2, 1);
}

}  // namespace
