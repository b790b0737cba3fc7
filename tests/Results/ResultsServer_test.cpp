// Results against the real reference server: data packets inline and by part
// transfer, warnings and hints, the integrity check, ignorable checks re-run
// with the user's consent, multi-task requests, and a background job.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "JobManager.h"
#include "JobResultHandler.h"
#include "NError.h"
#include "ResultsFixture.h"

namespace {

namespace fs = std::filesystem;


// One reference server is started per suite and shared by all tests. Each test still gets its own
// environment, interaction recorder and session.
class ResultsServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FServer = new kstest::RefServer(); }
  static void TearDownTestSuite() {
    delete FServer;
    FServer = nullptr;
  }

  kstest::TRecordingTransport& Transport() { return FSession.Transport(); }
  // Keeps the recorded tasks whose text starts with "<" plus the element name. This is a prefix
  // match, so a longer name with the same start also matches.
  std::vector<std::string> Sent(const char* AElement) {
    std::vector<std::string> tasks;
    for (const std::string& task : Transport().Tasks)
      if (task.rfind(std::string("<") + AElement, 0) == 0) tasks.push_back(task);
    return tasks;
  }
  // Runs a task with a result-object callback and returns the error it delivered.
  std::unique_ptr<Exception> RunEx(const std::string& ATask, const TJobFinishedEventEx& ACallback) {
    std::unique_ptr<Exception> error;
    // An error handed to the callback is moved out and returned, so ACallback only sees successful
    // results. Errors raised by the call itself still propagate, which the broken-transfer test
    // relies on.
    RunServerTask(LoadFromXML(ATask, true), nullptr, false, true,
                  [&](IExecXMLResult& result, std::unique_ptr<Exception>& E) {
                    if (E) error = std::move(E);
                    else ACallback(result, E);
                  });
    return error;
  }

  static kstest::RefServer* FServer;
  kstest::IsolatedEnvironment FEnv;
  kstest::TInteractionScope FInteraction;
  // SetUpTestSuite runs before any fixture is constructed, so FServer is set when it is
  // dereferenced here.
  kstest::TTestSession FSession{*FServer};
};

kstest::RefServer* ResultsServer::FServer = nullptr;

TEST_F(ResultsServer, PacketOf40000BytesArrivesInPartsAndIsReleased) {
  std::string fileName;
  std::string bytes;
  auto error = RunEx("<PACKETDEMO action=\"make\" ident=\"big\" size=\"40000\" transfer=\"by_file_transfer_id\"/>",
                     [&](IExecXMLResult& result, std::unique_ptr<Exception>&) {
                       fileName = result.getFileName("big");
                       bytes = kstest::ReadFile(fileName);
                     });
  ASSERT_FALSE(error) << error->Message();
  EXPECT_EQ(bytes, kstest::DemoPacketBytes(40000));
  // The received file is gone once the callback has returned.
  EXPECT_FALSE(fs::exists(fileName));
  std::vector<std::string> froms;
  std::vector<std::string> actions;
  // 40000 bytes are read in 16384-byte parts. The reads start at 1, 16385 and 32769; the third
  // delivers only 7232 bytes, so the next from is 40001, past the end. Four getPart requests and
  // one dropPart make five.
  for (const std::string& task : Sent("STOREDATAONCLIENTINFILEPROCESSOR")) {
    TXmlNode request = LoadFromXML(task, true);
    actions.push_back(request.GetAttribute("action"));
    if (request.GetAttribute("action") == "getPart") {
      froms.push_back(request.GetAttribute("from"));
      EXPECT_EQ(request.GetAttribute("length"), "16384");
    }
  }
  EXPECT_EQ(froms, (std::vector<std::string>{"1", "16385", "32769", "40001"}));
  EXPECT_EQ(actions.back(), "dropPart");
  EXPECT_EQ(actions.size(), 5u);
  // Dropped: the same transfer cannot be read again.
  TXmlNode again = LoadFromXML(Sent("STOREDATAONCLIENTINFILEPROCESSOR").front(), true);
  EXPECT_THROW(TJobResultHandler::ExecJob(again), ENError);
}

