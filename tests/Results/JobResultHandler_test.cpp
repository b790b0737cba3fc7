// The job result handler over a scripted transport: the integrity stamp, the
// translation of failures into ENError, retries, the ignore dialog, the
// pairing of multi-task results, and handed-over background jobs.
#include <gtest/gtest.h>

#include <regex>

#include "ComObject.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "NError.h"
#include "NErrorHandler.h"
#include "ResultsFixture.h"

namespace {

// Error with code 2001 and three ignore entries: code with parameter, empty code, and code without
// parameter. The tests expect the empty-code entry to be dropped and the missing parameter to come
// out as param="" when parameters are kept.
const char* const IGNORABLE_DOC =
    "<ERROR code=\"2001\"><MESSAGE><![CDATA[Проверки]]></MESSAGE><IGNORE_PARAMS>"
    "<IGNORE_PARAMS CODE=\"LIMIT\" PARAM=\"acc1\"/><IGNORE_PARAMS CODE=\"\" PARAM=\"x\"/>"
    "<IGNORE_PARAMS CODE=\"DATE\"/></IGNORE_PARAMS></ERROR>";

// Records what the finished-job callback received; Called stays false when the run throws or the
// job is handed over.
struct TOutcome {
  bool Called = false;
  std::string Result;
  std::unique_ptr<Exception> Error;
};

TJobFinishedEvent Into(TOutcome& AOutcome) {
  // Captures AOutcome by reference, so the outcome must outlive the run; moving the error out
  // leaves the caller's E empty.
  return [&AOutcome](const std::string& AResult, std::unique_ptr<Exception>& E) {
    AOutcome.Called = true;
    AOutcome.Result = AResult;
    AOutcome.Error = std::move(E);
  };
}

// Null both when E is empty and when it holds another exception type, so ASSERT_TRUE on it checks
// both at once.
const ENError* AsServerError(const std::unique_ptr<Exception>& E) { return dynamic_cast<const ENError*>(E.get()); }

class JobResultHandlerTest : public ::testing::Test {
protected:
  kstest::TRecordingTransport& Transport() { return FSession.Transport(); }
  // Returns RunServerTask's value as is; the tests expect -1 when the result was delivered and the
  // job number when a background job was handed over.
  int Run(const std::string& ATask, TOutcome& AOutcome) {
    return RunServerTask(LoadFromXML(ATask, true), nullptr, false, Into(AOutcome));
  }

  kstest::IsolatedEnvironment FEnv;
  kstest::TInteractionScope FInteraction;
  // Members are built in order: isolated environment, interaction recorder, then the session whose
  // transport replays scripted answers and failures.
  kstest::TTestSession FSession;
};

TEST_F(JobResultHandlerTest, TrustCodeDependsOnTheNamedAttributesOnly) {
  TXmlNode task = LoadFromXML("<DOC action=\"save\" ID=\"7\" other=\"1\"/>", true);
  TJobResultHandler::AppendTrustedCode(task);
  const std::string code = task.GetAttribute("TRUST_CODE");
  // The code is 32 uppercase hexadecimal digits.
  EXPECT_TRUE(std::regex_match(code, std::regex("[0-9A-F]{32}"))) << code;
  task.SetAttribute("other", "2");
  // Stamping again over an existing TRUST_CODE gives the same value, so neither TRUST_CODE nor the
  // attribute "other" goes into the code.
  TJobResultHandler::AppendTrustedCode(task);
  EXPECT_EQ(task.GetAttribute("TRUST_CODE"), code);
  // Each of these six attributes goes into the code; the reloaded copy already carries TRUST_CODE,
  // which must be replaced by the new value.
  for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"}) {
    TXmlNode changed = LoadFromXML(task.Xml(), true);
    changed.SetAttribute(name, "changed");
    TJobResultHandler::AppendTrustedCode(changed);
    EXPECT_NE(changed.GetAttribute("TRUST_CODE"), code) << name;
  }
}

TEST_F(JobResultHandlerTest, FailuresBecomeServerErrors) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<Exception>()> Failure;
    int32_t Code;
    std::string Msg;
  };
  // A KELDA-<n> message gives code n and the server prefix; an ENError keeps its code and its
  // message is cut at the ALTERMSG marker; an OLE error keeps its code; anything else gets -1.
  const TCase cases[] = {
      {"KELDA- text", [] { return std::make_unique<Exception>("KELDA-1234 доступ запрещён"); }, 1234,
       std::string(SServerErrorPrefix) + "KELDA-1234 доступ запрещён"},
      {"ENError keeps its code, markers read again",
       [] { return std::make_unique<ENError>("Сбой<ALTERMSG>подробно", 77); }, 77, "Сбой"},
      {"OLE error code", [] { return std::make_unique<EOleSysError>("Ошибка OLE", int32_t(0x80070005)); },
       int32_t(0x80070005), "Ошибка OLE"},
      {"anything else", [] { return std::make_unique<EConvertError>("bad number"); }, -1, "bad number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A queued failure makes the transport throw it for the next task instead of answering.
    Transport().Failures.push_back(c.Failure());
    std::string data = "stale";
    std::unique_ptr<Exception> E;
    // ExecTaskOnce does not throw these failures; it hands the translated error back through E.
    TJobResultHandler::ExecTaskOnce("<T/>", data, E);
    const ENError* error = AsServerError(E);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), c.Code);
    EXPECT_EQ(error->Msg(), c.Msg);
  }
}

