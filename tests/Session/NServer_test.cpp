// TNServer's states, the order of its requests and clean-ups, its settings,
// and the retry decision, over a transport that records what it is asked.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "KsMessageBoxFlags.h"
#include "NError.h"
#include "NSysUtils.h"
#include "SessionFixture.h"
#include "SessionRequests.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace sessiontest {
namespace {

using Calls = std::vector<std::string>;

// Each test gets a fresh recording transport, and the shared NServer is initialized over it, so
// Calls and Tasks show exactly what NServer sent.
class NServerTest : public KernelTest {
protected:
  NServerTest() : transport(std::make_shared<TRecordingTransport>()) { NServer->Init(transport); }

  // Queues the two answers a plain login consumes, the count check and then a login carrying
  // SESSION_ID. It then opens with budget 7 and clears the records, so later checks see only the
  // calls that follow.
  void OpenAs(const std::string& AUser, const std::string& ASessionID = "4294967297") {
    transport->Answers = {"<SESSIONPROVIDER/>", "<SESSIONPROVIDER SESSION_ID=\"" + ASessionID + "\"/>"};
    NServer->Open(AUser, "secret", 7, EncodeDate(2024, 5, 1));
    transport->Calls.clear();
    transport->Tasks.clear();
  }

  std::shared_ptr<TRecordingTransport> transport;
};

TEST_F(NServerTest, OpenSendsCountCheckThenLoginAndKeepsTheSession) {
  transport->Answers = {"<SESSIONPROVIDER/>", "<SESSIONPROVIDER SESSION_ID=\"4294967297\"/>"};
  // 3000000000 does not fit an int32, so reading the budget ID back checks that it is kept whole.
  NServer->Open("ivanov", "secret", 3000000000LL, EncodeDate(2024, 5, 1));
  // The count check goes out before the login, and the session ID reaches the transport only after
  // the login answer.
  EXPECT_EQ(transport->Calls, (Calls{"Connect", "ProcessJob", "ProcessJob", "SetSessionID"}));
  EXPECT_EQ(TaskAttr(transport->Tasks[0], "action"), "check_sessions_count");
  // The password goes out in its HashPassword form, not as typed.
  EXPECT_EQ(TaskAttr(transport->Tasks[1], "PASSWORD"), HashPassword("secret"));
  EXPECT_TRUE(NServer->Active());
  EXPECT_EQ(NServer->SessionID(), 4294967297LL);
  EXPECT_EQ(NServer->UserName(), "ivanov");
  EXPECT_EQ(NServer->Budget_ID(), 3000000000LL);
  // Over this transport the connection mode reads "TEST".
  EXPECT_EQ(NServer->ConnectionMode(), "TEST");
}

// A second Open on an active object throws before sending anything and leaves the first user in
// place.
TEST_F(NServerTest, OpenWhileActiveRaisesAndKeepsTheSession) {
  OpenAs("ivanov");
  try {
    NServer->Open("petrov", "", 0, 0);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Server connection already active");
  }
  EXPECT_TRUE(transport->Calls.empty());
  EXPECT_EQ(NServer->UserName(), "ivanov");
}

// Close sends the logout job with the session ID between BeforeClose and Disconnect. A second
// Close on the now inactive object adds no calls.
TEST_F(NServerTest, CloseLogsOutThenDisconnectsAndOnlyOnce) {
  OpenAs("ivanov");
  transport->Answers = {"<SESSIONPROVIDER/>"};
  NServer->Close(true);
  EXPECT_EQ(transport->Calls, (Calls{"BeforeClose", "ProcessJob", "Disconnect"}));
  EXPECT_EQ(TaskAttr(transport->Tasks[0], "SESSION_ID"), "4294967297");
  EXPECT_FALSE(NServer->Active());
  NServer->Close(true);
  EXPECT_EQ(transport->Calls.size(), 3u);
}

// A logout error still disconnects and deactivates, and it is written to the log. Close(true) then
// rethrows it, while Close(false) swallows it.
TEST_F(NServerTest, FailedLogoutClosesAnywayAndRaisesOnlyWhenAsked) {
  OpenAs("ivanov");
  transport->Answers = {"error: <ERROR code=\"5\"><MESSAGE><![CDATA[нет]]></MESSAGE></ERROR>"};
  EXPECT_THROW(NServer->Close(true), ENError);
  EXPECT_FALSE(NServer->Active());
  EXPECT_EQ(transport->Calls.back(), "Disconnect");
  EXPECT_NE(kstest::ReadFile(LogFileName()).find("NServer logout error: "), std::string::npos);
  OpenAs("ivanov");
  transport->Answers = {"error: <ERROR code=\"5\"><MESSAGE><![CDATA[нет]]></MESSAGE></ERROR>"};
  EXPECT_NO_THROW(NServer->Close(false));
  EXPECT_FALSE(NServer->Active());
}

TEST_F(NServerTest, LoginAnswersWithoutUsableSessionIdFailTheLogin) {
  // A missing SESSION_ID, a non-numeric one and unparseable markup each fail Open and disconnect.
  // The object stays initialized for another try.
  for (const char* answer : {"<SESSIONPROVIDER/>", "<SESSIONPROVIDER SESSION_ID=\"x1\"/>", "<a"}) {
    transport->Calls.clear();
    transport->Answers = {"<SESSIONPROVIDER/>", answer};
    EXPECT_THROW(NServer->Open("ivanov", "", 0, 0), Exception) << answer;
    EXPECT_EQ(transport->Calls.back(), "Disconnect") << answer;
    EXPECT_FALSE(NServer->Active());
    EXPECT_TRUE(NServer->Initialized());
  }
}

// When the server reports a session that may not be replaced, Open stops after the count check
// with a message naming the login. No login job is sent.
TEST_F(NServerTest, ExistingSessionThatMayNotBeReplacedEndsTheLogin) {
  transport->Answers = {"<SESSIONPROVIDER session_already_exists=\"1\" can_overwrite_session=\"0\"/>"};
  try {
    NServer->Open("ivanov", "", 0, 0);
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Для пользователя с логином 'ivanov' уже существует открытая сессия. Вход в систему "
                       "невозможен.");
  }
  EXPECT_EQ(transport->Calls, (Calls{"Connect", "ProcessJob", "Disconnect"}));
}