TEST_F(ResultsServer, InlinePacketsAndSavedFiles) {
  std::vector<std::string> names, idents;
  auto error = RunEx("<PACKETDEMO action=\"make\" ident=\"a,b\" size=\"1000\"/>",
                     [&](IExecXMLResult& result, std::unique_ptr<Exception>&) {
                       // An empty ident yields no files; asking for "A" must yield exactly one
                       // file holding the packet bytes.
                       names = result.getFiles("", 0, idents);
                       EXPECT_TRUE(names.empty());
                       names = result.getFiles("A", 0, idents);
                       result.saveFile("a");
                       EXPECT_EQ(kstest::ReadFile(result.getFileName("b")), kstest::DemoPacketBytes(1000));
                     });
  ASSERT_FALSE(error) << error->Message();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(kstest::ReadFile(names[0]), kstest::DemoPacketBytes(1000));
  fs::remove(names[0]);
  // After the test removes the returned file, the packet folder must be empty.
  EXPECT_TRUE(kstest::FilesIn(TExecXMLResult::PacketFolder()).empty());
}

TEST_F(ResultsServer, BrokenPacketTransfersFailAndLeaveNoFile) {
  struct TCase {
    const char* Task;
    const char* Error;
  };
  // Each broken transfer must throw out of RunEx with a message starting as given, never reach the
  // callback, and leave the packet folder empty.
  const TCase cases[] = {
      {"<PACKETDEMO action=\"make\" ident=\"p\" size=\"20000\" transfer=\"by_file_transfer_id\" wrong_part_length=\"1\"/>",
       "Передача пакета данных. Размер части (16385) не совпадает с объёмом полученных данных (16384)."},
      {"<PACKETDEMO action=\"make\" ident=\"p\" size=\"10\" transfer_type=\"by_file\"/>",
       "Неизвестный тип передачи данных."},
      {"<PACKETDEMO action=\"make\" ident=\"p\" size=\"10\" transfer=\"by_file_transfer_id\" no_transfer_id=\"1\"/>",
       "Передача пакета данных. Ошибка при получение атрибута \"file_transfer_id\". "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Task);
    bool called = false;
    try {
      RunEx(c.Task, [&](IExecXMLResult&, std::unique_ptr<Exception>&) { called = true; });
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind(c.Error, 0), 0u) << e.Message();
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(kstest::FilesIn(TExecXMLResult::PacketFolder()).empty());
  }
}

TEST_F(ResultsServer, WarningsAndHintsAreShownNumberedAndRemoved) {
  // Three warnings get numbers and the single hint does not. The returned RESULT has no notes
  // elements left.
  const std::string result = ExecXML("<RESULTDEMO action=\"notes\" warnings=\"3\" hints=\"1\"/>");
  EXPECT_EQ(result, "<RESULT kind=\"notes\"/>");
  kstest::ExpectWarningThenHints(FInteraction.Recorder(),
                                 "1. Предупреждение 1\r\n2. Предупреждение 2\r\n3. Предупреждение 3\r\n",
                                 "Подсказка 1\r\n");
}

