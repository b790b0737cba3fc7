#pragma once
// Fixtures of the job manager and progress window tests: a session on the
// recording transport with scripted jobs, installed as NServer together with
// a recording user interaction and a GlobalJobManager on a driven clock.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DrivenClock.h"
#include "JobManager.h"
#include "NServer.h"
#include "RecordingInteraction.h"
#include "RecordingTransport.h"

namespace kstest {

// NServer over a fake transport, a recording interaction and a fresh
// GlobalJobManager on a driven clock, all put back afterwards.
class TJobsEnvironment {
public:
  TJobsEnvironment();
  ~TJobsEnvironment();

  DrivenClock Clock;
  std::shared_ptr<TRecordingTransport> Transport = std::make_shared<TRecordingTransport>();
  TInteractionScope Interaction;
  TNServer Server;
  TJobManager& Manager() { return *GlobalJobManager; }

private:
  TNServerScope FScope{&Server};
  TJobManager* FSavedManager;
};

// What a job's finish callback received.
struct TFinishRecord {
  std::string Result;
  std::string ErrorMsg;  // Msg of an ENError
  int32_t ErrorCode = 0;
  bool Called = false;
};
// A plain finish callback that records what it got and leaves the error set.
TJobFinishedEvent Recording(TFinishRecord& ARecord);
// The same, taking the error over (nothing is raised afterwards).
TJobFinishedEvent Absorbing(TFinishRecord& ARecord);

}  // namespace kstest
