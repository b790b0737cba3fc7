// Jobs belong to whoever started them: another caller reads, fetches and
// cancels them as unknown ones; a user's new session reaches them; job slots
// are shared so that the anonymous user or one session cannot take them all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RefServer.h"
#include "ServerClient.h"

namespace servertest {
namespace {

const std::string LONG_JOB = "<JOB action=\"run\" steps=\"1\" step_ms=\"30000\"/>";
const std::string SHORT_JOB = "<JOB action=\"run\" steps=\"1\" step_ms=\"300\" text=\"готово\"/>";

struct TJobView {
  TAnswer Status, Fetch, Cancel;
};

// What ASession learns of job AId through the three job calls (the cancel only when ACancel).
TJobView View(TServerClient& AClient, int64_t ASession, int32_t AId, bool ACancel) {
  const std::map<std::string, std::string> id = {{"job_id", std::to_string(AId)}};
  TJobView view;
  view.Status = AClient.Call("job_get_status", ASession, id);
  view.Fetch = AClient.Call("job_fetch", ASession, id);
  if (ACancel) view.Cancel = AClient.Call("job_cancel", ASession, id);
  return view;
}

// AView reads exactly as the unknown job AUnknown does (its number replaced).
void ExpectUnknown(const TJobView& AView, const TJobView& AUnknown, int32_t AId, int32_t AUnknownId) {
  auto same = [&](std::string AText) {
    size_t at = AText.find(std::to_string(AUnknownId));
    if (at != std::string::npos) AText.replace(at, std::to_string(AUnknownId).size(), std::to_string(AId));
    return AText;
  };
  EXPECT_EQ(AView.Status.Status, AUnknown.Status.Status);
  EXPECT_EQ(AView.Status.Body, same(AUnknown.Status.Body));
  EXPECT_EQ(AView.Fetch.Body, same(AUnknown.Fetch.Body));
  EXPECT_EQ(AView.Cancel.Body, AUnknown.Cancel.Body);
}

TEST(JobOwnership, OtherCallersSeeAnotherUsersJobAsAnUnknownOne) {
  kstest::RefServer server;
  TServerClient client(server.Port());
  const int64_t root = client.Login("root", "wqmz");
  const int32_t job = client.StartJob(root, SHORT_JOB);
  ASSERT_GT(job, 0);
  const int32_t unknown = job + 1000;
  const TJobView unknownView = View(client, root, unknown, true);
  ASSERT_EQ(unknownView.Status.Status, 404);

  const int64_t demo = client.Login("demo", "demo");
  const int64_t nobody = client.Login("nobody", "");
  for (int64_t other : {demo, nobody, int64_t{0}, int64_t{12345}})
    ExpectUnknown(View(client, other, job, true), unknownView, job, unknown);

  // None of that touched the job: its owner, in a new session, still gets its result.
  client.Call("job_process", root,
              {{"task", "<SESSIONPROVIDER action=\"logout\" SESSION_ID=\"" + std::to_string(root) + "\"/>"}});
  const int64_t again = client.Login("ROOT", "wqmz");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  TJobView own = View(client, again, job, false);
  EXPECT_EQ(own.Status.Status, 200);
  EXPECT_NE(own.Fetch.Body.find("готово"), std::string::npos) << own.Fetch.Body;
}

TEST(JobOwnership, AnAnonymousJobBelongsToItsSessionOnly) {
  kstest::RefServer server;
  TServerClient client(server.Port());
  const int64_t first = client.Login("nobody", "");
  const int64_t second = client.Login("nobody", "");
  const int32_t job = client.StartJob(first, LONG_JOB);
  ASSERT_GT(job, 0);
  EXPECT_EQ(View(client, second, job, true).Cancel.Body, "<job ok=\"0\"/>");
  EXPECT_EQ(View(client, second, job, false).Status.Status, 404);
  TJobView own = View(client, first, job, true);
  EXPECT_EQ(own.Status.Status, 200);
  EXPECT_EQ(own.Cancel.Body, "<job ok=\"1\"/>");
}

TEST(JobOwnership, AJobNeedsASessionToBelongTo) {
  kstest::RefServer server;
  TServerClient client(server.Port());
  std::string refusal;
  // No session, and a session id the server does not know (closed, or never opened).
  for (int64_t sessionless : {int64_t{0}, int64_t{987654}}) {
    EXPECT_EQ(client.StartJob(sessionless, LONG_JOB, &refusal), -1);
    EXPECT_NE(refusal.find("Сессия закрыта"), std::string::npos) << refusal;
  }
}

TEST(JobSlots, AnonymousCallersCannotTakeEverySlot) {
  kstest::RefServer server;  // 16 jobs at once, 4 of them anonymous
  TServerClient client(server.Port());
  int started = 0;
  std::string refusal;
  for (int i = 0; i < 16; ++i) started += client.StartJob(client.Login("nobody", ""), LONG_JOB, &refusal) > 0;
  EXPECT_EQ(started, 4);
  EXPECT_NE(refusal.find("Сервер занят: слишком много заданий анонимных пользователей (не более 4)"),
            std::string::npos)
      << refusal;
  const int64_t root = client.Login("root", "wqmz");
  EXPECT_GT(client.StartJob(root, LONG_JOB), 0);
  EXPECT_GT(client.StartJob(client.Login("demo", "demo"), LONG_JOB), 0);
}

TEST(JobSlots, OneSessionGetsItsShareAndTheServerItsTotal) {
  kstest::RefServer server({"--max-jobs", "6", "--jobs-per-session", "3"});
  TServerClient client(server.Port());
  const int64_t root = client.Login("root", "wqmz");
  std::string refusal;
  for (int i = 0; i < 3; ++i) EXPECT_GT(client.StartJob(root, LONG_JOB), 0);
  EXPECT_EQ(client.StartJob(root, LONG_JOB, &refusal), -1);
  EXPECT_NE(refusal.find("Слишком много выполняемых заданий одного сеанса (не более 3)"), std::string::npos)
      << refusal;
  const int64_t demo = client.Login("demo", "demo");
  const int64_t operatorSession = client.Login("buhgalter", "Счёт-2024");
  for (int i = 0; i < 3; ++i) EXPECT_GT(client.StartJob(demo, LONG_JOB), 0);
  EXPECT_EQ(client.StartJob(operatorSession, LONG_JOB, &refusal), -1);
  EXPECT_NE(refusal.find("Сервер занят: слишком много выполняемых заданий"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace servertest