TEST_F(NServerTest, ReplaceQuestionDeclinedEndsTheLoginSilently) {
  // can_overwrite_session missing: the user is asked.
  transport->Answers = {"<SESSIONPROVIDER session_already_exists=\"1\"/>"};
  // With can_overwrite_session missing, No ends Open with EAbort after disconnecting. The second
  // round answers Yes and the login goes through.
  QueueNextAnswer(IDNO);
  EXPECT_THROW(NServer->Open("ivanov", "", 0, 0), EAbort);
  EXPECT_EQ(transport->Calls.back(), "Disconnect");
  transport->Answers = {"<SESSIONPROVIDER session_already_exists=\"1\" can_overwrite_session=\"1\"/>",
                        "<SESSIONPROVIDER SESSION_ID=\"12\"/>"};
  QueueNextAnswer(IDYES);
  NServer->Open("ivanov", "", 0, 0);
  EXPECT_TRUE(NServer->Active());
}

// Records every message box and answers it with No.
class TRecordedQuestions : public IUserInteraction {
public:
  // Every box is recorded with its text and flags and answered No. The other dialogs return fixed
  // results.
  int MessageBox(const std::string& text, const std::string&, int flags) override {
    Boxes.emplace_back(text, flags);
    return IDNO;
  }
  int MessageDialog(TMsgDlgType, const std::string&, const std::string&, TMsgDlgButtons) override { return mrOk; }
  int ErrorDialog(const ENError&, bool) override { return mrCancel; }
  void ShowException(const Exception&) override {}

  std::vector<std::pair<std::string, int>> Boxes;
};

