// The terminal user interaction: safe answers without a terminal, answers read
// from a real pseudo-terminal, and the next-answer proxy in front of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "NError.h"
#include "RecordingInteraction.h"
#include "TerminalUserInteraction.h"
#include "UserInteraction.h"

namespace {

// A temporary file standing in for standard error; its text read back.
class CapturedOutput {
public:
  // std::tmpfile opens an anonymous file in update mode that the C library removes when it is
  // closed.
  CapturedOutput() : FFile(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(FFile); }
  std::FILE* File() const { return FFile; }
  // Flushing first pushes out any text the code under test still has buffered. Reading from the
  // start means each call returns everything written so far, not just the newest part.
  std::string Text() const {
    std::fflush(FFile);
    std::string text;
    std::rewind(FFile);
    for (int c = std::fgetc(FFile); c != EOF; c = std::fgetc(FFile)) text += static_cast<char>(c);
    return text;
  }

private:
  std::FILE* FFile;
};

// The input side of a pseudo-terminal, with what the user "types" written to its master.
class PseudoTerminal {
public:
  // Opens the master, grants and unlocks it, then opens the slave by its name and wraps it as a
  // read stream. If any step fails, FSlave stays null, Ok reports false and the test can skip.
  PseudoTerminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) return;
    // O_NOCTTY keeps the slave from becoming the controlling terminal of the test process.
    const int slave = ::open(ptsname(FMaster), O_RDWR | O_NOCTTY);
    if (slave >= 0) FSlave = fdopen(slave, "r");
  }
  // The stdio stream owns the slave descriptor, so fclose closes it; the master descriptor is
  // closed on its own.
  ~PseudoTerminal() {
    if (FSlave) std::fclose(FSlave);
    if (FMaster >= 0) ::close(FMaster);
  }
  bool Ok() const { return FSlave != nullptr; }
  std::FILE* Input() const { return FSlave; }
  // Bytes written to the master arrive as input on the slave. A short write records a fatal
  // failure, which returns only from this helper.
  void Type(const std::string& text) const {
    ASSERT_EQ(::write(FMaster, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

private:
  int FMaster = -1;
  std::FILE* FSlave = nullptr;
};

// A MessageBox flag word and the answer expected when there is no terminal to ask.
struct BoxCase {
  int flags;
  int safeAnswer;
};

class WithoutTerminal : public ::testing::TestWithParam<BoxCase> {};

// The input is a regular file holding a valid answer, so only the not-a-terminal check can explain
// the safe answer. The caption is still printed before the message, and the message's \r becomes a
// line break.
TEST_P(WithoutTerminal, MessageBoxTakesTheSafeAnswer) {
  CapturedOutput out;
  std::FILE* notATerminal = std::tmpfile();
  std::fputs("1\n", notATerminal);  // input that is not a terminal is never read
  std::rewind(notATerminal);
  TTerminalUserInteraction terminal(notATerminal, out.File());
  EXPECT_EQ(terminal.MessageBox("Обновить\rклиент?", "Ядро", GetParam().flags), GetParam().safeAnswer);
  EXPECT_NE(out.Text().find("Ядро: "), std::string::npos);
  EXPECT_NE(out.Text().find("Обновить\nклиент?\n"), std::string::npos);
  std::fclose(notATerminal);
}

// The safe answer follows the button set: OK alone gives OK, a set with Cancel gives Cancel,
// abort/retry/ignore gives Abort and yes/no gives No. The raw words add icon bits: 20 is MB_YESNO
// | MB_ICONERROR, as the ShowMessage test shows.
INSTANTIATE_TEST_SUITE_P(Flags, WithoutTerminal,
                         ::testing::Values(BoxCase{MB_OK, IDOK}, BoxCase{MB_OKCANCEL, IDCANCEL},
                                           BoxCase{MB_ABORTRETRYIGNORE, IDABORT},
                                           BoxCase{19, IDCANCEL}, BoxCase{20, IDNO},
                                           BoxCase{36 | MB_DEFBUTTON1, IDNO},
                                           BoxCase{MB_RETRYCANCEL, IDCANCEL}));

// With no input stream at all, a Yes/No message dialog declines with mrCancel, while one with only
// OK, or with no buttons (0), answers mrOk. Error dialogs answer mrCancel whether or not ignoring
// is offered.
TEST(TerminalDialogs, WithoutTerminalDeclineAndReport) {
  CapturedOutput out;
  TTerminalUserInteraction terminal(nullptr, out.File());
  EXPECT_EQ(terminal.MessageDialog(TMsgDlgType::mtWarning, "Остаток отрицательный", "счёт 20", mbYes | mbNo),
            mrCancel);
  EXPECT_EQ(terminal.MessageDialog(TMsgDlgType::mtInformation, "Готово", "", mbOK), mrOk);
  EXPECT_EQ(terminal.MessageDialog(TMsgDlgType::mtInformation, "Готово", "", 0), mrOk);

  const ENError error = ENError::CreateFromServerResult(
      "<E code='9'><MESSAGE><![CDATA[Превышен лимит]]></MESSAGE><ALTERMSG><![CDATA[строка 3]]></ALTERMSG>"
      "<IGNORE_PARAMS><IGNORE_PARAMS CODE='L'/></IGNORE_PARAMS></E>");
  EXPECT_EQ(terminal.ErrorDialog(error, true), mrCancel);
  EXPECT_EQ(terminal.ErrorDialog(error, false), mrCancel);

  // Each printed block is a title for the dialog type, the text, and the detail on its own line;
  // for the server error the detail is its ALTERMSG.
  const std::string text = out.Text();
  EXPECT_NE(text.find("Предупреждение: Остаток отрицательный\nсчёт 20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Ошибка: Превышен лимит\nстрока 3\n"), std::string::npos) << text;
}

// EAbort prints nothing. ENError prints Msg and then AlterMsg, other exceptions print their
// message, and an ENError from an empty document prints only the title.
TEST(TerminalDialogs, ShowExceptionPrintsWhatTheUserShouldSee) {
  CapturedOutput out;
  TTerminalUserInteraction terminal(nullptr, out.File());
  terminal.ShowException(EAbort("Operation aborted"));
  EXPECT_EQ(out.Text(), "");
  terminal.ShowException(ENError("Нет доступа<ALTERMSG>роль READER", 5));
  terminal.ShowException(EConvertError("'x' is not a valid integer value"));
  terminal.ShowException(ENError::CreateFromServerResult("<E/>"));
  EXPECT_EQ(out.Text(),
            "Ошибка: Нет доступа\nроль READER\n"
            "Ошибка: 'x' is not a valid integer value\n"
            "Ошибка\n");
}

// Answers are read one line at a time from the slave and number the buttons from 1 in their shown
// order.
TEST(TerminalDialogs, QuestionsAreAnsweredOnATerminal) {
  PseudoTerminal tty;
  if (!tty.Ok()) GTEST_SKIP() << "no pseudo-terminal available";
  CapturedOutput out;
  TTerminalUserInteraction terminal(tty.Input(), out.File());

  tty.Type("1\n");
  EXPECT_EQ(terminal.MessageBox("Продолжить?", "Ядро", MB_YESNO), IDYES);
  tty.Type("\n");  // Enter takes the default button
  EXPECT_EQ(terminal.MessageBox("Продолжить?", "Ядро", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  // The out-of-range 9 is refused like x; the third line, 2, picks Cancel, the second button of
  // retry/cancel.
  tty.Type("x\n9\n2\n");  // nonsense is asked again
  EXPECT_EQ(terminal.MessageBox("Повторить?", "", MB_RETRYCANCEL), IDCANCEL);
  tty.Type("a\nb\nc\n");  // and after three tries the safe answer is taken
  EXPECT_EQ(terminal.MessageBox("Повторить?", "", MB_ABORTRETRYIGNORE), IDABORT);

  tty.Type("1\n");
  EXPECT_EQ(terminal.MessageDialog(TMsgDlgType::mtConfirmation, "Удалить?", "", mbYes | mbNo), mrYes);
  tty.Type("2\n");  // "Нет" of the message dialog answers mrCancel
  EXPECT_EQ(terminal.MessageDialog(TMsgDlgType::mtConfirmation, "Удалить?", "", mbYes | mbNo), mrCancel);

  const ENError ignorable = ENError::CreateFromServerResult(
      "<E><MESSAGE><![CDATA[m]]></MESSAGE><IGNORE_PARAMS><IGNORE_PARAMS CODE='L'/></IGNORE_PARAMS></E>");
  // For an error with ignore entries, the second choice answers mrYesToAll.
  tty.Type("2\n");
  EXPECT_EQ(terminal.ErrorDialog(ignorable, true), mrYesToAll);
  const ENError noList = ENError::CreateFromServerResult("<E><IGNORE_PARAMS/></E>");
  tty.Type("2\n");  // without an ignore list there is no "Да для всех"
  EXPECT_EQ(terminal.ErrorDialog(noList, true), mrCancel);
  // Somewhere in the output, a plain two-choice menu was printed in this numbered form.
  EXPECT_NE(out.Text().find("1) Да  2) Нет"), std::string::npos) << out.Text();
}

// Queued answers are taken in order by the next question of any kind and returned as given,
// without reaching the installed layer. ShowException is no question: it leaves the queue alone
// and still reaches the recorder.
TEST(NextAnswer, QueuedAnswersComeFirstThenTheInstalledLayerAsks) {
  kstest::TInteractionScope scope;
  const kstest::TRecordingInteraction& installed = scope.Recorder();

  QueueNextAnswer(IDYES);
  QueueNextAnswer(mrYesToAll);
  QueueNextAnswer(mrAbort);
  UserInteraction().ShowException(Exception("not a question"));
  EXPECT_EQ(UserInteraction().MessageBox("q", "c", MB_YESNO), IDYES);
  EXPECT_EQ(UserInteraction().ErrorDialog(ENError("e", 1), true), mrYesToAll);
  EXPECT_EQ(UserInteraction().MessageDialog(TMsgDlgType::mtError, "m", "", mbOK), mrAbort);
  EXPECT_TRUE(installed.Dialogs.empty() && installed.ErrorDialogs.empty());
  EXPECT_EQ(installed.Exceptions.size(), 1u);

  // With the queue empty, the installed recorder answers, here IDOK, and records the dialog.
  EXPECT_EQ(UserInteraction().MessageBox("q", "c", MB_YESNO), IDOK);
  EXPECT_EQ(installed.Dialogs.size(), 1u);

  // ClearQueuedAnswers drops the pending answer, so the question goes to the recorder again.
  QueueNextAnswer(IDNO);
  ClearQueuedAnswers();
  EXPECT_EQ(UserInteraction().MessageBox("q", "c", MB_YESNO), IDOK);
}

}  // namespace
