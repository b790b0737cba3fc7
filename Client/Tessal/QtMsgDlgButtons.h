#pragma once
// The message dialog's button table: one row per TMsgDlgBtn member, in the
// order the buttons are laid out.
#include <span>

#include "UserInteraction.h"

enum class TMsgDlgButtonMark { None, Default, Cancel };

struct TMsgDlgButtonDef {
  TMsgDlgBtn Button;
  const char* Caption;  // empty for mbHelp
  int Result;           // mrNone: the button does not close the window
  TMsgDlgButtonMark Mark;
};

std::span<const TMsgDlgButtonDef> MsgDlgButtonTable();
