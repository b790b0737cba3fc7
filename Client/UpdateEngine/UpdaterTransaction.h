#pragma once
// The one process-wide update transaction. A new version of file X is staged
// as X.~new and the installed X is moved aside as X.~del; the commit puts
// the staged copies in place and deletes the moved-aside files, the rollback
// brings the old files back. Nothing ever overwrites an existing file.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KsText.h"

enum TActionUpdate { actCopy = 0, actDelete = 1 };

class TUpdaterTransaction {
public:
  using TChanges = std::map<std::string, TActionUpdate, TextLess>;

  // Class operations: the engines use only these.
  static void GlobalInitInstance();
  static void GlobalFreeInstance();
  // Does nothing while there is no current transaction.
  static void GlobalAddChange(const std::string& AFileName, TActionUpdate AAction);
  static void GlobalCommitChanges();
  static void GlobalRollbackChanges();
  // The current transaction, created empty when there is none.
  static TUpdaterTransaction& GetInstance();
  static bool HasInstance();

  // The first record of a name wins; later ones are ignored.
  void AddChange(const std::string& AFileName, TActionUpdate AAction);
  // First pass: every staged copy renamed into place (a failure raises
  // "Не удалось скопировать файл: " + target). Then the update counts as
  // done: moved-aside files are deleted, and one that cannot be is logged
  // and left for the next update.
  void CommitChanges();
  // Puts the old files back; every failure is logged. Raises an ENError
  // naming every file that existed before the update and is missing after.
  void RollbackChanges();

  const TChanges& ChangesList() const { return FChangesList; }
  const TChanges& CommitedChanges() const { return FCommitedChanges; }

  // Makes the file writable (an EOSError when that fails), then deletes it;
  // true when it is gone.
  static bool ForceDeleteFile(const std::string& AFileName);
  // Deletes the moved-aside copies under ARootDir whose file is in place
  // again (left by an update that could not delete them); logs failures.
  static void CleanMovedAside(const std::string& ARootDir);

private:
  std::vector<std::string> StagedCopies() const;
  void PlaceStagedCopy(const std::string& AStaged);
  void DeleteMovedAside(const std::string& AMovedAside);
  void UndoCommitted(const std::string& ATarget);
  void RestoreMovedAside(const std::string& AMovedAside);
  std::vector<std::string> MissingTargets() const;

  TChanges FChangesList;
  TChanges FCommitedChanges;
};

// Runs AChanges in the process-wide transaction and commits it. On a failure
// the changes are rolled back (a failing rollback is logged; the first error
// goes on) and the error is raised again. Commit and rollback run under a
// TCommitHold, so that a session end waits for them.
void RunInUpdateTransaction(const std::function<void()>& AChanges);

// Moves the installed X aside as X.~del and records it: a stale X.~del goes
// first; the rename is tried 3 times with pauses of 500, 1000 and 1500 ms
// while windows stay alive. Raises ENError "Не удалось обновить файл: " + X.
void PrepareReplace(const std::string& AFileName);

// The name a staged copy or a moved-aside file of X gets.
std::string StagedFileName(const std::string& AFileName);
std::string MovedAsideFileName(const std::string& AFileName);
