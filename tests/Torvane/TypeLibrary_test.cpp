// The shell's type library as carried in its file, and its registration.
#include <gmock/gmock.h>

#include "ComServerSwitches.h"
#include "KsParamStr.h"
#include "Registry.h"
#include "TempDir.h"
#include "TorvaneRegistration.h"
#include "Torvane_TLB.h"
#include "TypeLib.h"

namespace {

// Loads the type library straight from the core library file, then checks its header, each
// interface's GUID, base and method count, and the coclasses with their default interfaces.
TEST(TorvaneTypeLibrary, TheFileCarriesTheWholeContract) {
  const TTypeLib lib = LoadTypeLib(KS_TORVANE_CORE_LIB);
  EXPECT_EQ(lib.Name, "Torvane");
  EXPECT_EQ(lib.Guid, LIBID_Torvane);
  EXPECT_EQ(lib.MajorVersion, 1);
  EXPECT_EQ(lib.MinorVersion, 0);
  EXPECT_EQ(lib.HelpString, "LocalKernel Interface Library");
  // One row per interface; Members is compared with the size of the Methods list that the library
  // gives for that type.
  struct TExpected {
    const char* Name;
    TGUID Guid;
    const char* Base;
    size_t Members;
  } interfaces[] = {
      {"INotifySink", INotifySink::IID, "IDispatch", 3},     {"IClientObject", IClientObject::IID, "INotifySink", 22},
      {"ILocalKernel", ILocalKernel::IID, "IClientObject", 13}, {"IDocument", IDocument::IID, "IClientObject", 7},
      {"IReference", IReference::IID, "IClientObject", 5},  {"IReferenceCursor", IReferenceCursor::IID, "IReference", 3},
      {"IProcessor", IProcessor::IID, "IClientObject", 1},  {"IClientObjectExt", IClientObjectExt::IID, "IDispatch", 2},
  };
  for (const auto& e : interfaces) {
    const TTypeLibType* type = lib.Find(e.Name);
    // The ASSERT ends the test at the first missing type, so the checks below never read through a
    // null pointer.
    ASSERT_NE(type, nullptr) << e.Name;
    EXPECT_EQ(type->Guid, e.Guid) << e.Name;
    EXPECT_EQ(type->Base, e.Base) << e.Name;
    EXPECT_EQ(type->Methods.size(), e.Members) << e.Name;
  }
  const TTypeLibType* kernel = lib.Find("ILocalKernel");
  // CreateModule must be the last method of ILocalKernel and carry dispatch id 401.
  EXPECT_EQ(kernel->Methods.back().Name, "CreateModule");
  EXPECT_EQ(kernel->Methods.back().DispId, 401);
  for (const char* cls : {"_LocalKernel", "_RcpReference", "_RcpDocument"}) EXPECT_NE(lib.Find(cls), nullptr) << cls;
  EXPECT_EQ(lib.Find("_LocalKernel")->Guid, CLSID__LocalKernel);
  EXPECT_EQ(lib.Find("_LocalKernel")->DefaultInterface, "ILocalKernel");
  EXPECT_EQ(lib.Find("_RcpDocument")->DefaultInterface, "IDocument");
}

// Registers the server in an isolated environment, reads back its type library, class, interface
// and ProgID keys, then unregisters and checks that those keys are gone.
TEST(TorvaneTypeLibrary, RegistrationWritesAndRemovesTheServerKeys) {
  kstest::IsolatedEnvironment env;
  // A foreign type library key is made before registering; the final check expects it to remain
  // after unregistration.
  TRegistry other(HKEY_CLASSES_ROOT);
  other.OpenKey("\\TypeLib\\{00000000-0000-0000-0000-00000000AAAA}\\1.0", true);
  other.CloseKey();

  RegisterTorvaneServer(KS_TORVANE_CORE_LIB);
  TRegistry reg(HKEY_CLASSES_ROOT);
  const std::string lib = "\\TypeLib\\{0D9DC269-3797-4586-9097-D2D086BA5FD8}\\1.0";
  // The win32 path under locale 0 must name the file that was registered, and loading that path
  // must give the Torvane library back.
  ASSERT_TRUE(reg.OpenKeyReadOnly(lib + "\\0\\win32"));
  EXPECT_EQ(reg.ReadString(""), KS_TORVANE_CORE_LIB);
  EXPECT_EQ(LoadTypeLib(reg.ReadString("")).Name, "Torvane") << "the registered file gives the library back";
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\CLSID\\{BD8B3BE2-6C63-4BA0-8CB7-203AB7A0A1D1}\\LocalServer32"));
  EXPECT_EQ(reg.ReadString(""), KS_TORVANE_CORE_LIB);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Interface\\{0C1B2B2B-5EB9-4D21-B064-774D7F72A0C3}\\TypeLib"));
  EXPECT_EQ(reg.ReadString(""), "{0D9DC269-3797-4586-9097-D2D086BA5FD8}");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Torvane._LocalKernel\\CLSID"));
  EXPECT_EQ(reg.ReadString(""), "{BD8B3BE2-6C63-4BA0-8CB7-203AB7A0A1D1}");

  UnregisterTorvaneServer(KS_TORVANE_CORE_LIB);
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\TypeLib\\{0D9DC269-3797-4586-9097-D2D086BA5FD8}"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\CLSID\\{BD8B3BE2-6C63-4BA0-8CB7-203AB7A0A1D1}"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Interface\\{FCB772D7-A6DB-4492-AD72-F520D25AAB32}"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Torvane._LocalKernel"));
  EXPECT_TRUE(reg.OpenKeyReadOnly("\\TypeLib\\{00000000-0000-0000-0000-00000000AAAA}\\1.0")) << "others stay";
}