TEST_F(ResultsServer, ServerRefusesATaskWhoseTrustCodeDoesNotMatch) {
  std::string answer;
  // ProcessJob sends the text as given, without the stamping that ExecXML adds.
  FSession.Server().ProcessJob("<DIAG action=\"echo\" text=\"x\" TRUST_CODE=\"00000000000000000000000000000000\"/>",
                               answer);
  ASSERT_EQ(answer.rfind("error:", 0), 0u) << answer;
  // substr(7) drops the six-character "error:" prefix and the one character after it.
  ENError refused = ENError::CreateFromServerResult(answer.substr(7));
  EXPECT_EQ(refused.Code(), 1003);
  EXPECT_EQ(refused.Msg(), "Нарушена целостность задания");

  // A stamped task that was changed afterwards is refused too.
  TXmlNode task = LoadFromXML("<DIAG action=\"echo\" text=\"x\"/>", true);
  // The stamped task is changed after stamping and must be refused. The unchanged echo through
  // ExecXML must still succeed afterwards.
  TJobResultHandler::AppendTrustedCode(task);
  task.SetAttribute("action", "request_info");
  FSession.Server().ProcessJob(task.Xml(), answer);
  EXPECT_EQ(answer.rfind("error:", 0), 0u) << answer;
  EXPECT_EQ(ExecXML("<DIAG action=\"echo\" text=\"x\"/>"), "<RESULT><![CDATA[x]]></RESULT>");
}

TEST_F(ResultsServer, IgnorableChecksPassOnReRunWithTheUsersConsent) {
  const char* task = "<RESULTDEMO action=\"check\" checks=\"LIMIT:acc1,LIMIT:acc2,DATE:\" name=\"n\"/>";
  // For both answers, exactly two tasks are sent: the first and the rerun. The rerun holds one
  // ignore_exception child per check, three here. Each child carries a param attribute with mrYes,
  // and none does with mrYesToAll.
  for (int answer : {mrYes, mrYesToAll}) {
    SCOPED_TRACE(answer);
    Transport().Tasks.clear();
    QueueNextAnswer(answer);
    EXPECT_EQ(ExecXML(task), "<RESULT passed=\"1\" name=\"n\"/>");
    ASSERT_EQ(Transport().Tasks.size(), 2u);
    TXmlNode rerun = LoadFromXML(Transport().Tasks[1], true);
    int ignores = 0;
    for (TXmlNode child = rerun.FirstChild(); child; child = child.NextSibling()) {
      EXPECT_EQ(child.Name(), "ignore_exception");
      EXPECT_EQ(child.HasAttribute("param"), answer == mrYes);
      ++ignores;
    }
    EXPECT_EQ(ignores, 3);
  }
  // Cancel lets the ignorable server error reach the caller with code 2001 and three ignore params
  // in check order, the second being acc2.
  QueueNextAnswer(mrCancel);
  try {
    ExecXML(task);
    ADD_FAILURE() << "no error";
  } catch (const ENError& e) {
    EXPECT_TRUE(e.Ignorable());
    EXPECT_EQ(e.Code(), 2001);
    ASSERT_EQ(e.IgnoreParams().size(), 3u);
    EXPECT_EQ(e.IgnoreParams()[1].Param, "acc2");
    EXPECT_NE(e.ResponseData().find("<ERROR-LIST>"), std::string::npos);
    EXPECT_FALSE(e.AlterMsg().empty());
  }
}

// The rerun leaves out the echo that had already succeeded. It carries the failed RESULTDEMO, the
// following DIAG and one ignore_exception, so the answer holds only those two results, each marked
// completed.
TEST_F(ResultsServer, ThreePartTaskReRunsFromTheFailedSubTask) {
  QueueNextAnswer(mrYes);
  const std::string result = ExecXML(
      "<TASK><DIAG action=\"echo\" text=\"s1\"/><RESULTDEMO action=\"check\" checks=\"LIMIT:s2\" name=\"s2\"/>"
      "<DIAG action=\"echo\" text=\"s3\"/></TASK>");
  EXPECT_EQ(result,
            "<TASK><RESULT passed=\"1\" name=\"s2\" completed=\"true\"/><RESULT completed=\"true\"><![CDATA[s3]]>"
            "</RESULT></TASK>");
  ASSERT_EQ(Transport().Tasks.size(), 2u);
  TXmlNode rerun = LoadFromXML(Transport().Tasks[1], true);
  std::vector<std::string> children;
  for (TXmlNode child = rerun.FirstChild(); child; child = child.NextSibling()) children.push_back(child.Name());
  EXPECT_EQ(children, (std::vector<std::string>{"RESULTDEMO", "DIAG", "ignore_exception"}));
}

