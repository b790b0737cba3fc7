/*
 * A periodic keep-alive task without a window. DoInit validates INTERVAL and TASK and starts the
 * timer. Each timeout runs Beat, which sends the task to the server and counts successes and
 * failures. DoClose stops the timer, and BeatCount is exposed as a property.
 */
#include "HeartBeat.h"

#include <cmath>

#include "KeldaModules.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "StrUtil.h"
#include "Utils.h"

namespace {

constexpr double kDefaultIntervalSeconds = 60;

double IntervalSeconds(const std::string& AParams) {
  const std::string text = StrUtil::ParamValue(AParams, "INTERVAL");
  if (text.empty()) return kDefaultIntervalSeconds;
  double seconds = 0;
  // Accepts finite values above 0 up to one day: "0.5" gives 500 ms, while "abc", "0" or "-1"
  // throw.
  if (!TryStrToFloat(text, seconds) || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
    throw ENError("HEART_BEAT: неверный интервал " + text, -1);
  return seconds;
}

}  // namespace

THeartBeat::THeartBeat() : TClientObject("KeldaModules.HeartBeat") {
  FMembers.Add(DISPID_BeatCount, "BeatCount", TInvokeKind::ikPropertyGet,
               [this](std::vector<TVariant>&) { return TVariant(FBeats); });
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Beat(); });
}

THeartBeat::~THeartBeat() = default;

void THeartBeat::DoInit() {
  const double seconds = IntervalSeconds(FCore.Params());
  FTask = StrUtil::ParamValue(FCore.Params(), "TASK");
  if (FTask.empty()) FTask = "touch";
  // Only ASCII letters and underscores pass, since the task is pasted unescaped into the XML
  // attribute.
  if (FTask.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_") != std::string::npos)
    throw ENError("HEART_BEAT: неверное действие " + FTask, -1);
  // The one-day cap keeps the milliseconds within int: 86400 s gives 86400000.
  FTimer.start(static_cast<int>(std::lround(seconds * 1000)));
}

void THeartBeat::DoClose() { FTimer.stop(); }

void THeartBeat::Beat() {
  // Runs from the event loop: nothing may leave this function.
  try {
    ExecXML("<HEART_BEAT action=\"" + FTask + "\"/>");
    // Counted only when ExecXML returns without throwing.
    ++FBeats;
  } catch (const Exception& e) {
    ++FFailures;
    LogRecord("HEART_BEAT failed: " + e.Message());
  } catch (...) {
    // Other exceptions are counted but not logged.
    ++FFailures;
  }
}
