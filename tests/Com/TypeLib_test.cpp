/*
 * Checks reading of type libraries: LoadTypeLib takes one from a plug-in file and ParseTypeLib
 * from description text, and both report every failure as EOleSysError with
 * TYPE_E_CANTLOADLIBRARY. The first test walks the parsed library of the test plug-in, finding
 * types by name without regard to case.
 */
#include <gtest/gtest.h>

#include "ComErrors.h"
#include "TempDir.h"
#include "TestPluginIntf.h"
#include "TypeLib.h"

TEST(TypeLib, ReadsTheLibraryEmbeddedInAPlugin) {
  TTypeLib lib = LoadTypeLib(KS_COM_PLUGIN);
  EXPECT_EQ(lib.Name, "KsTestPlugin");
  EXPECT_EQ(lib.Guid.ToString(), "{C0FFEE00-1234-4567-89AB-CDEF01234567}");
  EXPECT_EQ(lib.MajorVersion, 1);
  EXPECT_EQ(lib.MinorVersion, 2);
  EXPECT_EQ(lib.HelpString, "Тестовая библиотека");
  ASSERT_EQ(lib.Types.size(), 4u);  // the unknown <enum> is skipped

  // Find ignores case.
  const TTypeLibType* greeter = lib.Find("greeter");
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Kind, TTypeKind::tkCoClass);
  EXPECT_EQ(greeter->Guid, CLSID_TestGreeter);
  EXPECT_EQ(greeter->DefaultInterface, "ITestGreeter");
  EXPECT_EQ(lib.Find("Orphan")->DefaultInterface, "ITestGreeter");  // the first one when none is marked

  const TTypeLibType* intf = lib.Find("ITestGreeter");
  ASSERT_NE(intf, nullptr);
  EXPECT_EQ(intf->Kind, TTypeKind::tkInterface);
  EXPECT_EQ(intf->Guid, ITestGreeter::IID);
  EXPECT_EQ(intf->Base, "IDispatch");
  // Methods keep their declared order, and the dispatch ids match those the plug-in registers.
  ASSERT_EQ(intf->Methods.size(), 3u);
  EXPECT_EQ(intf->Methods[2].Name, "Name");
  EXPECT_EQ(intf->Methods[2].DispId, 3);
  EXPECT_EQ(intf->Methods[2].Kind, TInvokeKind::ikPropertyGet);
  EXPECT_EQ(lib.Find("Nothing"), nullptr);
}

TEST(TypeLib, InvalidDescriptionsRaiseCannotLoad) {
  // Each entry breaks one rule: no text, a wrong root element, no name, a uuid without braces and
  // parts, a version with one number, a coclass without a uuid, a dispid that is not a number,
  // unfinished markup, and content after the root.
  const char* invalid[] = {
      "",
      "<library name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'/>",
      "<typelib uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'/>",
      "<typelib name='X' uuid='C0FFEE00'/>",
      "<typelib name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}' version='1'/>",
      "<typelib name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'><coclass name='C'/></typelib>",
      "<typelib name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'>"
      "<interface name='I' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'><method name='M' dispid='x'/>"
      "</interface></typelib>",
      "<typelib name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'><coclass",
      "<typelib name='X' uuid='{C0FFEE00-1234-4567-89AB-CDEF01234567}'/><junk/>",
  };
  for (const char* xml : invalid) {
    try {
      ParseTypeLib(xml);
      ADD_FAILURE() << "accepted: " << xml;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), TYPE_E_CANTLOADLIBRARY) << xml;
    }
  }
}

TEST(TypeLib, FilesWithoutALibraryRaiseCannotLoad) {
  kstest::TempDir dir;
  // Three ways a file can lack a library: it is not ELF, it is not there, or it is ELF without the
  // section.
  const std::string files[] = {
      dir.WriteFile("text.ocx", "not an ELF file").string(),
      (dir.Path() / "missing.ocx").string(),
      KS_PLATFORM_LIB,  // an ELF file without the section
  };
  for (const std::string& file : files) {
    try {
      LoadTypeLib(file);
      ADD_FAILURE() << "loaded " << file;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), TYPE_E_CANTLOADLIBRARY) << file;
      // The message carries the loading-failure text as well as the code.
      EXPECT_NE(e.Message().find("Ошибка при загрузке библиотеки типов"), std::string::npos) << e.Message();
    }
  }
}
