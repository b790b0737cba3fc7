#pragma once
// "HEART_BEAT": keeps the user's session alive while the shell runs. Every
// INTERVAL seconds (parameter, 60 by default) it sends the task
// <HEART_BEAT action="TASK"/> (TASK: parameter, "touch" by default). It has
// no window; a failed request is logged and the next one tries again.
#include <QTimer>

#include "ClientObject.h"

class THeartBeat final : public TClientObject {
public:
  THeartBeat();
  ~THeartBeat() override;

  int64_t BeatCount() const { return FBeats; }
  int64_t FailureCount() const { return FFailures; }

protected:
  void DoInit() override;
  bool DoVisible() override { return false; }
  void DoClose() override;

private:
  void Beat();

  QTimer FTimer;
  std::string FTask;
  int64_t FBeats = 0, FFailures = 0;
};