TEST_F(JobResultHandlerTest, ErrorAnswerIsReadAndKeptAsReceived) {
  // The "error:" prefix marks an error answer; the document after it gives code and message, while
  // data still receives the whole answer unchanged.
  const std::string answer = "error: <ERROR code=\"5\"><MESSAGE><![CDATA[Нет]]></MESSAGE></ERROR>";
  Transport().Answers.push_back(answer);
  std::string data;
  std::unique_ptr<Exception> E;
  TJobResultHandler::ExecTaskOnce("<T/>", data, E);
  EXPECT_EQ(data, answer);
  ASSERT_TRUE(AsServerError(E));
  EXPECT_EQ(AsServerError(E)->Code(), 5);
  EXPECT_EQ(AsServerError(E)->Msg(), "Нет");

  Transport().Answers.push_back("error:");
  TJobResultHandler::ExecTaskOnce("<T/>", data, E);
  // With nothing after the prefix the code falls back to -1.
  EXPECT_EQ(AsServerError(E)->Code(), -1);

  // Without the blank the document is read all the same.
  Transport().Answers.push_back("error:<ERROR code=\"6\"><MESSAGE><![CDATA[Да]]></MESSAGE></ERROR>");
  TJobResultHandler::ExecTaskOnce("<T/>", data, E);
  ASSERT_TRUE(AsServerError(E));
  EXPECT_EQ(AsServerError(E)->Code(), 6);
  EXPECT_EQ(AsServerError(E)->Msg(), "Да");
}

TEST_F(JobResultHandlerTest, UninitialisedSessionRaisesAtOnce) {
  TNServer idle;
  // A server that was never set up and no server at all both throw before any request reaches the
  // transport.
  TNServerScope scope(&idle);
  std::string data;
  std::unique_ptr<Exception> E;
  EXPECT_THROW(TJobResultHandler::ExecTaskOnce("<T/>", data, E), Exception);
  TNServerScope none(nullptr);
  EXPECT_THROW(TJobResultHandler::ExecTaskOnce("<T/>", data, E), Exception);
  EXPECT_EQ(Transport().Tasks.size(), 0u);
}

// Logon hook that counts its calls and always reports success.
class AlwaysLogon : public ILoginForm {
public:
  int Calls = 0;
  bool Logon() override {
    ++Calls;
    return true;
  }
};

TEST_F(JobResultHandlerTest, ClosedSessionIsRetriedAfterLoggingInAgain) {
  auto hook = std::make_shared<AlwaysLogon>();
  RegisterLoginForm(hook);
  // The test expects code 8 to trigger one logon and a resend of the same task, whose answer is
  // then delivered with no error.
  Transport().Failures.push_back(std::make_unique<ENError>("Сессия закрыта", 8));
  Transport().Answers.push_back("<OK/>");
  TOutcome outcome;
  EXPECT_EQ(Run("<T action=\"a\"/>", outcome), -1);
  UnregisterLoginForm();
  EXPECT_EQ(hook->Calls, 1);
  ASSERT_EQ(Transport().Tasks.size(), 2u);
  EXPECT_EQ(Transport().Tasks[0], Transport().Tasks[1]);
  EXPECT_FALSE(outcome.Error);
  EXPECT_EQ(outcome.Result, "<OK/>");
}

TEST_F(JobResultHandlerTest, DeclinedRetryDeliversTheError) {
  // The recorder declines the retry, so the error reaches the callback after one request and no
  // handler stays alive.
  Transport().Failures.push_back(std::make_unique<ENError>("Нет связи", E_ABORT));
  TOutcome outcome;
  Run("<T/>", outcome);
  ASSERT_TRUE(AsServerError(outcome.Error));
  EXPECT_EQ(AsServerError(outcome.Error)->Code(), E_ABORT);
  EXPECT_EQ(Transport().Tasks.size(), 1u);
  EXPECT_EQ(LiveJobResultHandlerCount(), 0u);
}

