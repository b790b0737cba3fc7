/*
 * Runs the shell's last steps at most once: the global flag is set before anything else. Every
 * exception is caught, so the noexcept functions never throw; an EAbort passes silently and other
 * errors are logged and shown.
 */
#include "FinalizeClient.h"

#include "CacheManager.h"
#include "Kelda2DataModules.h"
#include "KsMessageBoxFlags.h"
#include "LocalKernelRef.h"
#include "NServer.h"
#include "ScopeGuard.h"
#include "ShellDataModules.h"
#include "Utils.h"

namespace {

bool GFinalized = false;

void ReleaseKernel() {
  if (TUniAnalyticalReportsDM* reports = AnalyticalReportsDM()) reports->Finalize();
  ReleaseLocalKernel();
}

void RunFinalSteps() {
  {
    // The kernel is released even when the cache manager's Finalize throws, and NServer->Done is
    // then skipped.
    TScopeExit releaseKernel([] { ReleaseKernel(); });
    CacheManager().Finalize();
  }
  NServer->Done();
}

// The application's standard exception box: the message alone.
void ShowFinalizeError(const Exception& E) noexcept {
  try {
    LogRecord(E);
    ShowMessage(E.Message(), MB_ICONERROR);
  } catch (...) {
  }
}

}  // namespace

void FinalizeClient() noexcept {
  if (GFinalized) return;
  GFinalized = true;
  try {
    RunFinalSteps();
  } catch (const EAbort&) {
  } catch (const Exception& E) {
    ShowFinalizeError(E);
  } catch (...) {
  }
}

bool ClientFinalized() noexcept { return GFinalized; }
