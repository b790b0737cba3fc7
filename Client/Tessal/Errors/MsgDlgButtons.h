#pragma once
// The message dialog's button table: one row per TMsgDlgBtn member, in the
// order the buttons are laid out. The Qt dialog builds its buttons from it and
// the terminal its choices, so both show the same captions and answers.
#include <span>

#include "UserInteraction.h"

enum class TMsgDlgButtonMark { None, Default, Cancel };

struct TMsgDlgButtonDef {
  TMsgDlgBtn Button;
  const char* Caption;  // empty for mbHelp
  int Result;           // mrNone: the button does not close the window
  TMsgDlgButtonMark Mark;
};

KS_EXPORT std::span<const TMsgDlgButtonDef> MsgDlgButtonTable();
// The row of one button.
KS_EXPORT const TMsgDlgButtonDef& MsgDlgButtonDef(TMsgDlgBtn AButton);
