#pragma once
// Who the shell is: the process identity its units set before the start-up
// runs (application identifier and name, settings file, registry root, help
// file). The start-up preparation later versions the registry root and
// replaces the name by the product name and version.

void SetShellIdentity();
