#pragma once
// Text rules the message and error dialogs share: trimming, the closing full
// stop, line breaks, and what an exception shows as message and details.
#include <QString>
#include <string>

#include "KsExceptions.h"
#include "UserInteraction.h"

// The message as the message dialog shows it: trimmed; an empty error text
// reads "Ошибка"; a text not ending in ".", "!" or "?" gets a full stop.
// Other empty texts stay empty.
std::string PrepareDialogMessage(const std::string& message, TMsgDlgType type);

// Every line feed not preceded by a carriage return becomes CR LF.
std::string LineFeedsToCrLf(const std::string& text);

// The text for a Qt widget: every line break ("\r\n", "\n\r", a lone "\r" or
// "\n") becomes one "\n".
QString ToDisplayText(const std::string& text);

// Message and details the message dialog shows for an exception.
struct TExceptionTexts {
  std::string Msg;
  std::string Info;
};
TExceptionTexts ExceptionDialogTexts(const Exception& error);
