#pragma once
// An installed client folder that ordinary users update together: the package
// gives the folder to a group, with the group's write bit and the
// set-group-id bit on every folder. Whoever updates must be able to write the
// folder; files and folders an update creates must stay writable by the group,
// whatever the updating user's umask, so that the next member can replace them.
#include <string>
#include <sys/types.h>

// Raises an ENError that names the folder and its group when this user cannot
// write AFolder, before the update has changed anything.
void CheckClientFolderWritable(const std::string& AFolder);

// A file about to be placed in a group-writable folder becomes writable by
// the group too, whatever mode it was written or copied with.
void OpenToFolderGroup(const std::string& AFile, const std::string& AFolder);

// While it lives, new files and folders keep the group's write bit when
// AFolder is group-writable; the umask is put back afterwards. Does nothing
// for a folder only its owner may write.
class TGroupWritableCreation {
public:
  explicit TGroupWritableCreation(const std::string& AFolder);
  ~TGroupWritableCreation();
  TGroupWritableCreation(const TGroupWritableCreation&) = delete;
  TGroupWritableCreation& operator=(const TGroupWritableCreation&) = delete;

private:
  bool FChanged = false;
  mode_t FSaved = 0;
};
