/*
 * Tests PlatformMessageBox, which shows a Qt message box chosen by Windows-style MB_ flags and
 * returns an ID value. Before each blocking call, AnswerWhenShown arms a timer. The timer finds
 * the active modal box and records its caption, text, icon, buttons and default button. It then
 * presses a button or rejects the box, which ends the modal loop and lets PlatformMessageBox
 * return.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "QtMessageBox.h"

namespace {

struct TSeen {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Waits for the modal message box, records what it shows, then presses `press`
// (or sends Escape when press is NoButton).
void AnswerWhenShown(QMessageBox::StandardButton press, TSeen& seen) {
  // The timer must be armed before PlatformMessageBox because that call blocks. If no box is up
  // yet, the lambda re-arms itself and keeps polling every 20 ms. seen is captured by reference,
  // so it must outlive the box.
  QTimer::singleShot(20, [press, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return AnswerWhenShown(press, seen);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
    if (box->defaultButton()) seen.defaultButton = box->standardButton(box->defaultButton());
    // Rejecting the box stands in for closing it without a button.
    if (press == QMessageBox::NoButton) box->reject();
    else box->button(press)->click();
  });
}

}  // namespace

// Per the cases, with no MB_DEFBUTTON flag the first button is the default. MB_DEFBUTTON3 on a box
// with only two buttons falls back to the first, Ok.
TEST(QtMessageBox, ButtonsIconsAndDefaultsFollowTheWindowsFlags) {
  struct Case {
    int flags;
    QMessageBox::StandardButton press;
    int expectedId;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    int buttonCount;
  } cases[] = {
      {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical, QMessageBox::Ok, 1},        // 16
      {MB_YESNO, QMessageBox::Yes, IDYES, QMessageBox::NoIcon, QMessageBox::Yes, 2},                   // 4
      {MB_YESNO | MB_ICONERROR, QMessageBox::No, IDNO, QMessageBox::Critical, QMessageBox::Yes, 2},    // 20
      {MB_YESNOCANCEL | MB_ICONERROR, QMessageBox::Cancel, IDCANCEL, QMessageBox::Critical, QMessageBox::Yes, 3},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Yes, IDYES, QMessageBox::Question, QMessageBox::No, 2},
      {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, QMessageBox::Retry, IDRETRY, QMessageBox::Warning,
       QMessageBox::Ignore, 3},
      {MB_RETRYCANCEL | MB_ICONINFORMATION, QMessageBox::Retry, IDRETRY, QMessageBox::Information, QMessageBox::Retry, 2},
      {MB_OKCANCEL | MB_DEFBUTTON3, QMessageBox::Cancel, IDCANCEL, QMessageBox::NoIcon, QMessageBox::Ok, 2},
  };
  for (const Case& c : cases) {
    // Tags each failure with the numeric flags so the failing row can be found.
    SCOPED_TRACE(c.flags);
    TSeen seen;
    AnswerWhenShown(c.press, seen);
    EXPECT_EQ(PlatformMessageBox("Клиентское приложение изменилось.", "Ядро 2.40", c.flags), c.expectedId);
    EXPECT_EQ(seen.caption, QString("Ядро 2.40"));
    EXPECT_EQ(seen.text, QString("Клиентское приложение изменилось."));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons.size(), c.buttonCount);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
  }
}

TEST(QtMessageBox, ClosingWithoutAButtonGivesTheCautiousAnswer) {
  struct Case {
    int flags;
    int expectedId;
  } cases[] = {{MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_OK, IDOK}};
  for (const Case& c : cases) {
    TSeen seen;
    AnswerWhenShown(QMessageBox::NoButton, seen);
    EXPECT_EQ(PlatformMessageBox("?", "t", c.flags), c.expectedId) << c.flags;
  }
}
