#pragma once
// What the server publishes for client updates: the release folder and the
// update settings the clients read at start (update kind, share folder, path
// list, the ini text of a separate update server, the resource description)
// and the client versions it accepts. The settings come from an optional
// file (section UPDATE; values are taken whole, so comments go on lines of their own):
//
//   [UPDATE]
//   ; 0 none, 1 share, 2 this server (the default), 3 as the server says, 4 path list
//   UpdateKind=2
//   ShareFolder=\\host\client
//   PathesList=/mnt/a;/mnt/b
//   ; files whose text is sent, relative to this file: the ini of a separate
//   ; update server, and a RESOURCELIST (the built-in description otherwise)
//   UpdateServerIni=update-server.ini
//   ResourceDescription=resources.xml
//   ; older clients are told that their version is not valid; with
//   ; IgnoreValidate=1 they may go on after a question
//   MinClientVersion=2.6.0.0
//   IgnoreValidate=1
#include <utility>
#include <string>
#include <vector>

#include "ReleaseFolder.h"
#include "ServerOptions.h"

struct TReleaseResource {
  std::string Name;
  std::vector<std::string> Masks;  // "\" between the parts, as written in the description
};

struct TUpdateSettings {
  int UpdateKind = 2;
  std::string ShareFolder;
  std::string PathesList;
  std::string UpdateServerIni;
  std::string ResourceDescription;  // RESOURCELIST text
  std::vector<TReleaseResource> Resources;
  std::string MinClientVersion;  // empty: every version is valid
  bool IgnoreValidate = false;
};

// The resource description of this server's releases: the connection
// settings (optional), the updater with the shared libraries it and the shell
// load, and the shell with the bridge library and the plug-ins.
std::string ReferenceResourceDescription();
// The resources of a RESOURCELIST text; std::runtime_error when it is not one.
std::vector<TReleaseResource> ParseResourceDescription(const std::string& AText);
// Defaults when AFile is empty; std::runtime_error for a file that cannot be read or is wrong.
TUpdateSettings LoadUpdateSettings(const std::string& AFile);

struct TReleasePublication {
  TReleasePublication(TUpdateSettings ASettings, const std::string& AReleaseDir)
      : Settings(std::move(ASettings)), Folder(AReleaseDir) {}
  TUpdateSettings Settings;
  TReleaseFolder Folder;
};

// Opens the release folder of the options (<data-dir>/release, created when
// missing, unless one is named) and reads their update settings (the named
// file, else <data-dir>/update-settings.ini when it exists); called once at
// start, before requests are answered. std::runtime_error when either is wrong.
void OpenReleasePublication(const TServerOptions& AOptions);
// std::logic_error before OpenReleasePublication.
TReleasePublication& ReleasePublication();
