// The error dialog driven as a user would: buttons per ignore mode, the list
// from ERROR-LIST, the tab rules, the remembered heights, copying.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "DialogTestSupport.h"
#include "NError.h"
#include "NErrorDlg_Form.h"
#include "QtErrorListView.h"

namespace {

using dlgtest::Part;
using kstest::ClickButton;
using kstest::PressKey;
using kstest::VisibleButtonTexts;

// A server error with three list items flagged 1, 0 and not at all, a nested ignore parameter, and
// an ALTERMSG that fills the details memo.
const char* const kThreeItems =
    "<ERROR code=\"501\"><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"LIMIT\" PARAM=\"7\"/></IGNORE_PARAMS>"
    "<ERROR-LIST>"
    "<ITEM flags=\"1\"><MESSAGE><![CDATA[Превышен лимит по статье 7]]></MESSAGE></ITEM>"
    "<ITEM flags=\"0\"><MESSAGE><![CDATA[Счёт закрыт]]></MESSAGE></ITEM>"
    "<ITEM><MESSAGE><![CDATA[Дата вне периода]]></MESSAGE></ITEM>"
    "</ERROR-LIST><ALTERMSG><![CDATA[Проверки бюджета]]></ALTERMSG></ERROR>";

class NErrorDlgTest : public dlgtest::DialogTest {
protected:
  // canIgnore decides which answer buttons the dialog offers; RunShown fails the test if no window
  // opens.
  int Show(const ENError& error, bool canIgnore, kstest::ModalDialogDriver::Action action) {
    return RunShown([&] { return TNErrorDlg::ShowDlg(error, canIgnore); }, std::move(action));
  }

