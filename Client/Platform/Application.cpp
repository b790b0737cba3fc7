/*
 * Process-wide helpers around the Qt application: the event pump, a title with a default,
 * detection of a usable display, and malloc tuning. One mutex guards the title; the first
 * ApplicationTitle call without an earlier SetApplicationTitle fills it from the executable's base
 * name. Platform checks read the -platform argument when a QCoreApplication exists and
 * QT_QPA_PLATFORM otherwise. ChooseOffscreenWithoutDisplay is meant to run before the application
 * object exists, because the platform is chosen when that object is created.
 */
#include "Application.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "KsFolders.h"

namespace {

std::mutex TitleLock;
std::string Title;
// Tells a title deliberately set to empty apart from one not yet computed.
bool TitleSet = false;

std::string ProgramBaseName() {
  try {
    return std::filesystem::path(ExeFileName()).stem().string();
  } catch (const EOSError&) {
    // If the executable's path cannot be read, the default title is empty.
    return {};
  }
}

// The platform plug-in chosen on the command line ("-platform x") or in QT_QPA_PLATFORM.
std::string ChosenPlatform() {
  if (QCoreApplication::instance()) {
    QStringList args = QCoreApplication::arguments();
    int at = static_cast<int>(args.indexOf(QStringLiteral("-platform")));
    // Only the part before the first colon names the plug-in, e.g. "offscreen:x=1" gives
    // "offscreen"; a -platform with nothing after it falls through to the environment.
    if (at >= 0 && at + 1 < args.size()) return args.at(at + 1).section(':', 0, 0).toStdString();
  }
  const char* env = std::getenv("QT_QPA_PLATFORM");
  return env ? QString::fromUtf8(env).section(':', 0, 0).toStdString() : std::string();
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value;
}

}  // namespace

void ProcessMessages() { QCoreApplication::processEvents(); }

std::string ApplicationTitle() {
  std::lock_guard lock(TitleLock);
  if (!TitleSet) {
    Title = ProgramBaseName();
    TitleSet = true;
  }
  return Title;
}

void SetApplicationTitle(const std::string& title) {
  std::lock_guard lock(TitleLock);
  Title = title;
  TitleSet = true;
}

bool HasRealDisplay() {
  std::string platform = ChosenPlatform();
  // These plug-ins draw nowhere, so they mean no real display whatever DISPLAY says.
  if (platform == "offscreen" || platform == "minimal" || platform == "minimalegl") return false;
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

void ChooseOffscreenWithoutDisplay() {
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void PauseProcessingMessages(int milliseconds) {
  if (milliseconds <= 0) return;
  // Without an application object there is no event loop to run, so the thread just sleeps.
  if (!QCoreApplication::instance()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  QEventLoop loop;
  // A nested loop runs until the precise single-shot timer quits it, so events keep being handled
  // during the wait.
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void KeepFreedMemoryForReuse() {
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
}
