#pragma once
// Client parameters the product's start-up sets and the shell reads.
#include "KsExceptions.h"

struct KS_EXPORT TClientParams {
  // Ask "Завершить работу с системой?" before the main window closes.
  bool ShowDialogueOnExit = true;
};

KS_EXPORT TClientParams& ClientParams();