TEST_F(JobResultHandlerTest, TaskIsStampedWithTrustCodeAndZipResult) {
  Transport().Answers.push_back("<OK/>");
  TOutcome outcome;
  Run("<T action=\"a\"/>", outcome);
  ASSERT_EQ(Transport().Tasks.size(), 1u);
  TXmlNode sent = LoadFromXML(Transport().Tasks[0], true);
  // Before sending, the task gets zip_result="1" and a 32-character TRUST_CODE.
  EXPECT_EQ(sent.GetAttribute("zip_result"), "1");
  EXPECT_EQ(sent.GetAttribute("TRUST_CODE").size(), 32u);
}

struct TIgnoreCase {
  const char* Name;
  int Answer;
  const char* Document;
  const char* ExpectedIgnores;
};

// mrYes keeps each entry's parameter, and mrYesToAll sends codes only; with no entries listed, the
// error's own code becomes the single ignore.
const TIgnoreCase IGNORE_CASES[] = {
    {"yes: code and parameter", mrYes, IGNORABLE_DOC,
     "<ignore_exception id=\"LIMIT\" param=\"acc1\"/><ignore_exception id=\"DATE\" param=\"\"/>"},
    {"yes to all: code only", mrYesToAll, IGNORABLE_DOC,
     "<ignore_exception id=\"LIMIT\"/><ignore_exception id=\"DATE\"/>"},
    {"no entries: the error code", mrYes, "<ERROR code=\"42\"><IGNORE_PARAMS/></ERROR>",
     "<ignore_exception id=\"42\"/>"},
};

TEST_F(JobResultHandlerTest, ConsentReRunsWithIgnoreExceptions) {
  for (const TIgnoreCase& c : IGNORE_CASES) {
    SCOPED_TRACE(c.Name);
    // The transport is shared across the loop, so its tasks are cleared for each case.
    Transport().Tasks.clear();
    // The first answer is the error, the second answers the re-run; the queued dialog answer gives
    // consent.
    Transport().Answers = {std::string("error: ") + c.Document, "<DONE/>"};
    QueueNextAnswer(c.Answer);
    TOutcome outcome;
    Run("<T action=\"a\"/>", outcome);
    EXPECT_FALSE(outcome.Error);
    EXPECT_EQ(outcome.Result, "<DONE/>");
    ASSERT_EQ(Transport().Tasks.size(), 2u);
    TXmlNode rerun = LoadFromXML(Transport().Tasks[1], true);
    std::string ignores;
    // The original task has no children, so every child of the re-run is an added ignore_exception
    // element.
    for (TXmlNode child = rerun.FirstChild(); child; child = child.NextSibling()) ignores += child.Xml();
    EXPECT_EQ(ignores, c.ExpectedIgnores);
    EXPECT_EQ(LiveJobResultHandlerCount(), 0u);
  }
}

class ClaimsCode : public TComObject<IErrorHandlerChecker> {
public:
  // Claims only code 2001, the code in IGNORABLE_DOC.
  bool HandlesError(int Code) override { return Code == 2001; }
};

TEST_F(JobResultHandlerTest, DeclinedOrClaimedErrorReachesTheCallback) {
  Transport().Answers.push_back(std::string("error: ") + IGNORABLE_DOC);
  TOutcome declined;
  Run("<T/>", declined);  // the recorder answers Cancel
  ASSERT_TRUE(AsServerError(declined.Error));
  EXPECT_TRUE(AsServerError(declined.Error)->Ignorable());
  // The declined error stays ignorable, and one error dialog showed its message.
  EXPECT_EQ(FInteraction.Recorder().ErrorDialogs, std::vector<std::string>{"Проверки"});

  // With a checker claiming the code, no further dialog appears and the error goes straight to the
  // callback; the transport holds the tasks of both runs.
  IErrorHandlerCheckerPtr checker(new ClaimsCode());
  RegisterErrorHandlerManager(checker);
  Transport().Answers.push_back(std::string("error: ") + IGNORABLE_DOC);
  TOutcome claimed;
  Run("<T/>", claimed);
  UnregisterErrorHandlerManager(checker);
  EXPECT_EQ(FInteraction.Recorder().ErrorDialogs.size(), 1u);
  ASSERT_TRUE(AsServerError(claimed.Error));
  EXPECT_EQ(AsServerError(claimed.Error)->Code(), 2001);
  EXPECT_EQ(Transport().Tasks.size(), 2u);
}