  // Tabs the user can see, by caption.
  static QStringList VisibleTabs(QWidget* w) {
    auto* pages = Part<QTabWidget>(w, "pgsData");
    QStringList tabs;
    // When the tab bar itself is hidden, the list stays empty, which is what the folded dialog
    // gives.
    if (!pages->tabBar()->isVisible()) return tabs;
    for (int i = 0; i < pages->count(); ++i)
      if (pages->isTabVisible(i)) tabs.append(pages->tabText(i));
    return tabs;
  }
};

// Without ignoring, OK is the only answer and it returns mrCancel, as do Escape and Return.
TEST_F(NErrorDlgTest, NotIgnorableShowsDetailsToggleAndOk) {
  ENError error("Нет доступа", "");
  QStringList buttons;
  QString title;
  int result = Show(error, false, [&](QWidget* w) {
    buttons = VisibleButtonTexts(w);
    title = Part<QLabel>(w, "panTitleMsg")->text();
    ClickButton(w, "OK");
  });
  EXPECT_EQ(buttons, QStringList({"<<", "OK"}));
  EXPECT_EQ(title, "Ошибки при выполнении операции.");
  EXPECT_EQ(result, mrCancel);
  result = Show(error, false, [](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  EXPECT_EQ(result, mrCancel);
  // OK is the default button.
  result = Show(error, false, [](QWidget* w) { PressKey(w, Qt::Key_Return); });
  EXPECT_EQ(result, mrCancel);
}

TEST_F(NErrorDlgTest, IgnorableButtonsFollowTheIgnoreList) {
  ENError withoutList = ENError::CreateFromServerResult(
      "<ERROR><MESSAGE><![CDATA[Остаток отрицательный]]></MESSAGE><IGNORE_PARAMS/></ERROR>");
  ENError withList = ENError::CreateFromServerResult(kThreeItems);
  QStringList buttons;
  QString title;
  // An ignorable error without a list offers Да and Нет, and the title gains "Игнорировать?".
  int result = Show(withoutList, true, [&](QWidget* w) {
    buttons = VisibleButtonTexts(w);
    title = Part<QLabel>(w, "panTitleMsg")->text();
    ClickButton(w, "Да");
  });
  EXPECT_EQ(buttons, QStringList({"<<", "Да", "Нет"}));
  EXPECT_EQ(title, "Ошибки при выполнении операции. Игнорировать?");
  EXPECT_EQ(result, mrYes);

  // With a list, "Да для всех" appears between Да and Нет and answers mrYesToAll, while Нет
  // answers mrCancel.
  result = Show(withList, true, [&](QWidget* w) {
    buttons = VisibleButtonTexts(w);
    ClickButton(w, "Да для всех");
  });
  EXPECT_EQ(buttons, QStringList({"<<", "Да", "Да для всех", "Нет"}));
  EXPECT_EQ(result, mrYesToAll);
  result = Show(withList, true, [](QWidget* w) { ClickButton(w, "Нет"); });
  EXPECT_EQ(result, mrCancel);
  // "Да" is the default button when ignoring is allowed.
  result = Show(withList, true, [](QWidget* w) { PressKey(w, Qt::Key_Return); });
  EXPECT_EQ(result, mrYes);
}

TEST_F(NErrorDlgTest, ListIsBuiltFromTheErrorList) {
  ENError error = ENError::CreateFromServerResult(kThreeItems);
  std::vector<TNodeData> items;
  int rows = 0, iconHeight = 0;
  Show(error, true, [&](QWidget* w) {
    auto* list = Part<TErrorListView>(w, "trvData");
    items = list->Items();
    rows = list->count();
    // The height of the tallest row's rectangle is kept; it must be at least 24 pixels.
    for (int row = 0; row < rows; ++row) iconHeight = std::max(iconHeight, list->visualRect(list->model()->index(row, 0)).height());
    PressKey(w, Qt::Key_Escape);
  });
  ASSERT_EQ(rows, 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Msg, "Превышен лимит по статье 7");
  // Only flags 1 makes an item ignorable; flags 0 and a missing attribute do not.
  EXPECT_TRUE(items[0].IsIgnorable());
  EXPECT_FALSE(items[1].IsIgnorable());
  EXPECT_FALSE(items[2].IsIgnorable());
  EXPECT_GE(iconHeight, 24);
}

TEST_F(NErrorDlgTest, LongItemsWrapToTheListWidth) {
  std::string words, key;
  for (int i = 0; i < 40; ++i) words += "очень длинное сообщение ";
  // A key or a path has no blank to wrap at; it must still not run out of sight.
  for (int i = 0; i < 40; ++i) key += "ключ" + std::to_string(i);
  // Each text is shown as a single item. Its row must be taller than two lines of the list's font,
  // so it wraps whether or not it has blanks.
  for (const std::string& text : {words, key}) {
    int height = 0, single = 0;
    Show(ENError(text, ""), false, [&](QWidget* w) {
      auto* list = Part<TErrorListView>(w, "trvData");
      height = list->ItemHeight(0);
      single = list->fontMetrics().height();
      PressKey(w, Qt::Key_Escape);
    });
    EXPECT_GT(height, 2 * single) << text;
  }
}

// Folded, no tabs are visible. Unfolded, "Ошибка" and "Подробно" appear with tabDetails current
// and the toggle reading ">>". The server answer tab appears only in developer mode.
TEST_F(NErrorDlgTest, TabRules) {
  ENError error = ENError::CreateFromServerResult(kThreeItems);
  QStringList collapsed, expanded, current;
  Show(error, false, [&](QWidget* w) {
    collapsed = VisibleTabs(w);
    ClickButton(w, "<<");
    expanded = VisibleTabs(w);
    current.append(Part<QTabWidget>(w, "pgsData")->currentWidget()->objectName());
    current.append(Part<QPushButton>(w, "btnDetails")->text());
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_TRUE(collapsed.isEmpty());
  EXPECT_EQ(expanded, QStringList({"Ошибка", "Подробно"}));
  EXPECT_EQ(current, QStringList({"tabDetails", ">>"}));

  // Developer mode is switched on through the environment; TearDown clears it again for the next
  // test.
  qputenv("developer", "1");
  Show(error, false, [&](QWidget* w) {
    ClickButton(w, "<<");
    expanded = VisibleTabs(w);
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_EQ(expanded, QStringList({"Ошибка", "Подробно", "Ответ сервера"}));
}

// A plain-text answer gives one row and no details. The "Подробно" tab is therefore absent and
// tabError is current, and in developer mode edtResponse shows the answer unchanged.
TEST_F(NErrorDlgTest, NonXmlAnswerAndEmptyDetails) {
  ENError error = ENError::CreateFromServerResult("KELDA-0042 соединение разорвано");
  qputenv("developer", "1");
  QStringList tabs;
  QString response, active;
  int rows = 0;
  Show(error, false, [&](QWidget* w) {
    rows = Part<TErrorListView>(w, "trvData")->count();
    ClickButton(w, "<<");
    tabs = VisibleTabs(w);
    active = Part<QTabWidget>(w, "pgsData")->currentWidget()->objectName();
    response = Part<QPlainTextEdit>(w, "edtResponse")->toPlainText();
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(tabs, QStringList({"Ошибка", "Ответ сервера"}));
  EXPECT_EQ(active, "tabError");
  EXPECT_EQ(response, "KELDA-0042 соединение разорвано");

  // Without developer mode, only the error tab remains once unfolded.
  qunsetenv("developer");
  Show(error, false, [&](QWidget* w) {
    ClickButton(w, "<<");
    tabs = VisibleTabs(w);
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_EQ(tabs, QStringList({"Ошибка"}));
}

// Each state keeps the height it had when it was left. Unfolded is stretched by 150, and folding
// returns to the collapsed height. Folded is then set 40 higher, unfolding brings back +150, and
// folding again gives +40.
TEST_F(NErrorDlgTest, EachStateKeepsItsHeight) {
  ENError error("Ошибка расчёта", "Подробности расчёта");
  std::vector<int> heights;
  Show(error, false, [&](QWidget* w) {
    int collapsed = w->height();
    ClickButton(w, "<<");
    w->resize(w->width(), collapsed + 150);
    ClickButton(w, ">>");
    heights.push_back(w->height() - collapsed);  // back to the collapsed height
    w->resize(w->width(), collapsed + 40);
    ClickButton(w, "<<");
    heights.push_back(w->height() - collapsed);  // the expanded height chosen before
    ClickButton(w, ">>");
    heights.push_back(w->height() - collapsed);  // the collapsed height chosen last
    PressKey(w, Qt::Key_Escape);
  });
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_EQ(heights[0], 0);
  EXPECT_EQ(heights[1], 150);
  EXPECT_EQ(heights[2], 40);
}

TEST_F(NErrorDlgTest, HeightFitsAShortList) {
  ENError error("Одна строка", "");
  int height = 0, minimum = 0;
  Show(error, false, [&](QWidget* w) {
    height = w->height();
    minimum = w->minimumHeight();
    PressKey(w, Qt::Key_Escape);
  });
  // A one-item list keeps the window below a third of the screen height but not under its minimum
  // height.
  int third = QGuiApplication::primaryScreen()->geometry().height() / 3;
  EXPECT_LT(height, third);
  EXPECT_GE(height, minimum);
}

// Ctrl+A in edtAltMsg selects only its own text, yet the Ctrl+C that follows copies every item and
// the details.
TEST_F(NErrorDlgTest, CopyAndSelectAll) {
  ENError error = ENError::CreateFromServerResult(kThreeItems);
  QString selected;
  Show(error, false, [&](QWidget* w) {
    ClickButton(w, "<<");
    auto* memo = Part<QPlainTextEdit>(w, "edtAltMsg");
    memo->setFocus();
    PressKey(w, Qt::Key_A, Qt::ControlModifier);
    selected = memo->textCursor().selectedText();
    PressKey(w, Qt::Key_C, Qt::ControlModifier);
    PressKey(w, Qt::Key_Escape);
  });
  EXPECT_EQ(selected, "Проверки бюджета");
  // The four parts are joined by two CRs each, with none at the end.
  EXPECT_EQ(QApplication::clipboard()->text(),
            "Превышен лимит по статье 7\r\rСчёт закрыт\r\rДата вне периода\r\rПроверки бюджета");
}

}  // namespace

namespace {

// The focus when the window opens, then where each Tab takes it, by part name.
QStringList FocusWalk(QWidget* w, int tabs) {
  // The first entry is the focus on opening and each further one follows a Tab, so `tabs` presses
  // give tabs + 1 names. "(none)" marks a window with no focused control.
  QStringList names;
  for (int i = 0; i <= tabs; ++i) {
    if (i > 0) PressKey(w, Qt::Key_Tab);
    QWidget* focused = w->focusWidget();
    names.append(focused ? focused->objectName() : QString("(none)"));
  }
  return names;
}

// Without ignoring, the OK button (btnCancel) holds the opening focus. With ignoring, btnYes holds
// it. In both cases the list and the details toggle follow the answer buttons.
TEST_F(NErrorDlgTest, TheDefaultButtonHasTheFocusAndTabWalksEveryControl) {
  const ENError error = ENError::CreateFromServerResult(kThreeItems);
  struct {
    bool CanIgnore;
    QStringList Walk;  // from the opening focus round to it again, in the order on screen
  } cases[] = {
      {false, {"btnCancel", "trvData", "btnDetails", "btnCancel"}},
      {true, {"btnYes", "btnYesToAll", "btnCancel", "trvData", "btnDetails", "btnYes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CanIgnore);
    QStringList walk;
    int result = Show(error, c.CanIgnore, [&](QWidget* w) {
      // One Tab fewer than the expected names, so the last entry must be the opening control
      // again, which shows the walk closes its cycle.
      walk = FocusWalk(w, static_cast<int>(c.Walk.size()) - 1);
      PressKey(w, Qt::Key_Escape);
    });
    EXPECT_EQ(walk.join(' ').toStdString(), c.Walk.join(' ').toStdString());
    EXPECT_EQ(result, mrCancel);
  }
}

}  // namespace