TEST_F(NServerTest, QuestionsAskWithTheirOwnTextsAndFlags) {
  auto recorder = std::make_unique<TRecordedQuestions>();
  // The reference is taken before ownership moves into SetUserInteraction, so the recorded boxes
  // can still be read afterwards.
  const TRecordedQuestions& asked = *recorder;
  SetUserInteraction(std::move(recorder));
  transport->Answers = {"<SESSIONPROVIDER session_already_exists=\"1\"/>"};
  EXPECT_THROW(NServer->Open("ivanov", "", 0, 0), EAbort);
  OpenAs("ivanov");
  NServer->SetInteractive(true);
  // Once interactive, an E_ABORT error asks the reconnect question, and the recorder's No makes
  // the retry false.
  EXPECT_FALSE(CanRetryAfterError(ENError("reset", E_ABORT)));
  // Open asks one question and CanRetryAfterError asks the other, each with its own flags.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Для пользователя с логином 'ivanov' уже существует открытая сессия, которая будет закрыта в случае "
       "создания новой. Продолжить с закрытием старой сессии?",
       MB_YESNO | MB_ICONQUESTION},
      {"Нет соединения с сервером приложений.\r\rПопробовать восстановить?", 0x2014}};
  EXPECT_EQ(asked.Boxes, expected);
  // Resets the interaction, so the recorder is not used after this test.
  SetUserInteraction(nullptr);
}

// The certificate is verified first, then the session count is checked by the issuer serial. The
// refusal message names the certificate serial. On success the user name comes from the login
// answer, not from the typed one.
TEST_F(NServerTest, CertificateLoginNamesTheSerialNumberAndTakesTheServersUserName) {
  transport->Answers = {"<PUBLIC/>", "<SESSIONPROVIDER session_already_exists=\"1\" can_overwrite_session=\"0\"/>"};
  try {
    NServer->OpenCert("", "k", "s", "7A11", "5EED", "MIIB", 0, 0);
    FAIL() << "no exception";
  } catch (const ENError& E) {
    EXPECT_NE(E.Msg().find("'7A11'"), std::string::npos) << E.Msg();
  }
  EXPECT_EQ(TaskAttr(transport->Tasks[0], "action"), "verify_cert");
  EXPECT_EQ(TaskAttr(transport->Tasks[1], "CertSN"), "5EED");
  transport->Answers = {"<PUBLIC/>", "<SESSIONPROVIDER/>", "<SESSIONPROVIDER SESSION_ID=\"5\" USER_NAME=\"demo\"/>"};
  NServer->OpenCert("typed", "k", "s", "7A11", "5EED", "MIIB", 0, 0);
  EXPECT_EQ(NServer->UserName(), "demo");
}

// Opened as "NoBody", OpenNoBody sends nothing. From a named session it logs out, checks the count
// and logs in as "nobody" with budget 0.
TEST_F(NServerTest, OpenNoBodyKeepsAnAnonymousSessionAndReplacesAnyOther) {
  OpenAs("NoBody");
  NServer->OpenNoBody();
  EXPECT_TRUE(transport->Calls.empty());
  NServer->Close(false);
  OpenAs("ivanov");
  transport->Answers = {"<SESSIONPROVIDER/>", "<SESSIONPROVIDER/>", "<SESSIONPROVIDER SESSION_ID=\"9\"/>"};
  NServer->OpenNoBody();
  EXPECT_EQ(TaskAttr(transport->Tasks[0], "action"), "logout");
  EXPECT_EQ(TaskAttr(transport->Tasks[2], "LOGIN"), "nobody");
  EXPECT_EQ(TaskAttr(transport->Tasks[2], "BUDGET_ID"), "0");
  EXPECT_EQ(NServer->UserName(), "nobody");
}

