#include "TessalModules.h"

#include <cstddef>

#include "ClientIniParams.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "NErrorHandler.h"
#include "NServer.h"
#include "UserInteraction.h"
#include "Utils.h"
#include "ScopeGuard.h"

namespace {

struct TModule {
  void (*Start)();
  void (*Stop)();
};

void NoStart() {}

// Windows cannot be shown once the Qt application has gone: the program's
// implementation is dropped last and the terminal one answers from then on.
void DropInstalledInteraction() { SetUserInteraction(nullptr); }

// In start order; they end in reverse. A new module is one line here.
constexpr TModule SModules[] = {
    {NoStart, DropInstalledInteraction},
    {StartUtils, StopUtils},
    {StartNErrorHandler, StopNErrorHandler},
    {NoStart, ResetClientIniParams},
    // Live job result handlers outlast the session's logout and the followed jobs.
    {StartJobResultHandler, StopJobResultHandler},
    {StartNServer, StopNServer},
    // Followed jobs go before the session they poll.
    {StartJobManager, StopJobManager},
};
constexpr size_t SModuleCount = sizeof(SModules) / sizeof(SModules[0]);

size_t StartedModules = 0;

}  // namespace

void StartTessalModules() {
  TScopeFail stopStarted([] { StopTessalModules(); });
  for (; StartedModules < SModuleCount; ++StartedModules) SModules[StartedModules].Start();
}

void StopTessalModules() noexcept {
  while (StartedModules > 0) {
    --StartedModules;
    try {
      SModules[StartedModules].Stop();
    } catch (const Exception& e) {
      LogRecord(e);
    } catch (...) {
      LogRecord("Module end failed", false);
    }
  }
}