TEST_F(ResultsServer, DetailedServerErrorKeepsItsParts) {
  try {
    // The server's detailed error keeps code, message, alternative message and params as separate
    // parts, and is not ignorable.
    ExecXML("<RESULTDEMO action=\"fail_detailed\" code=\"321\"/>");
    ADD_FAILURE() << "no error";
  } catch (const ENError& e) {
    EXPECT_EQ(e.Code(), 321);
    EXPECT_EQ(e.Msg(), "Ошибка с подробностями");
    EXPECT_EQ(e.AlterMsg(), "Подробное описание ошибки");
    EXPECT_EQ(e.Params(), "Дополнительные сведения");
    EXPECT_FALSE(e.Ignorable());
  }
}

TEST_F(ResultsServer, BackgroundJobResultArrivesThroughTheJobManager) {
  FSession.Server().OpenNoBody();  // a job belongs to a session
  // OpenNoBody must come before the job starts, since a job belongs to a session.
  StartJobManager();
  bool finished = false;
  std::string text;
  const int jobID = RunServerTask(LoadFromXML("<DIAG action=\"sleep\" ms=\"100\" timeout=\"60\"/>", true), nullptr,
                                  false, true, [&](IExecXMLResult& result, std::unique_ptr<Exception>& E) {
                                    finished = true;
                                    EXPECT_FALSE(E);
                                    text = result.getResultText();
                                  });
  EXPECT_GT(jobID, 0);
  QElapsedTimer clock;
  clock.start();
  while (!finished && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  StopJobManager();
  // On a timeout, the failure message lists the recorded exceptions and the sent tasks.
  EXPECT_TRUE(finished) << ::testing::PrintToString(FInteraction.Recorder().Exceptions)
                        << ::testing::PrintToString(Transport().Tasks);
  EXPECT_EQ(text, "<RESULT slept=\"100\"/>");
  // Once the manager has stopped, no job result handler may remain alive.
  EXPECT_EQ(LiveJobResultHandlerCount(), 0u);
}

}  // namespace

namespace {

TEST_F(ResultsServer, LostConnectionIsRetriedOnlyWhenTheUserAgrees) {
  TNServer& server = FSession.Server();
  server.SetInteractive(true);
  server.Open("nobody", "", 0, 45000.0);
  ASSERT_TRUE(server.Active());
  const std::string task = "<DIAG action=\"echo\" text=\"again\"/>";

  Transport().Tasks.clear();
  // The queued failure makes the first send fail. Answering 6 resends the identical task, so two
  // equal tasks are recorded.
  Transport().Failures.push_back(std::make_unique<ENError>("Нет соединения с сервером приложений.", E_ABORT));
  QueueNextAnswer(6);  // Yes: restore
  EXPECT_EQ(ExecXML(task), "<RESULT><![CDATA[again]]></RESULT>");
  ASSERT_EQ(Transport().Tasks.size(), 2u);
  EXPECT_EQ(Transport().Tasks[0], Transport().Tasks[1]);

  Transport().Failures.push_back(std::make_unique<ENError>("Нет соединения с сервером приложений.", E_ABORT));
  // Answering 7 declines the retry. The error must report an invalid connection, and only one more
  // task is recorded, three in all.
  QueueNextAnswer(7);  // No
  try {
    ExecXML(task);
    ADD_FAILURE() << "no error";
  } catch (const ENError& e) {
    EXPECT_TRUE(e.IsServerConnectionInvalid());
  }
  EXPECT_EQ(Transport().Tasks.size(), 3u);
  // Closes the session opened at the start of the test.
  server.Close(true);
}

}  // namespace