// ExecXML checks the task before sending. Unparseable text raises an assertion error quoting that
// text, and a task carrying timeout is refused as an asynchronous launch.
TEST_F(NServerTest, ExecXMLRejectsBadAndAsynchronousTasksBeforeSending) {
  try {
    ExecXML("<broken");
    FAIL() << "no exception";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.Message().rfind("Системная ошибка. Неверное XML задание: <broken", 0), 0u);
  }
  try {
    ExecXML("<DIAG action=\"echo\" timeout=\"10\"/>");
    FAIL() << "no exception";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.Message().rfind("Данный метод не поддерживает асинхронный запуск", 0), 0u);
  }
  EXPECT_TRUE(transport->Calls.empty());
}

// The task object sends an element named by its second argument with the given action. An unknown
// kind raises EArgumentError before any object is made.
TEST_F(NServerTest, ServerTaskObjectSendsItsElementAndAction) {
  INServerTaskPtr task;
  GetNServerTaskIntf(NServerTaskSync, "CLIENTUPDATE", "get_resource_description", task);
  transport->Answers = {"<CLIENTUPDATE version=\"2\"/>"};
  EXPECT_EQ(ParseServerResult(task->Execute()), "<CLIENTUPDATE version=\"2\"/>");
  EXPECT_EQ(TaskAttr(transport->Tasks[0], "action"), "get_resource_description");
  EXPECT_THROW(GetNServerTaskIntf(2, "X", "y", task), EArgumentError);
}

class RetryTest : public NServerTest {
protected:
  // Opened and interactive, so only the error and the queued answer decide the retry.
  RetryTest() {
    OpenAs("ivanov");
    NServer->SetInteractive(true);
  }
  // An E_ABORT error like the one a lost connection raises (see the server tests).
  const ENError lost{"Нет соединения с сервером приложений.\r\rreset", E_ABORT};
};

// Yes to the question gives a retry and No refuses. The interactive lock count is back to zero
// afterwards.
TEST_F(RetryTest, ConnectionLossAsksAndFollowsTheAnswer) {
  QueueNextAnswer(IDYES);
  EXPECT_TRUE(CanRetryAfterError(lost));
  QueueNextAnswer(IDNO);
  EXPECT_FALSE(CanRetryAfterError(lost));
  EXPECT_EQ(NServer->InteractiveLockCount(), 0);
}

TEST_F(RetryTest, NoQuestionWhileLockedOrNotInteractiveOrForOtherErrors) {
  QueueNextAnswer(IDYES);
  // The question is skipped while DisableInteractive holds a lock and when not interactive. It is
  // also skipped for a plain Exception with the same text, and for an ENError with another code.
  NServer->DisableInteractive();
  EXPECT_FALSE(CanRetryAfterError(lost));
  NServer->EnableInteractive();
  NServer->SetInteractive(false);
  EXPECT_FALSE(CanRetryAfterError(lost));
  NServer->SetInteractive(true);
  EXPECT_FALSE(CanRetryAfterError(Exception("Нет соединения")));
  EXPECT_FALSE(CanRetryAfterError(ENError("other", 5)));
  // The queued answer was never taken.
  EXPECT_EQ(ShowMessage("?", MB_YESNO), IDYES);
}

class CountingLoginForm : public ILoginForm {
public:
  explicit CountingLoginForm(bool AResult) : Result(AResult) {}
  // Counts each call and returns the answer set for it.
  bool Logon() override {
    ++Calls;
    return Result;
  }
  bool Result;
  int Calls = 0;
};

TEST_F(RetryTest, ClosedSessionGoesToTheLoginHook) {
  // Code 8 goes to a registered login hook. True means retry and false throws EAbort. Without a
  // hook there is no retry and no hook call, hence two calls in all.
  const ENError closed{"Сессия закрыта", 8};
  EXPECT_FALSE(CanRetryAfterError(closed));
  auto hook = std::make_shared<CountingLoginForm>(true);
  RegisterLoginForm(hook);
  EXPECT_TRUE(CanRetryAfterError(closed));
  hook->Result = false;
  EXPECT_THROW(CanRetryAfterError(closed), EAbort);  // declined: the program ends
  UnregisterLoginForm();
  EXPECT_FALSE(CanRetryAfterError(closed));
  EXPECT_EQ(hook->Calls, 2);
  EXPECT_EQ(NServer->InteractiveLockCount(), 0);
}

