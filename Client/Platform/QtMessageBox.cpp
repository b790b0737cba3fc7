/*
 * Maps Windows message-box flags onto a QMessageBox. ButtonsFor picks the buttons and their
 * Windows identifiers from the type bits, IconFor the icon and DefaultIndex the default button;
 * the answer is the identifier paired with the widget that was clicked. ClosedAnswer covers a box
 * dismissed without any click.
 */
#include "QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace {

struct TButtonSpec {
  QMessageBox::StandardButton button;
  int id;
};

// The buttons of each Windows button set, in the order Windows shows them.
std::vector<TButtonSpec> ButtonsFor(int flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    // Any unknown type value falls back to a lone OK button, so the list is never empty, which
    // DefaultIndex and ClosedAnswer rely on.
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconFor(int flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

size_t DefaultIndex(int flags, size_t count) {
  // Example: flags holding 0x200 give index 2, the third button; on a two-button box that index is
  // out of range and the first button becomes the default.
  size_t index = static_cast<size_t>((flags & MB_DEFMASK) >> 8);
  return index < count ? index : 0;
}

// A box closed without any button (Escape is mapped to a button by Qt
// itself): Cancel where there is one, else the last, most cautious button.
int ClosedAnswer(const std::vector<TButtonSpec>& buttons) {
  for (const TButtonSpec& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.back().id;
}

}  // namespace

int PlatformMessageBox(const std::string& text, const std::string& caption, int flags) {
  std::vector<TButtonSpec> buttons = ButtonsFor(flags);
  QMessageBox box(IconFor(flags), QString::fromStdString(caption), QString::fromStdString(text));
  std::vector<QAbstractButton*> widgets;
  // widgets[i] is the widget of buttons[i]; the two vectors stay index-aligned so the clicked
  // widget can be mapped back to its identifier.
  for (const TButtonSpec& b : buttons) widgets.push_back(box.addButton(b.button));
  // addButton with a standard button creates a QPushButton, which is what the cast relies on.
  box.setDefaultButton(static_cast<QPushButton*>(widgets[DefaultIndex(flags, buttons.size())]));
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == widgets[i]) return buttons[i].id;
  return ClosedAnswer(buttons);
}
