#pragma once
// The updater's copy of the bridge library: "durnex.dll" of the client folder
// copied into the user's cache folder as "durnex.dll.!!!" and its classes
// registered from the copy, so that the bridge is loaded from the copy and the
// installed file can be replaced. The copy goes when the object does,
// whatever ended the run.
#include <string>

inline constexpr const char* SBridgeFileName = "durnex.dll";
inline constexpr const char* SBridgeCopyName = "durnex.dll.!!!";

class TBridgeCopy {
public:
  TBridgeCopy() = default;
  // Deletes the copy. A module once loaded stays mapped (loaded modules are
  // never unloaded); deleting its file is safe on this platform.
  ~TBridgeCopy();
  TBridgeCopy(const TBridgeCopy&) = delete;
  TBridgeCopy& operator=(const TBridgeCopy&) = delete;

  // When AClientFolder holds the bridge library: copies it (overwriting an
  // older copy) and registers the classes of the copy's type library. A copy
  // that fails is not reported; registering then fails with the COM error.
  void Make(const std::string& AClientFolder);
  // Full name of the copy; empty when none was made.
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};
