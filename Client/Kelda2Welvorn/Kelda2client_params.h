#pragma once
// The product's client parameters, read once before the connection opens:
// ShowDialogueOnExit from the settings file key "ShowDialogueOnExit"
// ("0", "no" or "false" switch the question off; absent: on).
#include "KsExceptions.h"

KS_EXPORT void InitClientParams();
