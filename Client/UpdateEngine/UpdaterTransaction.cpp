/*
 * Carries out the staged update transaction: engines record each staged X.~new as a copy and each
 * moved-aside X.~del as a delete in one process-wide instance. The commit gives every staged copy
 * the mode of the file it replaces and flushes them all, then renames each onto X without
 * replacing, flushes the folders and deletes the moved-aside files. The rollback renames committed
 * files back to X.~new, restores each X.~del to X and raises if a file that existed before is
 * missing. RunInUpdateTransaction creates the instance, runs the changes and then commits or rolls
 * back, while PrepareReplace and CleanMovedAside handle the moving-aside side.
 */
#include "UpdaterTransaction.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Application.h"
#include "ClientUpdateClasses.h"
#include "CommitHold.h"
#include "KsFileOps.h"
#include "ScopeGuard.h"
#include "SharedClientFolder.h"
#include "NError.h"
#include "NStringUtils.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// Both suffixes have this length, so WithoutSuffix strips either one; it expects the name to carry
// one.
constexpr size_t SuffixLength = 5;  // ".~new" and ".~del"
constexpr int RenameTries = 3;
constexpr int PumpsAfterPause = 101;

// The single current transaction, shared by the static Global operations; it is empty between
// runs.
std::unique_ptr<TUpdaterTransaction>& Current() {
  static std::unique_ptr<TUpdaterTransaction> instance;
  return instance;
}

std::string WithoutSuffix(const std::string& name) { return name.substr(0, name.size() - SuffixLength); }

// Whether a name exists on disk, a dangling link included.
bool Exists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// A bare name yields ".", so the folder set always holds a path that can be flushed.
std::string ParentFolder(const std::string& name) {
  const fs::path parent = fs::path(name).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The user reads the path with single separators however it was joined.
std::string DisplayPath(const std::string& name) {
  std::string text = name;
  // Each pass removes one slash of the first "//" pair, so "a///b" becomes "a/b" after two passes.
  for (size_t at; (at = text.find("//")) != std::string::npos;) text.erase(at, 1);
  return text;
}

[[noreturn]] void RaiseLogged(const std::string& text) {
  const ENError error(text, -1);
  LogRecord(error);
  throw error;
}

// errno is read for the log right after the failed rename, before the pause and message pumping
// can change it.
bool TryRenameAside(const std::string& AFileName, const std::string& movedAside) {
  for (int i = 0; i < RenameTries; ++i) {
    if (RenameFileNoReplace(AFileName, movedAside)) return true;
    LogRecord("Cannot move " + AFileName + " aside (try " + IntToStr(i + 1) + "): " + ErrnoText(errno));
    PauseProcessingMessages(500 * (i + 1));
    for (int pump = 0; pump < PumpsAfterPause; ++pump) ProcessMessages();
  }
  return false;
}

// A written file keeps the permission bits of the file it replaces; a new
// program or script becomes executable. In a folder its group updates, the
// group may write it too.
void GiveModeOfReplaced(const std::string& staged, const std::string& target) {
  const std::string replaced = MovedAsideFileName(target);
  if (Exists(replaced)) CopyFileMode(replaced, staged);
  else MakeExecutableIfProgram(staged);
  OpenToFolderGroup(staged, std::filesystem::path(target).parent_path().string());
}

// All folders are flushed in one call first; only if that fails is each folder flushed alone, and
// failures there are only logged because the files are already in place.
void SyncFolders(const std::set<std::string>& folders) {
  if (SyncFileSystemsOf({folders.begin(), folders.end()})) return;
  for (const std::string& folder : folders) {
    try {
      SyncFolder(folder);
    } catch (const Exception& E) {
      LogRecord("Folder not flushed after the update: " + E.Message());
    }
  }
}

// The message names the target X, not the staged X.~new.
[[noreturn]] void RaiseStagedNotReady(const std::string& staged, const Exception& E) {
  LogRecord("Staged copy not ready: " + E.Message());
  RaiseLogged("Не удалось скопировать файл: " + WithoutSuffix(staged));
}

// Every staged copy is on the disk, its permission bits included, before the
// first of them takes its place: one flush for all of them, each on its own
// only when that fails (the one at fault is then named).
void MakeStagedCopiesReady(const std::vector<std::string>& staged) {
  // Modes are set before the flush, so the permission changes reach the disk too.
  for (const std::string& name : staged) {
    try {
      GiveModeOfReplaced(name, WithoutSuffix(name));
    } catch (const Exception& E) {
      RaiseStagedNotReady(name, E);
    }
  }
  if (SyncFileSystemsOf(staged)) return;
  for (const std::string& name : staged) {
    try {
      SyncFile(name);
    } catch (const Exception& E) {
      RaiseStagedNotReady(name, E);
    }
  }
}

// is_regular_file follows links, so is_symlink is needed to skip a link to a regular file; a bare
// ".~del" name is skipped because of the length check.
bool IsLeftoverMovedAside(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return false;
  const std::string name = entry.path().filename().string();
  return name.size() > SuffixLength && name.compare(name.size() - SuffixLength, SuffixLength, ".~del") == 0;
}

}  // namespace

