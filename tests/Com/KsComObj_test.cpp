/*
 * Exercises how COM classes are found and created from plug-in files: registering from a folder
 * with a file mask, resolving program names to class ids, creating objects and calling them
 * directly or by name, and the messages raised when creation fails. The fixture points the
 * registry at a private folder before each test and clears it after, so registrations never carry
 * over between tests. Classes come from two routes: their type libraries, through ProcessFiles or
 * RegisterTypeLibFile, and explicit server entries made by RegisterComServer, which
 * CoCreateInstance consults.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ComDispatch.h"
#include "ComServer.h"
#include "KsComObj.h"
#include "Registry.h"
#include "TempDir.h"
#include "TestPluginIntf.h"

namespace fs = std::filesystem;

namespace {

constexpr TGUID CLSID_NoExportLonely = KS_GUID("{D00D0000-0000-4000-8000-000000000002}");

// A client folder with copies of the test plug-ins under Windows-style names,
// and a registry of its own.
class KsComObjTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registrations made by the tests are stored under the environment's own root.
    SetRegistryStorageRoot((FEnv.Root() / "registry").string());
    fs::create_directories(FFolder.Path() / "sub");
    fs::copy_file(KS_COM_PLUGIN, FFolder.Path() / "Greeter.OCX");
    fs::copy_file(KS_COM_NOEXPORT_PLUGIN, FFolder.Path() / "sub" / "noexport.ocx");
    // This file matches a "*.*" mask but has no type library, which the error test relies on.
    FFolder.WriteFile("readme.txt", "not a plug-in");
  }
  // An empty root restores the default storage for code that runs later.
  void TearDown() override { SetRegistryStorageRoot({}); }

  std::string File(const std::string& relative) const { return (FFolder.Path() / relative).string(); }

  kstest::IsolatedEnvironment FEnv;
  kstest::TempDir FFolder;
};

// Turns the outcome of a creation into one comparable string: the exception class and message, or
// "created" when nothing is thrown; the created object is dropped.
std::string CreationError(const TGUID& classId) {
  try {
    CreateComObj(classId);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "created";
}

}  // namespace

TEST_F(KsComObjTest, ProcessFilesRegistersMatchingFilesWithoutRegardToCase) {
  // Names are looked up without regard to case, and the folder may be given with or without a
  // trailing backslash.
  ProcessFiles(FFolder.Str() + "\\", "*.ocx");
  EXPECT_EQ(ResolveComObj("kstestplugin.greeter"), CLSID_TestGreeter);
  EXPECT_EQ(ResolveComObj("KSTESTPLUGIN.Orphan"), CLSID_TestOrphan);
  // Only the folder itself is searched; a mask may name a subfolder.
  EXPECT_THROW(ResolveComObj("KsNoExport.Lonely"), EOleSysError);
  // The uppercase extension in the mask still matches noexport.ocx, and the folder without a
  // trailing backslash is joined to the mask.
  ProcessFiles(FFolder.Str(), "sub\\*.OCX");
  EXPECT_EQ(ResolveComObj("KsNoExport.Lonely"), CLSID_NoExportLonely);
}

TEST_F(KsComObjTest, UnknownNameRaisesTheNotRegisteredMessage) {
  try {
    ResolveComObj("Nobody.Nothing");
    FAIL() << "resolved";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "Класс Nobody.Nothing не зарегистрирован.");
  }
}

TEST_F(KsComObjTest, ProcessFilesRaisesForAMatchingFileWithoutTypeLibrary) {
  // Registration stops with an error at a matching file that has no type library, here readme.txt.
  EXPECT_THROW(ProcessFiles(FFolder.Str(), "*.*"), EOleSysError);  // readme.txt
}

TEST_F(KsComObjTest, CreatesObjectsByNameFromTheRegisteredFile) {
  RegisterTypeLibFile(File("Greeter.OCX"));
  ComPtr<IUnknown> object = CreateComObj("KsTestPlugin.Greeter");
  ComPtr<ITestGreeter> greeter = object.As<ITestGreeter>();
  std::string text;
  ASSERT_EQ(greeter->Greet("мир", &text), S_OK);
  EXPECT_EQ(text, "Привет, мир");
  // InvokeByName finds the member by name regardless of case and returns its result as a variant.
  EXPECT_EQ(InvokeByName(greeter.Get(), "greet", {"Оля"}).Text(), "Привет, Оля");
  try {
    InvokeByName(greeter.Get(), "Fail");
    ADD_FAILURE() << "no error";
  } catch (const EOleException& e) {  // raised in the plug-in, caught here as the same type
    EXPECT_EQ(e.Source(), "KsTestPlugin.Greeter");
    EXPECT_EQ(e.Message(), "Отказ по просьбе");
  }
  // The module stays loaded and is reused.
  EXPECT_EQ(CreateComObj(CLSID_TestGreeter).As<ITestGreeter>()->Greet("x", &text), S_OK);
}

TEST_F(KsComObjTest, CreationFailuresNameTheFileAndTheClass) {
  RegisterTypeLibFile(File("Greeter.OCX"));
  RegisterTypeLibFile(File("sub/noexport.ocx"));
  struct TCase {
    TGUID ClassId;
    std::string File;
    std::string ClassName;
    std::string Cause;
  } cases[] = {
      {CLSID_NoExportLonely, File("sub/noexport.ocx"), "EOSError", "DllGetClassObject"},
      {CLSID_TestOrphan, File("Greeter.OCX"), "EOleSysError",
       "Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован"},
      {CLSID_TestBroken, File("Greeter.OCX"), "EOleSysError", "Неопознанная ошибка"},
  };
  for (const TCase& c : cases) {
    std::string error = CreationError(c.ClassId);
    SCOPED_TRACE(error);
    // rfind starting at position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(error.rfind(c.ClassName + ": Ошибка при создании COM-объекта:\r\r", 0), 0u);
    EXPECT_NE(error.find(c.Cause), std::string::npos);
    // Every message ends with the library path and the class id in braces.
    std::string tail = "\r\rБиблиотека: " + c.File + "\rКласс: " + c.ClassId.ToString();
    // min keeps substr in range when the message is shorter than the expected tail, so a short
    // message fails the comparison instead of throwing.
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), tail.size())), tail);
  }
}

TEST_F(KsComObjTest, UnregisteredClassesGoThroughTheSystemRegistration) {
  constexpr TGUID unknown = KS_GUID("{99999999-9999-4999-8999-999999999999}");
  // A class found in no type library and no server entry is reported by its id, in the same
  // wording as an unknown program name.
  EXPECT_EQ(CreationError(unknown),
            "EOleSysError: Класс {99999999-9999-4999-8999-999999999999} не зарегистрирован.");

  RegisterComServer(CLSID_TestGreeter, File("Greeter.OCX"));
  EXPECT_EQ(FindComServer(CLSID_TestGreeter), File("Greeter.OCX"));
  std::string text;
  CreateComObj(CLSID_TestGreeter).As<ITestGreeter>()->Greet("система", &text);
  EXPECT_EQ(text, "Привет, система");

  RegisterComServer(CLSID_NoExportLonely, File("sub/noexport.ocx"));
  void* out = nullptr;
  // A registered file that lacks DllGetClassObject gives CO_E_ERRORINDLL, and a registered file
  // that does not exist gives CO_E_DLLNOTFOUND.
  EXPECT_EQ(CoCreateInstance(CLSID_NoExportLonely, nullptr, IUnknown::IID, &out), CO_E_ERRORINDLL);
  RegisterComServer(unknown, File("missing.ocx"));
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, IUnknown::IID, &out), CO_E_DLLNOTFOUND);
  // After removal the class is unknown again, and the out pointer is left null.
  UnregisterComServer(CLSID_TestGreeter);
  EXPECT_EQ(FindComServer(CLSID_TestGreeter), "");
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, IUnknown::IID, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
}
