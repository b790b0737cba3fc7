#pragma once
// Named mutexes between processes of one user: a lock file per name in the
// runtime folder (the name escaped into a file name), held with an
// open-file-description lock. The lock goes with the process: it is released
// when the holder ends, however it ends, and a started program does not
// inherit it (the file is opened close-on-exec).
#include <string>

#include "KsExceptions.h"

class KS_EXPORT TNamedMutex {
public:
  explicit TNamedMutex(std::string name);
  ~TNamedMutex();  // releases the mutex when owned
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Creates the mutex owned by this object: true when this object holds it
  // now, false when another holder (any process, this one included) has it.
  // An OS failure (no runtime folder, no permission) raises EOSError.
  bool CreateOwned();
  // Releases it; nothing happens when it is not owned.
  void Release();
  bool Owned() const { return FFd >= 0; }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
  int FFd = -1;
};

// Whether some holder has the named mutex now; never takes it. False when
// the lock file cannot even be opened.
KS_EXPORT bool NamedMutexExists(const std::string& name);

// The lock file that stands for the named mutex.
KS_EXPORT std::string NamedMutexLockPath(const std::string& name);
