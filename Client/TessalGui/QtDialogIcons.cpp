/*
 * Maps dialog types and error-list states onto the current application style's standard icons, and
 * rings Qt's single beep for typed dialogs unless the platform is headless.
 */
#include "QtDialogIcons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>

namespace {

// The style is asked on each call, so a change of style shows in the next icon handed out.
QIcon StandardIcon(QStyle::StandardPixmap pixmap) {
  return QApplication::style()->standardIcon(pixmap);
}

// Headless platforms have no speaker to ring.
bool DesktopOffersSounds() {
  QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal" && platform != "vnc";
}

}  // namespace

QIcon MsgDlgTypeIcon(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return StandardIcon(QStyle::SP_MessageBoxWarning);
    case TMsgDlgType::mtError: return StandardIcon(QStyle::SP_MessageBoxCritical);
    case TMsgDlgType::mtInformation: return StandardIcon(QStyle::SP_MessageBoxInformation);
    case TMsgDlgType::mtConfirmation: return StandardIcon(QStyle::SP_MessageBoxQuestion);
    case TMsgDlgType::mtCustom: break;
  }
  return {};
}

QIcon ErrorDialogTitleIcon(bool canIgnore) {
  return StandardIcon(canIgnore ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxCritical);
}

// Ignorable items get the warning icon, not the question icon the title uses for an ignorable
// error, so the list and the title differ.
QIcon ErrorListItemIcon(bool ignorable) {
  return StandardIcon(ignorable ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical);
}

// Qt offers one system sound; every type that has a sound rings it.
void PlayMsgDlgSound(TMsgDlgType type) {
  if (type != TMsgDlgType::mtCustom && DesktopOffersSounds()) QApplication::beep();
}
