// The update engines on a generated release: a full update from the
// reference server into an empty client folder, the check of an up-to-date
// folder, and a full update from a share folder. Prints seconds per step;
// scripts/bench-update.sh runs the peers on the same folders and divides.
// Usage: bench_update <release folder> <work folder>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Application.h"
#include "ClientUpdateUtils.h"
#include "IniFile.h"
#include "NServer.h"
#include "RefServer.h"
#include "TempDir.h"
#include "TessalModules.h"
#include "Updater_Params.h"

namespace fs = std::filesystem;

namespace {

const char* const Resources =
    "<RESOURCELIST CAPTION=\"r\"><RESOURCE><RESOURCE NAME=\"CLIENT\" CAPTION=\"c\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"*.*\"/><ITEM PATH=\"*\\*.*\"/><ITEM PATH=\"*\\*\\*.*\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>";

template <class F>
double Seconds(F AWork) {
  const auto start = std::chrono::steady_clock::now();
  AWork();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class TEngine, class... TArgs>
std::shared_ptr<TEngine> Engine(const fs::path& AClient, TArgs&&... AArgs) {
  auto engine = std::make_shared<TEngine>(std::forward<TArgs>(AArgs)...);
  engine->SetExePath(AClient.string());
  return engine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <release folder> <work folder>\n", argv[0]);
    return 2;
  }
  const fs::path release = argv[1], work = argv[2];
  KeepFreedMemoryForReuse();  // as the updater does
  kstest::IsolatedEnvironment environment;
  StartTessalModules();
  {
    kstest::TempDir config;
    config.WriteFile("resources.xml", Resources);
    const auto settingsFile = config.WriteFile("update.ini", "[UPDATE]\nResourceDescription=resources.xml\n");
    kstest::RefServer server({"--release", release.string(), "--update-settings", settingsFile.string(), "--quiet"});
    TMemIniFile settings;
    settings.WriteString("SERVER", "ServerMode", "HTTP");
    settings.WriteString("HTTP", "URL", server.URL());
    NServer->Init(&settings);
    NServer->OpenNoBody();
    UpdaterParams().SetServerResDescription(Resources);

    const fs::path fromServer = work / "from-server", fromShare = work / "from-share";
    fs::create_directories(fromServer);
    fs::create_directories(fromShare);
    auto server1 = Engine<TUpdateFromServer>(fromServer);
    std::printf("server_update %.3f\n", Seconds([&] { server1->Update(server1->GetResourceNames()); }));
    bool needed = true;
    std::printf("server_check %.3f\n", Seconds([&] { needed = Engine<TUpdateFromServer>(fromServer)->IsUpdateNeeded(); }));
    if (needed) std::fprintf(stderr, "the updated folder still differs\n");
    auto share = Engine<TUpdateFromShare>(fromShare, release.string(), false);
    std::printf("share_update %.3f\n", Seconds([&] { share->Update(share->GetResourceNames()); }));
    NServer->Done();
  }
  FreeUpdaterParams();
  StopTessalModules();
  return 0;
}