// Both helpers append a fixed suffix of SuffixLength characters, which WithoutSuffix relies on.
std::string StagedFileName(const std::string& AFileName) { return AFileName + ".~new"; }

std::string MovedAsideFileName(const std::string& AFileName) { return AFileName + ".~del"; }

// ---- class operations ----

void TUpdaterTransaction::GlobalInitInstance() { Current() = std::make_unique<TUpdaterTransaction>(); }

void TUpdaterTransaction::GlobalFreeInstance() { Current().reset(); }

// Changes are dropped when there is no instance, so PrepareReplace and CopyFromShare record
// nothing outside RunInUpdateTransaction.
void TUpdaterTransaction::GlobalAddChange(const std::string& AFileName, TActionUpdate AAction) {
  if (Current()) Current()->AddChange(AFileName, AAction);
}

void TUpdaterTransaction::GlobalCommitChanges() { GetInstance().CommitChanges(); }

void TUpdaterTransaction::GlobalRollbackChanges() { GetInstance().RollbackChanges(); }

// Commit and rollback go through this, so they act on an empty transaction instead of failing when
// none exists.
TUpdaterTransaction& TUpdaterTransaction::GetInstance() {
  if (!Current()) GlobalInitInstance();
  return *Current();
}

bool TUpdaterTransaction::HasInstance() { return Current() != nullptr; }

// ---- instance operations ----

void TUpdaterTransaction::AddChange(const std::string& AFileName, TActionUpdate AAction) {
  FChangesList.emplace(AFileName, AAction);
}

// Every staged copy is on disk before the first rename, a failed rename raises while the
// moved-aside files still exist for the rollback, and deletions happen only after the folders are
// flushed.
void TUpdaterTransaction::CommitChanges() {
  LogRecord("Update commit: " + IntToStr(static_cast<int64_t>(FChangesList.size())) + " recorded changes");
  // FChangesList is a map, so staged copies are placed in its sorted order.
  const std::vector<std::string> staged = StagedCopies();
  MakeStagedCopiesReady(staged);
  std::set<std::string> folders;
  for (const std::string& name : staged) {
    PlaceStagedCopy(name);
    folders.insert(ParentFolder(name));
  }
  SyncFolders(folders);
  // Only actDelete entries are X.~del names, and a failure to delete one does not raise.
  for (const auto& [name, action] : FChangesList)
    if (action == actDelete) DeleteMovedAside(name);
  LogRecord("Update commit: done");
}

std::vector<std::string> TUpdaterTransaction::StagedCopies() const {
  std::vector<std::string> staged;
  for (const auto& [name, action] : FChangesList)
    if (action == actCopy) staged.push_back(name);
  return staged;
}

// Because the rename does not replace, it fails while X still exists; the target joins
// FCommitedChanges only on success, and the rollback undoes exactly those.
void TUpdaterTransaction::PlaceStagedCopy(const std::string& AStaged) {
  const std::string target = WithoutSuffix(AStaged);
  if (!RenameFileNoReplace(AStaged, target)) {
    LogRecord("Cannot rename " + AStaged + " to " + target + ": " + ErrnoText(errno));
    RaiseLogged("Не удалось скопировать файл: " + target);
  }
  FCommitedChanges.emplace(target, actCopy);
}

// A false return and an exception are both logged and swallowed; CleanMovedAside can remove the
// file in a later run.
void TUpdaterTransaction::DeleteMovedAside(const std::string& AMovedAside) {
  try {
    if (ForceDeleteFile(AMovedAside)) return;
    LogRecord("Moved-aside file not deleted, left for the next update: " + AMovedAside + ": " + ErrnoText(errno));
  } catch (const Exception& E) {
    LogRecord("Moved-aside file not deleted, left for the next update: " + E.Message());
  }
}

// Committed copies are undone first, so each X is free before its X.~del comes back. Then
// moved-aside files without a committed copy are restored, and finally the result is checked.
void TUpdaterTransaction::RollbackChanges() {
  LogRecord("Update rollback: starting");
  for (const auto& [target, action] : FCommitedChanges) UndoCommitted(target);
  for (const auto& [name, action] : FChangesList)
    if (action == actDelete) RestoreMovedAside(name);
  const std::vector<std::string> missing = MissingTargets();
  if (missing.empty()) {
    LogRecord("Update rollback: done");
    return;
  }
  std::string list;
  // Each missing path goes on its own line after CRLF.
  for (const std::string& name : missing) list += "\r\n" + name;
  RaiseLogged("После отмены обновления отсутствуют файлы:" + list);
}