// Declining to log in again ends the program in every state: a running event
// loop ends with status 0, without one the work unwinds silently.
TEST_F(RetryTest, DecliningToLogInAgainEndsTheProgramWithOrWithoutAnEventLoop) {
  const ENError closed{"Сессия закрыта", 8};
  auto hook = std::make_shared<CountingLoginForm>(false);
  RegisterLoginForm(hook);
  // With no event loop running, a declined login unwinds as EAbort.
  try {
    CanRetryAfterError(closed);
    ADD_FAILURE() << "no loop runs: the exit request would be lost";
  } catch (const EAbort& E) {
    EXPECT_STREQ(E.ClassName(), "EAbort");
  }
  // With a loop running, the declined login tells it to exit with 0, and CanRetryAfterError
  // returns false instead of throwing. The 5-second timer exits with 7 only if nothing ended the
  // loop first.
  QEventLoop loop;
  bool retry = true;
  QTimer::singleShot(0, [&] { retry = CanRetryAfterError(closed); });
  QTimer::singleShot(5000, [&] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 0) << "the running loop was not told to end";
  EXPECT_FALSE(retry);
  EXPECT_EQ(hook->Calls, 2);
  UnregisterLoginForm();
}

TEST_F(KernelTest, GetErrorMsgPrefersTheUserText) {
  // For an ENError the first (user) text is returned, and for other exceptions the message.
  EXPECT_EQ(GetErrorMsg(ENError("Текст", "подробности")), "Текст");
  EXPECT_EQ(GetErrorMsg(EConvertError("bad")), "bad");
}

// The mode comes from SERVER/ServerMode. ClientCompression and Interactive are on when empty or
// "true" in any letter case, and off for anything else, such as "yes". ServerCompression stays on.
TEST_F(KernelTest, InitReadsTheTransportAndTheFlags) {
  TMemIniFile settings = HttpSettings("http://127.0.0.1:1/kelda");
  EXPECT_EQ(TNServer::GetServerMode(&settings), "HTTP");
  struct {
    const char* text;
    bool on;
  } cases[] = {{"", true}, {"TrUe", true}, {"false", false}, {"yes", false}};
  for (const auto& c : cases) {
    settings.WriteString("SERVER", "ClientCompression", c.text);
    settings.WriteString("SERVER", "Interactive", c.text);
    TNServer server;
    server.Init(&settings);
    EXPECT_EQ(server.ClientCompression(), c.on) << c.text;
    EXPECT_EQ(server.Interactive(), c.on) << c.text;
    EXPECT_TRUE(server.ServerCompression());
    EXPECT_EQ(server.ConnectionMode(), "HTTP");
  }
}

TEST_F(KernelTest, CorbaOrEmptyModeChoosesTheCorbaTransport) {
  // "CORBA" and an empty mode both pick CORBA. Without a CORBA/Server entry, Init throws with the
  // settings file's name, which is empty here, and the object stays uninitialized. With the entry,
  // Init succeeds.
  for (const char* mode : {"CORBA", ""}) {
    TMemIniFile settings;
    settings.WriteString("SERVER", "ServerMode", mode);
    TNServer server;
    // No locations at all: the transport cannot be built, naming the settings object's file.
    try {
      server.Init(&settings);
      ADD_FAILURE() << "no exception for mode \"" << mode << "\"";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "В ini-файле '' не найдены параметры соединения к серверу") << mode;
    }
    EXPECT_FALSE(server.Initialized());
    settings.WriteString("CORBA", "Server", "127.0.0.1:1");
    server.Init(&settings);
    EXPECT_EQ(server.ConnectionMode(), "CORBA") << mode;
  }
  // An object never initialized fails CheckInit and reports no mode.
  TNServer fresh;
  EXPECT_THROW(fresh.CheckInit(), Exception);
  EXPECT_EQ(fresh.ConnectionMode(), "");
}

}  // namespace
}  // namespace sessiontest
