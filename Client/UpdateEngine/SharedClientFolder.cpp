/*
 * Checks and keeps group write access for a client folder shared by a group.
 * CheckClientFolderWritable refuses early with a logged ENError that names the group able to
 * update the folder. OpenToFolderGroup adds the group write bit to a single file.
 * TGroupWritableCreation clears that bit from the umask for its lifetime when the folder is
 * group-writable.
 */
#include "SharedClientFolder.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KsExceptions.h"
#include "NError.h"
#include "Utils.h"

namespace {

std::string GroupName(gid_t AGroup) {
  const group* entry = ::getgrgid(AGroup);
  return entry ? entry->gr_name : std::to_string(AGroup);
}

bool GroupWritable(const std::string& AFolder, struct stat& AStat) {
  return ::stat(AFolder.c_str(), &AStat) == 0 && (AStat.st_mode & S_IWGRP) != 0;
}

}  // namespace

void CheckClientFolderWritable(const std::string& AFolder) {
  // Creating or replacing entries needs both write and search permission on the folder.
  if (::access(AFolder.c_str(), W_OK | X_OK) == 0) return;
  const int error = errno;
  std::string shown = AFolder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  std::string text = "Нет прав на запись в папку программы \"" + shown + "\" (" + std::strerror(error) + ").";
  struct stat st {};
  if (GroupWritable(AFolder, st))
    text += " Обновить её может пользователь из группы \"" + GroupName(st.st_gid) + "\".";
  else
    text += " Обновить её может только её владелец или администратор.";
  const ENError failure(text, -1);
  LogRecord(failure);
  throw failure;
}

void OpenToFolderGroup(const std::string& AFile, const std::string& AFolder) {
  struct stat folder {};
  struct stat file {};
  if (!GroupWritable(AFolder, folder) || ::stat(AFile.c_str(), &file) != 0 || (file.st_mode & S_IWGRP)) return;
  // Only the write bit is added; the other permission and special bits are kept through the 07777
  // mask.
  if (::chmod(AFile.c_str(), (file.st_mode & 07777) | S_IWGRP) != 0) throw EOSError::FromErrno(errno, AFile);
}

TGroupWritableCreation::TGroupWritableCreation(const std::string& AFolder) {
  struct stat st {};
  if (!GroupWritable(AFolder, st)) return;
  FSaved = ::umask(0);
  ::umask(FSaved & ~static_cast<mode_t>(S_IWGRP));
  FChanged = true;
}

TGroupWritableCreation::~TGroupWritableCreation() {
  if (FChanged) ::umask(FSaved);
}
