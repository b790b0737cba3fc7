/*
 * Builds finish callbacks that record what a job delivered, and an environment that puts a fresh
 * job manager on a driven clock into GlobalJobManager. Absorbing runs Recording and then clears
 * the error, so nothing is raised afterwards.
 */
#include "JobsFixture.h"

#include <algorithm>

#include "JobResultHandler.h"
#include "NError.h"

namespace kstest {

TJobFinishedEvent Recording(TFinishRecord& ARecord) {
  return [&ARecord](const std::string& Result, std::unique_ptr<Exception>& ex) {
    ARecord.Called = true;
    ARecord.Result = Result;
    // Any other exception type leaves ErrorMsg and ErrorCode untouched.
    if (auto* error = dynamic_cast<ENError*>(ex.get())) {
      ARecord.ErrorMsg = error->Msg();
      ARecord.ErrorCode = error->Code();
    }
  };
}

TJobFinishedEvent Absorbing(TFinishRecord& ARecord) {
  return [&ARecord, inner = Recording(ARecord)](const std::string& Result, std::unique_ptr<Exception>& ex) {
    inner(Result, ex);
    ex.reset();
  };
}

TJobsEnvironment::TJobsEnvironment() : FSavedManager(GlobalJobManager) {
  // Serves the session requests too: a login gets session 77.
  Transport->DefaultAnswer = "<RESULT SESSION_ID=\"77\"/>";
  Server.Init(Transport);
  StartJobResultHandler();
  GlobalJobManager = new TJobManager(Clock.Reader());
}

TJobsEnvironment::~TJobsEnvironment() {
  // Undone in the reverse order of the constructor. The saved manager is restored only after the
  // test's own manager is deleted.
  delete GlobalJobManager;
  GlobalJobManager = FSavedManager;
  StopJobResultHandler();
  Server.Done();
}

}  // namespace kstest
