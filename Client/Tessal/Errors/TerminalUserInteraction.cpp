/*
 * Implements the user-interaction interface on two C streams. Each message is printed as
 * normalised lines, and each question becomes a numbered list of choices that Ask reads back from
 * the input. Message boxes take their choices and fallback answer from Windows-style flags.
 * Message dialogs and the error dialog take theirs from the shared button table, so captions and
 * results match the windowed dialogs. When the input is not a terminal, a question with more than
 * one choice resolves at once to its fallback answer.
 */
#include "TerminalUserInteraction.h"

#include <unistd.h>

#include <vector>

#include "MsgDlgButtons.h"
#include "NError.h"
#include "NStringUtils.h"
#include "TerminalJobProgress.h"

namespace {

struct TChoice {
  int Result;
  const char* Caption;
};

// A message dialog button as a terminal choice, with the dialog's caption and answer.
TChoice DialogChoice(const TMsgDlgButtonDef& ADef) { return {ADef.Result, ADef.Caption}; }

// The buttons of a Windows message box (the low four bits of its flags) and
// the answer taken when nobody can be asked.
struct TBoxButtons {
  std::vector<TChoice> Choices;
  // The cautious result, taken without a terminal, at the end of input, or after three answers
  // that could not be used.
  int SafeAnswer;
};

TBoxButtons MessageBoxButtons(int flags) {
  const TChoice ok{IDOK, "ОК"}, cancel{IDCANCEL, "Отмена"}, abort{IDABORT, "Прервать"},
      retry{IDRETRY, "Повторить"}, ignore{IDIGNORE, "Пропустить"}, yes{IDYES, "Да"}, no{IDNO, "Нет"};
  // Any other button type falls back to a single OK button, which Ask returns without prompting.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{ok, cancel}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{abort, retry, ignore}, IDABORT};
    case MB_YESNOCANCEL: return {{yes, no, cancel}, IDCANCEL};
    case MB_YESNO: return {{yes, no}, IDNO};
    case MB_RETRYCANCEL: return {{retry, cancel}, IDCANCEL};
    default: return {{ok}, IDOK};
  }
}

const char* MessageBoxKind(int flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return "Ошибка";
    case MB_ICONQUESTION: return "Вопрос";
    case MB_ICONWARNING: return "Предупреждение";
    case MB_ICONINFORMATION: return "Информация";
    default: return "";
  }
}

const char* DialogKind(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning: return "Предупреждение";
    case TMsgDlgType::mtError: return "Ошибка";
    case TMsgDlgType::mtInformation: return "Информация";
    case TMsgDlgType::mtConfirmation: return "Подтверждение";
    default: return "";
  }
}

std::string Labelled(const std::string& label, const std::string& text) {
  return label.empty() ? text : label + ": " + text;
}

void Print(std::FILE* output, const std::string& text) {
  const std::string line = TerminalText(text) + "\n";
  std::fputs(line.c_str(), output);
  std::fflush(output);
}

// A null stream counts as no terminal.
bool IsTerminal(std::FILE* input) { return input && isatty(fileno(input)) == 1; }

bool ReadLine(std::FILE* input, std::string& line) {
  line.clear();
  for (int c = std::fgetc(input); c != EOF; c = std::fgetc(input)) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // A last line with no newline still counts. An empty line ended by "\n" returns true with an
  // empty string; end of input with nothing read returns false.
  return !line.empty();
}

// Lists the choices by number and reads the answer. Without a terminal, at
// the end of input or after repeated nonsense the safe answer is taken; an
// empty line takes the default answer when there is one.
int Ask(std::FILE* input, std::FILE* output, const std::vector<TChoice>& choices, int safeAnswer,
        int defaultAnswer) {
  // A single choice is returned without prompting or reading, even on a terminal.
  if (choices.size() == 1) return choices.front().Result;
  if (!IsTerminal(input)) return safeAnswer;
  std::string prompt;
  for (size_t i = 0; i < choices.size(); ++i)
    prompt += "  " + std::to_string(i + 1) + ") " + choices[i].Caption;
  constexpr int attempts = 3;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::fputs((prompt + "\n> ").c_str(), output);
    std::fflush(output);
    std::string line;
    if (!ReadLine(input, line)) return safeAnswer;
    line = Trim(line);
    // mrNone turns off the empty-line shortcut, so an empty line then only uses up an attempt.
    if (line.empty() && defaultAnswer != mrNone) return defaultAnswer;
    int number = 0;
    // Example: with choices Yes and No, "2" returns No's result; "0", "3" or "x" uses up an
    // attempt and prompts again.
    if (TryStrToInt(line, number) && number >= 1 && static_cast<size_t>(number) <= choices.size())
      return choices[static_cast<size_t>(number - 1)].Result;
  }
  return safeAnswer;
}

}  // namespace