TEST_F(JobResultHandlerTest, MultiTaskReRunDropsCompletedSubTasks) {
  const std::string errStr =
      "&lt;ERROR code=&quot;2001&quot;&gt;&lt;IGNORE_PARAMS&gt;&lt;IGNORE_PARAMS CODE=&quot;LIMIT&quot; "
      "PARAM=&quot;s2&quot;/&gt;&lt;/IGNORE_PARAMS&gt;&lt;/ERROR&gt;";
  // The answer's R elements pair with the sub-tasks in order: S1 done, S2 failed with an escaped
  // ignorable error in errStr, S3 without an entry. The re-run keeps S2 and S3 and appends S2's
  // ignore entry.
  Transport().Answers = {"<TASK><R completed=\"true\"/><R completed=\"false\" errStr=\"" + errStr + "\"/></TASK>",
                         "<TASK><R completed=\"true\" n=\"2\"/><R completed=\"true\" n=\"3\"/></TASK>"};
  QueueNextAnswer(mrYes);
  TOutcome outcome;
  Run("<TASK><S1 action=\"a\"/><S2 action=\"b\"/><S3 action=\"c\"/></TASK>", outcome);
  EXPECT_FALSE(outcome.Error);
  ASSERT_EQ(Transport().Tasks.size(), 2u);
  TXmlNode rerun = LoadFromXML(Transport().Tasks[1], true);
  std::string children;
  for (TXmlNode child = rerun.FirstChild(); child; child = child.NextSibling()) children += child.Xml();
  EXPECT_EQ(children, "<S2 action=\"b\"/><S3 action=\"c\"/><ignore_exception id=\"LIMIT\" param=\"s2\"/>");
}

TEST_F(JobResultHandlerTest, FailedSubTaskErrorComesFromTheErrStrElement) {
  // Here the error sits in an errStr child element; the inner CDATA end is split across two
  // sections so the nested document survives as text.
  Transport().Answers = {"<TASK><R completed=\"true\"/><R completed=\"false\"><errStr><![CDATA[<ERROR code=\"9\">"
                         "<MESSAGE><![CDATA[строка1\nстрока2]]]]><![CDATA[></MESSAGE></ERROR>]]></errStr></R></TASK>"};
  TOutcome outcome;
  Run("<TASK><S1/><S2/></TASK>", outcome);
  ASSERT_TRUE(AsServerError(outcome.Error));
  EXPECT_EQ(AsServerError(outcome.Error)->Code(), 9);
  // The parser reads every line end inside the document as a line feed.
  EXPECT_EQ(AsServerError(outcome.Error)->Msg(), "строка1\nстрока2");
}

TEST_F(JobResultHandlerTest, BrokenAnswersPropagateAndLeaveNoHandler) {
  // A negative job number would come back as -1, "result delivered", while
  // the job manager followed a job nobody waits for.
  for (const char* answer : {"<broken", "job started:4x2", "job started:", "job started:-1", "job started:-7"}) {
    SCOPED_TRACE(answer);
    Transport().Answers.push_back(answer);
    TOutcome outcome;
    EXPECT_THROW(Run("<T/>", outcome), Exception);
    EXPECT_FALSE(outcome.Called);
    EXPECT_EQ(LiveJobResultHandlerCount(), 0u);
  }
  // An empty answer to a multi-task run throws ENError.
  Transport().Answers.push_back("");
  TOutcome empty;
  EXPECT_THROW(Run("<TASK><S1/></TASK>", empty), ENError);  // "Ошибка обработки задания"
}

TEST_F(JobResultHandlerTest, StartedJobIsHandedToTheJobManager) {
  StartJobManager();
  Transport().Answers.push_back("job started:42");
  TOutcome outcome;
  // "job started:N" makes Run return N and registers job N with the job manager; one handler stays
  // alive waiting for it without calling back, until both services are stopped.
  EXPECT_EQ(Run("<T timeout=\"60\"/>", outcome), 42);
  ASSERT_TRUE(GlobalJobManager->GetJobByJobID(42));
  EXPECT_FALSE(outcome.Called);
  EXPECT_EQ(LiveJobResultHandlerCount(), 1u);
  StopJobManager();
  StopJobResultHandler();
  EXPECT_EQ(LiveJobResultHandlerCount(), 0u);
}

TEST_F(JobResultHandlerTest, StartedJobIsFollowedInTheProgressWindowWhenAsked) {
  StartJobManager();
  auto& recorder = FInteraction.Recorder();
  Transport().Answers = {"job started:7", "job started:8"};
  const auto ignore = [](const std::string&, std::unique_ptr<Exception>&) {};
  // With show_local_progress set and the flag true, the job is followed in a progress window:
  // closing it with OK returns -1, otherwise the job number is returned. Both "1" and "yes" turn
  // the option on.
  EXPECT_EQ(RunServerTask(LoadFromXML("<T show_local_progress=\"1\"/>", true), nullptr, true, ignore), -1);
  recorder.ProgressClosedWithOK = false;
  EXPECT_EQ(RunServerTask(LoadFromXML("<T show_local_progress=\"yes\"/>", true), nullptr, true, ignore), 8);
  // Each window is recorded with its job number and whether it was closed with OK.
  EXPECT_EQ(recorder.ProgressWindows, (std::vector<std::pair<int32_t, bool>>{{7, true}, {8, false}}));
  StopJobManager();
  StopJobResultHandler();
}

}  // namespace
