#pragma once
// Following a server job without windows (the command-line tool): the job's
// overall and sub-task names with their percent on the terminal (the sub-task
// whenever the job reports one), refreshed as its status changes. Ctrl+C asks the server to cancel the job (and the
// following goes on until it has ended); a second Ctrl+C stops following.
#include <cstdint>
#include <cstdio>
#include <string>

#include "KsExceptions.h"

class TJobInfo;

// Runs the event loop until GlobalJobManager has finished the job: true then
// (also for a job that had already finished), false when the user stopped
// following or the manager went away.
KS_EXPORT bool FollowJobOnTerminal(std::FILE* AOutput, int32_t AJobID, bool ACancellable);

// "Задание #12. Расчёт: 2/3 (67%); Шаг 1 из 2: 1/2 (50%)"; the sub-task part
// only while the job reports a sub-task amount.
KS_EXPORT std::string JobProgressLine(const TJobInfo& AJob);