// Only whole switch words after a slash or dash count, in any case; a suffix, a missing prefix or
// a colon value all give csaNone.
TEST(TorvaneComSwitches, WholeWordsAfterSlashOrDash) {
  using A = TComServerAction;
  // In the last row both switches are present, /UNREGSERVER first, and the expected action is
  // csaUnregister.
  struct TCase {
    std::vector<std::string> Args;
    A Action;
  } cases[] = {
      {{"/REGSERVER"}, A::csaRegister},       {{"-regserver"}, A::csaRegister},
      {{"/UnRegServer"}, A::csaUnregister},   {{"/AUTOMATION"}, A::csaNone},
      {{"-Embedding"}, A::csaNone},           {{"/REGSERVERX"}, A::csaNone},
      {{"REGSERVER"}, A::csaNone},            {{"/REGSERVER:1"}, A::csaNone},
      {{"/USER:x", "/UNREGSERVER", "/REGSERVER"}, A::csaUnregister},
  };
  for (const auto& c : cases) EXPECT_EQ(ComServerAction(c.Args), c.Action) << c.Args.back();
}

// RunComServerSwitches returns true after registering or unregistering, and false for the switches
// COM passes at start-up, which also leave the class key unwritten.
TEST(TorvaneComSwitches, RegisterAndUnregisterEndTheProcessAutomationDoesNot) {
  kstest::IsolatedEnvironment env;
  // The parameter list is process-wide, so it is saved here and restored at the end for the tests
  // that follow.
  const std::vector<std::string> saved = GetParamList();
  TRegistry reg(HKEY_CLASSES_ROOT);
  const std::string classKey = "\\CLSID\\{BD8B3BE2-6C63-4BA0-8CB7-203AB7A0A1D1}";

  SetParamList({"/AUTOMATION", "-EMBEDDING"});
  EXPECT_FALSE(RunComServerSwitches(KS_TORVANE_CORE_LIB));
  EXPECT_FALSE(reg.OpenKeyReadOnly(classKey)) << "started by COM: nothing registered";
  SetParamList({"-RegServer"});
  EXPECT_TRUE(RunComServerSwitches(KS_TORVANE_CORE_LIB));
  EXPECT_TRUE(reg.OpenKeyReadOnly(classKey));
  SetParamList({"/UNREGSERVER"});
  EXPECT_TRUE(RunComServerSwitches(KS_TORVANE_CORE_LIB));
  EXPECT_FALSE(reg.OpenKeyReadOnly(classKey));
  SetParamList(saved);
}

}  // namespace
