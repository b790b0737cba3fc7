#pragma once
// The one rule both programs follow to decide where an update comes from, so
// that the shell never hands an installation over to an updater that would
// decide otherwise (and the two would hand over to each other on every start).
#include <string>

#include "ClientUpdateUtils.h"

enum class TUpdateSourceKind { None, Server, Share };

struct TUpdateSource {
  TUpdateSourceKind Kind = TUpdateSourceKind::None;
  std::string Path;       // the share folder (Share only)
  bool FromList = false;  // the folder came from the path list (kind 4)
};

// From the effective update kind of the parameters: 1 the share folder
// GetPath; 2 the application server; 4 AHandedPath (what the shell chose and
// handed over) or, with ALookupList, the first reachable folder of the path
// list, else the application server. Any other kind (0, and 3 while the
// server gave none) updates nothing; so does kind 1 without a folder.
TUpdateSource ChooseUpdateSource(const std::string& AHandedPath, bool ALookupList);

// The engine of a source; empty for None.
IUpdateEnginePtr CreateUpdateEngine(const TUpdateSource& ASource);

// Log text naming the source.
std::string DescribeUpdateSource(const TUpdateSource& ASource);
