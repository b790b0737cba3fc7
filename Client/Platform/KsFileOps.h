#pragma once
// File operations the update engine relies on. Failures raise EOSError with
// errno and the system text unless the function says otherwise.
#include <ctime>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsTypes.h"

// Renames without ever replacing: an existing target makes it fail (EEXIST).
// Returns false on failure (errno is kept), true on success.
KS_EXPORT bool RenameFileNoReplace(const std::string& from, const std::string& to);
// Copies the content and the permission bits; failIfExists keeps an existing target.
KS_EXPORT void CopyFileKeepMode(const std::string& from, const std::string& to, bool failIfExists);
// Gives target the permission bits of source (a file written to replace source).
KS_EXPORT void CopyFileMode(const std::string& source, const std::string& target);
// Deletes a file; false when it could not be deleted (a missing file included).
KS_EXPORT bool DeleteFileNoRaise(const std::string& fileName);
// Makes the file writable by its owner (the "clear read-only" of the update).
KS_EXPORT void MakeFileWritable(const std::string& fileName);
// Adds the executable bits (where the read bits are set) when the file is an
// ELF program or a script ("#!"); true when it did.
KS_EXPORT bool MakeExecutableIfProgram(const std::string& fileName);

// Last-write time as local TDateTime, millisecond precision.
KS_EXPORT TDateTime GetFileLastWriteTime(const std::string& fileName);
// The one conversion of a file time into the local TDateTime that
// inventories compare: truncated to whole milliseconds, then shifted by the
// local offset at that moment.
KS_EXPORT TDateTime FileTimeToLocalDateTime(const struct timespec& fileTime);
// Gives target the last-write time of source to the nanosecond the disk keeps.
KS_EXPORT void CopyFileLastWriteTime(const std::string& source, const std::string& target);
// Flushes a file's content, or a folder's entries, to the disk.
KS_EXPORT void SyncFile(const std::string& fileName);
KS_EXPORT void SyncFolder(const std::string& folder);
// Starts writing a file's content to the disk without waiting for it, so a
// later flush finds little left to do. A hint: failures are ignored.
KS_EXPORT void StartWriteback(const std::string& fileName);
// Flushes every file system that holds one of the paths (the content and
// metadata of all its files) with one call per file system instead of one per
// file; false when a path cannot be opened or a flush reports an error, and
// the caller then flushes the paths one by one.
KS_EXPORT bool SyncFileSystemsOf(const std::vector<std::string>& paths);
KS_EXPORT void SetFileLastWriteTime(const std::string& fileName, TDateTime localTime);