// The committed file returns to X.~new, where a later CopyFromShare can reuse it if its contents
// match, and then X.~del goes back to X. Both failures are only logged.
void TUpdaterTransaction::UndoCommitted(const std::string& ATarget) {
  if (Exists(ATarget) && !RenameFileNoReplace(ATarget, StagedFileName(ATarget)))
    LogRecord("Rollback: cannot rename " + ATarget + " back to its staged name: " + ErrnoText(errno));
  const std::string movedAside = MovedAsideFileName(ATarget);
  if (Exists(movedAside) && !RenameFileNoReplace(movedAside, ATarget))
    LogRecord("Rollback: cannot restore " + ATarget + ": " + ErrnoText(errno));
}

void TUpdaterTransaction::RestoreMovedAside(const std::string& AMovedAside) {
  const std::string target = WithoutSuffix(AMovedAside);
  // Already restored with its committed copy, or nothing was moved aside.
  if (!Exists(AMovedAside)) return;
  if (!RenameFileNoReplace(AMovedAside, target))
    LogRecord("Rollback: cannot restore " + target + ": " + ErrnoText(errno));
}

// Every file moved aside existed before the update and must exist again.
std::vector<std::string> TUpdaterTransaction::MissingTargets() const {
  // Only actDelete entries are checked, since PrepareReplace records X.~del only for an X that
  // existed.
  std::vector<std::string> missing;
  for (const auto& [name, action] : FChangesList) {
    const std::string target = WithoutSuffix(name);
    if (action == actDelete && !Exists(target)) {
      LogRecord("Error: after the rollback the file is missing: " + target);
      missing.push_back(target);
    }
  }
  return missing;
}

// ---- file operations ----

bool TUpdaterTransaction::ForceDeleteFile(const std::string& AFileName) {
  // lstat lets a dangling link be deleted instead of reported as missing, and a link is deleted
  // without touching its target's permissions; a failing lstat raises EOSError.
  struct stat st {};
  if (::lstat(AFileName.c_str(), &st) != 0) throw EOSError::FromErrno(errno, AFileName);
  if (!S_ISLNK(st.st_mode)) MakeFileWritable(AFileName);
  return DeleteFileNoRaise(AFileName);
}

void TUpdaterTransaction::CleanMovedAside(const std::string& ARootDir) {
  std::error_code ec;
  // The walk stops silently at the first iteration error.
  for (fs::recursive_directory_iterator it(ARootDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsLeftoverMovedAside(*it)) continue;
    const std::string movedAside = it->path().string();
    if (!Exists(WithoutSuffix(movedAside))) continue;  // the only copy left of its file: keep it
    try {
      if (ForceDeleteFile(movedAside)) LogRecord("Left-over moved-aside file deleted: " + movedAside);
      else LogRecord("Left-over moved-aside file not deleted: " + movedAside + ": " + ErrnoText(errno));
    } catch (const Exception& E) {
      LogRecord("Left-over moved-aside file not deleted: " + E.Message());
    }
  }
}

void PrepareReplace(const std::string& AFileName) {
  // A new file has nothing to move aside, so nothing is recorded and MissingTargets does not
  // expect it after a rollback.
  if (!Exists(AFileName)) return;
  const std::string movedAside = MovedAsideFileName(AFileName);
  // A stale X.~del is removed first because the rename below does not replace.
  if (Exists(movedAside)) TUpdaterTransaction::ForceDeleteFile(movedAside);
  if (!TryRenameAside(AFileName, movedAside)) {
    const std::string text = "Не удалось обновить файл: " + DisplayPath(AFileName);
    LogRecord(text);
    throw ENError(text, -1);
  }
  // This is recorded only after the rename succeeded, so the rollback restores only files that
  // were actually moved.
  TUpdaterTransaction::GlobalAddChange(movedAside, actDelete);
}

void RunInUpdateTransaction(const std::function<void()>& AChanges) {
  TUpdaterTransaction::GlobalInitInstance();
  // The guard frees the instance after a commit and also after a rollback with rethrow.
  const TScopeExit freeTransaction([] { TUpdaterTransaction::GlobalFreeInstance(); });
  try {
    AChanges();
    const TCommitHold hold;
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (...) {
    try {
      const TCommitHold hold;
      TUpdaterTransaction::GlobalRollbackChanges();
    } catch (const Exception& E) {
      LogRecord(E);
    }
    // The original exception is rethrown; a rollback error has only been logged.
    throw;
  }
}
