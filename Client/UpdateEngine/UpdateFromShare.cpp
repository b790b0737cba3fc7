// The engine that makes the client folder equal to a share folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ClientNameGuard.h"
#include "ClientUpdateClasses.h"
#include "ClientUpdateUtils.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "KsFolders.h"
#include "NError.h"
#include "NStringUtils.h"
#include "ScopeGuard.h"
#include "SharedClientFolder.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// Each error raised in this file is logged where it occurs and carries code -1, so it reaches the
// log even when a caller catches it.
[[noreturn]] void RaiseLogged(const std::string& AText) {
  const ENError error(AText, -1);
  LogRecord(error);
  throw error;
}

// "\\server\share" names a network folder; here it must be mounted first.
bool LooksLikeNetworkName(const std::string& APath) { return StartsStr("//", APath); }

// Errors from the check go into ec, so a missing or unreadable path falls through to the raised
// message, which adds a mounting hint for names starting with "//".
void CheckShareFolder(const std::string& APath) {
  std::error_code ec;
  if (fs::is_directory(APath, ec)) return;
  std::string text = "Указанный путь: " + APath + " не доступен. ";
  if (LooksLikeNetworkName(APath))
    text += "Сетевую папку нужно подключить (смонтировать) и указать путь к ней в файловой системе.";
  RaiseLogged(text);
}

[[noreturn]] void RaiseNoFiles(const std::string& APath) {
  RaiseLogged("Папка: " + APath + " не содержит необходимых файлов.");
}

// A share file whose own name holds "\" would land elsewhere in the client folder.
void CheckShareEntry(const std::string& AKey, const TFileInfo& AInfo) {
  if (AInfo.FileName().find('\\') != std::string::npos)
    RaiseLogged("Недопустимое имя файла: \"" + AKey + "\" (символ \"\\\" в имени файла)");
  CheckedRelativeName(AKey);
}

// A staged copy is reused only if it is a regular file (lstat, so a link never counts) and both
// the TFileInfo comparison and the CRC32 of each file agree.
bool SameContents(const std::string& ASource, const std::string& AStaged) {
  struct stat st {};
  if (::lstat(AStaged.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return TFileInfo::CompareFilesEquals(ASource, AStaged, false) && CRC32_File(ASource) == CRC32_File(AStaged);
}

}  // namespace

// The path is normalized once; when it is empty, Synchronize and the writable and recovery steps
// in Update do nothing.
TUpdateFromShare::TUpdateFromShare(const std::string& AUpdatePath, bool AExShare)
    : FUpdatePath(NormalizeFileName(AUpdatePath)), FExShare(AExShare) {}

std::string TUpdateFromShare::GetEngineParams() { return "/UPDATESHAREPATH:" + FUpdatePath; }

// Runs the full comparison with a callback that only sets FIsUpdate, so the result is true when at
// least one copy or delete would be made; nothing on disk changes.
bool TUpdateFromShare::IsUpdateNeeded() {
  Synchronize(GetResourcePaths(FResNames),
              [this](const std::string& AName, TActionUpdate AAction) { SetIsUpdate(AName, AAction); });
  return FIsUpdate;
}

void TUpdateFromShare::SetIsUpdate(const std::string&, TActionUpdate) { FIsUpdate = true; }

// The writable check and the recovery of an interrupted run come before any change, the progress
// window exists before Synchronize sets its maximum, and the scope guard drops it once the
// transaction has committed or rolled back.
void TUpdateFromShare::Update(const std::vector<std::string>& AResNames) {
  const std::vector<std::string> masks = GetResourcePaths(AResNames);
  if (!FUpdatePath.empty()) CheckClientFolderWritable(FExePath);
  const TGroupWritableCreation groupWritable(FExePath);
  FProgress = CreateProgress("Процесс обновления..");
  if (!FUpdatePath.empty()) RecoverInterruptedRun();
  const TScopeExit closeProgress([this] { FProgress.reset(); });
  RunInUpdateTransaction([&] {
    Synchronize(masks, [this](const std::string& AName, TActionUpdate AAction) { ApplyChange(AName, AAction); });
  });
}

// Each matched name is removed from the local list, so what remains afterwards are files only the
// client has, and those become deletes. Example: share {a, b}, local {b, c} with b differing gives
// copies a and b, then a delete of c.
void TUpdateFromShare::Synchronize(const std::vector<std::string>& AMasks, const TSyncCallback& ACallback) {
  if (FUpdatePath.empty()) return;
  FIsUpdate = false;
  CheckShareFolder(FUpdatePath);
  if (FindFileNoCase(FUpdatePath, "durnex.dll").empty()) RaiseNoFiles(FUpdatePath);
  std::unique_ptr<TFilesList> share;
  // A share that yields no list is an error, while a client folder without matching files starts
  // from an empty list, so every share file is copied.
  if (!TFilesList::BuildFileList(AMasks, FUpdatePath, share)) RaiseNoFiles(FUpdatePath);
  std::unique_ptr<TFilesList> local;
  if (!TFilesList::BuildFileList(AMasks, FExePath, local)) local = std::make_unique<TFilesList>();

  std::vector<std::string> toCopy;
  for (int i = 0; i < share->Count(); ++i) {
    const std::string& key = share->Strings(i);
    // A bad name aborts the sync before any callback runs.
    CheckShareEntry(key, *share->GetData(i));
    int at = -1;
    if (local->Find(key, at)) {
      if (!share->GetData(i)->Equals(local->GetData(at))) toCopy.push_back(key);
      local->Delete(at);
    } else {
      toCopy.push_back(key);
    }
  }
  // One progress step per callback: copies plus deletes.
  if (FProgress) FProgress->SetMaximum(static_cast<int>(toCopy.size()) + local->Count());
  for (const std::string& key : toCopy) ACallback(key, actCopy);
  for (int i = 0; i < local->Count(); ++i) ACallback(local->Strings(i), actDelete);
}

// A delete only moves the client file aside as X.~del; it is removed when the transaction commits.
void TUpdateFromShare::ApplyChange(const std::string& AFileName, TActionUpdate AAction) {
  const std::string status = (AAction == actCopy ? "Копируется файл: " : "Удаляется файл: ") + AFileName;
  if (FProgress) FProgress->SetStatus(status);
  LogRecord(status);
  if (AAction == actCopy) CopyFromShare(AFileName);
  else PrepareReplace(ClientPath(AFileName));
}

// The new contents go to X.~new beside the target, the installed X is moved aside, and the staged
// name is recorded as a copy for the commit to rename into place.
void TUpdateFromShare::CopyFromShare(const std::string& AFileName) {
  const std::string source = FUpdatePath + "/" + CheckedRelativeName(AFileName);
  const std::string target = ClientPath(AFileName);
  fs::create_directories(fs::path(target).parent_path());
  const std::string staged = StagedFileName(target);
  // A staged copy left by an earlier run is used only when its contents match.
  const bool reuse = SameContents(source, staged);
  // The installed file is moved aside whether or not the staged copy is reused.
  PrepareReplace(target);
  if (!reuse) {
    try {
      ::unlink(staged.c_str());
      // The stale staged file is unlinked just before this copy, so a fresh file is written
      // instead of one left from an earlier run.
      CopyFileKeepMode(source, staged, true);
      CopyFileLastWriteTime(source, staged);
      StartWriteback(staged);
    } catch (const Exception& E) {
      LogRecord(E);
      // The caught exception is logged and replaced by one that names the client file.
      RaiseLogged("Не удалось обновить файл: " + AFileName);
    }
  }
  TUpdaterTransaction::GlobalAddChange(staged, actCopy);
}
