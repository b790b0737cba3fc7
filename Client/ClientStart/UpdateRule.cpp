/*
 * Maps the update kind from the updater parameters to a source, builds the engine for that source
 * and names it for the log. Kind 1 uses the configured share, 2 the server, and 4 a handed or
 * listed share with the server as fallback.
 */
#include "UpdateRule.h"

#include "NStringUtils.h"
#include "Updater_Params.h"
#include "Utils.h"

namespace {

TUpdateSource Share(const std::string& APath, bool AFromList) {
  return {TUpdateSourceKind::Share, APath, AFromList};
}

TUpdateSource Server() { return {TUpdateSourceKind::Server, {}, false}; }

TUpdateSource FromPathList(const std::string& AHandedPath, bool ALookupList) {
  std::string path = AHandedPath;
  // The list is searched only when nothing was handed over and the caller allows it. For example,
  // kind 4 with no handed path and no reachable folder gives Server.
  if (path.empty() && ALookupList) path = TUpdateEngine::LookupPath(UpdaterParams().GetExPathes(), false);
  return path.empty() ? Server() : Share(path, true);
}

}  // namespace

TUpdateSource ChooseUpdateSource(const std::string& AHandedPath, bool ALookupList) {
  switch (UpdaterParams().GetUpdateKind()) {
    case 1: {
      const std::string path = UpdaterParams().GetPath();
      return path.empty() ? TUpdateSource{} : Share(path, false);
    }
    case 2:
      return Server();
    case 4:
      return FromPathList(AHandedPath, ALookupList);
    default:
      return {};
  }
}

IUpdateEnginePtr CreateUpdateEngine(const TUpdateSource& ASource) {
  switch (ASource.Kind) {
    case TUpdateSourceKind::Server:
      return std::make_shared<TUpdateFromServer>();
    case TUpdateSourceKind::Share:
      return std::make_shared<TUpdateFromShare>(ASource.Path, ASource.FromList);
    case TUpdateSourceKind::None:
      break;
  }
  return nullptr;
}

std::string DescribeUpdateSource(const TUpdateSource& ASource) {
  switch (ASource.Kind) {
    case TUpdateSourceKind::Server:
      return "the application server";
    case TUpdateSourceKind::Share:
      return "the share folder " + ASource.Path;
    case TUpdateSourceKind::None:
      break;
  }
  // None has no text of its own, so the log names the kind that led to it, e.g. "nothing (update
  // kind 0)".
  return "nothing (update kind " + IntToStr(UpdaterParams().GetUpdateKind()) + ")";
}
