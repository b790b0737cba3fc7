#pragma once
// The system icons and sounds of the dialogs, taken from the Qt style.
#include <QIcon>

#include "UserInteraction.h"

// The style's message-box icon of a dialog type; null for mtCustom.
QIcon MsgDlgTypeIcon(TMsgDlgType type);

// The error-dialog title icons: the question icon when the error may be
// ignored, the error icon otherwise.
QIcon ErrorDialogTitleIcon(bool canIgnore);

// The two icons of the error list: an ignorable item and one that is not.
QIcon ErrorListItemIcon(bool ignorable);

// The type's sound, where the desktop offers one (never offscreen).
void PlayMsgDlgSound(TMsgDlgType type);
