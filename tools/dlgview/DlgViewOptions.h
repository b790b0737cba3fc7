#pragma once
// The command line of dlgview, read into what to show.
#include <QStringList>
#include <optional>
#include <string>

#include "UserInteraction.h"

struct TDlgViewOptions {
  enum class TKind { Message, Error } Kind = TKind::Message;
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  TMsgDlgButtons Buttons = 0;
  std::string Message;
  std::string Details;
  std::string ErrorFile;   // a server error document (or any answer text)
  bool CanIgnore = false;
  bool Developer = false;
  bool Expand = false;      // unfold the details once the window is shown
  std::string Screenshot;  // save the window here and close it
};

// Reads the arguments (without the program name); raises EArgumentError with
// a message for the user on bad input.
TDlgViewOptions ParseDlgViewOptions(const QStringList& arguments);
const char* DlgViewUsage();