// Every line break form ("\r\n", "\n\r", a lone "\r" or "\n") becomes one "\n".
std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    const char pair = c == '\r' ? '\n' : '\r';
    // Example: "a\r\nb\n\rc\rd" becomes "a\nb\nc\nd". "\n\n" stays two breaks, because only the
    // other character joins a pair.
    if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    out += '\n';
  }
  return out;
}

TTerminalUserInteraction::TTerminalUserInteraction(std::FILE* input, std::FILE* output)
    : FInput(input), FOutput(output) {}

int TTerminalUserInteraction::MessageBox(const std::string& text, const std::string& caption, int flags) {
  const std::string kind = MessageBoxKind(flags);
  // Example: caption "App", MB_ICONERROR and text "Failed" print "App: Ошибка: Failed". An empty
  // caption or kind drops its label.
  Print(FOutput, Labelled(caption, Labelled(kind, text)));
  const TBoxButtons buttons = MessageBoxButtons(flags);
  // The default-button field, shifted down 8 bits, is used as an index into the choices. An index
  // past the last choice falls back to the safe answer, which an empty line then selects.
  const size_t defaultIndex = static_cast<size_t>((flags & MB_DEFMASK) >> 8);
  const int defaultAnswer =
      defaultIndex < buttons.Choices.size() ? buttons.Choices[defaultIndex].Result : buttons.SafeAnswer;
  return Ask(FInput, FOutput, buttons.Choices, buttons.SafeAnswer, defaultAnswer);
}

int TTerminalUserInteraction::MessageDialog(TMsgDlgType type, const std::string& message,
                                            const std::string& info, TMsgDlgButtons buttons) {
  Print(FOutput, Labelled(DialogKind(type), message));
  if (!info.empty()) Print(FOutput, info);
  std::vector<TChoice> choices;
  // A button that closes nothing (Help) is no answer.
  for (const TMsgDlgButtonDef& def : MsgDlgButtonTable())
    if ((buttons & def.Button) && def.Result != mrNone) choices.push_back(DialogChoice(def));
  // When no closing button is selected (an empty set, or only mbHelp), the answer is mrOk without
  // asking.
  if (choices.empty()) return mrOk;
  // With several choices the fallback is mrCancel even when no Cancel button is offered; the No
  // row answers mrCancel as well.
  const int safe = choices.size() == 1 ? choices.front().Result : mrCancel;
  return Ask(FInput, FOutput, choices, safe, mrNone);
}

int TTerminalUserInteraction::ErrorDialog(const ENError& error, bool canIgnore) {
  ShowException(error);
  // When ignoring is not allowed, the error is only shown and the answer is mrCancel.
  if (!canIgnore) return mrCancel;
  Print(FOutput, "Игнорировать?");
  std::vector<TChoice> choices{DialogChoice(MsgDlgButtonDef(mbYes))};
  // Yes to all is offered only when the server sent checks that may be ignored.
  if (!error.IgnoreParams().empty()) choices.push_back(DialogChoice(MsgDlgButtonDef(mbYesToAll)));
  choices.push_back(DialogChoice(MsgDlgButtonDef(mbNo)));
  return Ask(FInput, FOutput, choices, mrCancel, mrNone);
}

void TTerminalUserInteraction::ShowException(const Exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  const auto* serverError = dynamic_cast<const ENError*>(&error);
  // For ENError the cleaned Msg is shown rather than Message, which may hold the raw XML document.
  const std::string& text = serverError ? serverError->Msg() : error.Message();
  // A blank text prints the bare label, so no "Ошибка: " appears with nothing after it.
  Print(FOutput, Trim(text).empty() ? std::string("Ошибка") : Labelled("Ошибка", text));
  if (serverError && !serverError->AlterMsg().empty()) Print(FOutput, serverError->AlterMsg());
}

bool TTerminalUserInteraction::ShowJobProgress(QWidget*, int32_t jobID, bool, bool, bool cancellable) {
  return FollowJobOnTerminal(FOutput, jobID, cancellable);
}

