/*
 * ShowDialogueOnExit is switched off only by "0", "no" or "false" (words in any case) after
 * trimming. Anything else, an empty value included, keeps it on.
 */
#include "Kelda2client_params.h"

#include "ClientIniParams.h"
#include "ClientParams.h"
#include "KsText.h"
#include "NStringUtils.h"

void InitClientParams() {
  const std::string value = Trim(GetClientIniParam("ShowDialogueOnExit"));
  ClientParams().ShowDialogueOnExit =
      !(value == "0" || SameText(value, "no") || SameText(value, "false"));
}
