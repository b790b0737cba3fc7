// JOB run: a background job that reports its progress over time, for the
// client's job manager and progress window. Send it with a timeout attribute
// so that job_process starts it in the background (or with background="1",
// for a task the server runs in the background without being asked).
//   steps=N (1..1000)       overall steps, each named "<name>: этап i из N"
//   substeps=M (0..1000)    sub-steps of every step, named "Шаг j из M"
//   step_ms=T (0..600000)   time one overall step takes
//   name=S                  the overall task name ("Расчёт" when missing)
//   fail_at=K               step K (0-based) ends the job with the server error code/message
//   code=C message=M        the error of fail_at (1500, "Ошибка при выполнении задания")
//   lose_at=K               at step K the server forgets the job (its status reads fail)
//   text=S                  the result text (CDATA of RESULT)
// A cancelled job stops within about 10 ms.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "TaskRegistry.h"

namespace {

constexpr int MAX_STEPS = 1000;
constexpr int MAX_STEP_MS = 600000;
constexpr int SLICE_MS = 10;

struct TJobPlan {
  int Steps = 1;
  int SubSteps = 0;
  int StepMs = 0;
  std::string Name;
  int FailAt = -1;
  int LoseAt = -1;
};

int BoundedAttr(const pugi::xml_node& ATask, const char* AName, int ADefault, int AMin, int AMax) {
  int value = ATask.attribute(AName).as_int(ADefault);
  if (value < AMin || value > AMax)
    throw TTaskError(ERR_BAD_TASK, "JOB run: " + std::string(AName) + " must be " + std::to_string(AMin) + ".." +
                                       std::to_string(AMax));
  return value;
}

TJobPlan ReadPlan(const pugi::xml_node& ATask) {
  TJobPlan plan;
  plan.Steps = BoundedAttr(ATask, "steps", 1, 1, MAX_STEPS);
  plan.SubSteps = BoundedAttr(ATask, "substeps", 0, 0, MAX_STEPS);
  plan.StepMs = BoundedAttr(ATask, "step_ms", 0, 0, MAX_STEP_MS);
  plan.Name = ATask.attribute("name").as_string("Расчёт");
  plan.FailAt = ATask.attribute("fail_at").as_int(-1);
  plan.LoseAt = ATask.attribute("lose_at").as_int(-1);
  return plan;
}

std::string StepName(const TJobPlan& APlan, int AStep) {
  return APlan.Name + ": этап " + std::to_string(AStep + 1) + " из " + std::to_string(APlan.Steps);
}

// Sleeps AMs in short slices; false when the job was cancelled meanwhile.
bool Work(TJobControl& AJob, int AMs) {
  for (int done = 0; done < AMs; done += SLICE_MS) {
    if (AJob.Cancelled()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(SLICE_MS, AMs - done)));
  }
  return !AJob.Cancelled();
}

// One overall step with its sub-steps; false when cancelled.
bool RunStep(TJobControl& AJob, const TJobPlan& APlan, int AStep) {
  AJob.SetGlobal(APlan.Steps, AStep, StepName(APlan, AStep));
  if (APlan.SubSteps == 0) return Work(AJob, APlan.StepMs);
  for (int sub = 0; sub < APlan.SubSteps; ++sub) {
    AJob.SetLocal(APlan.SubSteps, sub, "Шаг " + std::to_string(sub + 1) + " из " + std::to_string(APlan.SubSteps));
    if (!Work(AJob, APlan.StepMs / APlan.SubSteps)) return false;
  }
  AJob.SetLocal(APlan.SubSteps, APlan.SubSteps, "Готово");
  return true;
}

[[noreturn]] void FailStep(const pugi::xml_node& ATask) {
  throw TTaskError(ATask.attribute("code").as_int(1500),
                   ATask.attribute("message").as_string("Ошибка при выполнении задания"),
                   ATask.attribute("altermsg").as_string());
}

std::string ResultText(const pugi::xml_node& ATask, const TJobPlan& APlan) {
  std::string text = ATask.attribute("text").value();
  if (text.find("]]>") != std::string::npos) throw TTaskError(ERR_BAD_TASK, "JOB run: the text must not hold ]]>");
  return "<RESULT steps=\"" + std::to_string(APlan.Steps) + "\"><![CDATA[" + text + "]]></RESULT>";
}

std::string RunJob(TTaskContext& AContext) {
  TJobPlan plan = ReadPlan(AContext.Task);
  for (int step = 0; step < plan.Steps; ++step) {
    if (step == plan.LoseAt) {
      AContext.Job.LoseStatus();
      return "<RESULT lost=\"1\"/>";
    }
    if (step == plan.FailAt) FailStep(AContext.Task);
    if (!RunStep(AContext.Job, plan, step)) return "<RESULT cancelled=\"1\"/>";
  }
  AContext.Job.SetGlobal(plan.Steps, plan.Steps, plan.Name);
  return ResultText(AContext.Task, plan);
}

TTaskRegistration gRunJob("JOB", "run", RunJob, {.NeedsSession = false});

}  // namespace
