/*
 * Tests the registry wrapper and the updater parameter store against a registry kept in a per-test
 * temporary folder. The fixture points registry storage into the isolated environment, resets the
 * global defaults and sets the root key path. Tear-down frees the shared parameter object before
 * undoing those steps, so no test sees another's values. Tests reach the parameters through
 * UpdaterParams(), call Load before anything else, and check what was written by opening the
 * Updater key under Root with a plain TRegistry. Small helpers build resource-list XML for the
 * resource-selection tests.
 */
#include <gtest/gtest.h>

#include "KsRegistry.h"
#include "NStringUtils.h"
#include "TempDir.h"
#include "Updater_Params.h"
#include "Utils.h"

namespace {

// Root key path for every test in this file. Its leading and trailing backslashes let a section
// name be appended directly, as in Root + "Updater" or Root + "Values".
const std::string Root = "\\Software\\Ormit\\EngineTest\\";

// Wraps resource elements in a RESOURCELIST with one outer RESOURCE. This is the same nesting the
// default description ends with, so DescribedResources-style walking finds the inner resources.
// The CAPTION "c" is arbitrary.
std::string Description(const std::string& resources) {
  return "<RESOURCELIST CAPTION=\"c\"><RESOURCE>" + resources + "</RESOURCE></RESOURCELIST>";
}

// Builds one RESOURCE whose caption is "<name> caption" and which holds one item pattern. The
// required flag is passed as text, e.g. Resource("OPT1", "0") for an optional resource.
std::string Resource(const std::string& name, const std::string& required) {
  return "<RESOURCE NAME=\"" + name + "\" CAPTION=\"" + name + " caption\" REQUIRED=\"" + required +
         "\"><ITEM><ITEM PATH=\"*.X\"/></ITEM></RESOURCE>";
}

// Joins with commas and trims nothing, so tests can see stray spaces and empty entries. For
// example {"CLIENT", " INI", ""} gives "CLIENT, INI,", the form DerivedValues expects.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  // The comma is chosen by whether the text is still empty, so an empty first name also swallows
  // the next separator: {"", "a"} gives "a", not ",a".
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

class ParamsTest : public ::testing::Test {
protected:
  // The storage root is set before the defaults are reset. RegRootKeyPath is assigned after the
  // reset so that this file's Root is the value left in force.
  void SetUp() override {
    SetRegistryStorageRoot((FEnv.Root() / "registry").string());
    ResetEnvironmentDefaults();
    RegRootKeyPath = Root;
  }
  // Frees the shared parameter object first, so the next UpdaterParams() call builds a fresh one.
  // It then undoes SetUp in reverse order.
  void TearDown() override {
    FreeUpdaterParams();
    ResetEnvironmentDefaults();
    SetRegistryStorageRoot(std::string());
  }

  // Opens the Updater key under Root, creating it if missing, and returns the same registry for
  // chaining. A failed open is only recorded as a test failure. The key stays open, so later reads
  // on the same object (as in SettersWriteThroughAndLoadReadsBack) need no second open.
  static TRegistry& Opened(TRegistry& reg) {
    EXPECT_TRUE(reg.OpenKey(Root + "Updater", true));
    return reg;
  }

  // Isolated environment whose Root() hosts the registry storage; it lives as long as the fixture.
  kstest::IsolatedEnvironment FEnv;
};

// A root section gains a trailing backslash if it has none. PathText joins the hive name, the root
// and the section, and switching the hive type changes only the hive part.
TEST_F(ParamsTest, RegistrySectionRulesAndPaths) {
  TKsRegistry reg;
  EXPECT_EQ(reg.RootSection(), "\\Software\\");
  reg.SetRootSection("\\Software\\Ormit");
  EXPECT_EQ(reg.RootSection(), "\\Software\\Ormit\\");
  reg.SetSectionWithRules("Updater");
  EXPECT_EQ(reg.Section(), "Updater");
  // SetSectionWithRules ignores an empty name, so the previous section "Updater" stays.
  reg.SetSectionWithRules("");
  EXPECT_EQ(reg.Section(), "Updater");
  // The literal "eMPTY", in this exact case, clears the section instead of naming one.
  reg.SetSectionWithRules("eMPTY");
  EXPECT_EQ(reg.Section(), "");
  reg.SetSection("Params");
  EXPECT_EQ(reg.PathText(), "HKEY_CURRENT_USER\\Software\\Ormit\\Params");
  reg.SetTypeSection(tHKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.PathText(), "HKEY_LOCAL_MACHINE\\Software\\Ormit\\Params");
}

// Round-trips each value type through one section, including non-ASCII text with separators and a
// fractional date-time value.
TEST_F(ParamsTest, RegistryReadsWritesAndErrorTexts) {
  auto reg = TKsRegistry::CreateSection("Values");
  reg->SetRootSection(Root);
  reg->WriteInteger("Int", 42);
  reg->WriteString("Text", "Привет; a,b");
  reg->WriteBool("Flag", true);
  reg->WriteDateTime("When", 46000.25);
  reg->WriteCurrency("Money", Currency{123456});
  const uint8_t bytes[3] = {1, 2, 3};
  reg->WriteBinaryData("Bytes", bytes, 3);
  EXPECT_EQ(reg->ReadInteger("Int"), 42);
  EXPECT_EQ(reg->ReadString("Text"), "Привет; a,b");
  EXPECT_TRUE(reg->ReadBool("Flag"));
  EXPECT_EQ(reg->ReadDateTime("When"), 46000.25);
  EXPECT_EQ(reg->ReadCurrency("Money").scaled, 123456);
  uint8_t back[8] = {};
  // ReadBinaryData returns the number of bytes stored (3) rather than the buffer size (8).
  EXPECT_EQ(reg->ReadBinaryData("Bytes", back, 8), 3);
  EXPECT_EQ(back[2], 3);
  // With a default supplied, a missing value returns that default instead of raising.
  EXPECT_EQ(reg->ReadInteger("Missing", 7), 7);
  EXPECT_EQ(reg->ReadString("Missing", "d"), "d");
  EXPECT_EQ(reg->ReadFloat("Missing", 1.5), 1.5);
  // Without a default, a missing value raises an Exception whose message ends with the hive name,
  // Root and the section.
  try {
    reg->ReadInteger("Missing");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Parameter Missing not found in the registry, the path: HKEY_CURRENT_USER" + Root + "Values");
  }
  // With read-only access on an absent key, reads fall back to the default and create no key, so
  // DeleteKey finds nothing and returns false.
  reg->SetTypeAccess(tKEY_READ);
  reg->SetSection("Absent\\Key");
  EXPECT_EQ(reg->ReadInteger("x", 5), 5);
  EXPECT_FALSE(reg->DeleteKey());  // the read made no key
  // Full access and the original section are restored before the value checks, since deleting
  // needs write access.
  reg->SetTypeAccess(tKEY_ALL_ACCESS);
  reg->SetSection("Values");
  EXPECT_TRUE(reg->ValueExists("Int"));
  EXPECT_TRUE(reg->DeleteValue("Int"));
  EXPECT_FALSE(reg->ValueExists("Int"));
}

TEST_F(ParamsTest, AKeyThatCannotBeOpenedNamesThePath) {
  // A store that cannot be made: its folder would have to sit below a file.
  kstest::TempDir dir;
  // The storage root is placed under an ordinary file, so the folder for the store can never be
  // created.
  SetRegistryStorageRoot((dir.WriteFile("plain", "x") / "registry").string());
  TKsRegistry reg;
  reg.SetRootSection(Root);
  reg.SetSection("Sub");
  try {
    reg.WriteInteger("x", 1);
    FAIL() << "the key was opened";
  } catch (const Exception& e) {
    // The message is matched exactly, including the two spaces after "path:".
    EXPECT_EQ(e.Message(), "Impossible to open section in the registry, the path:  HKEY_CURRENT_USER" + Root + "Sub");
  }
}

// Defaults after loading an empty registry: own kind 3, server kind 1, check mode 1, empty path
// and list, the built-in description and section "Updater". The server has not been taken yet.
TEST_F(ParamsTest, DefaultsWithAnEmptyRegistry) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  EXPECT_EQ(params.GetUpdateKind(), 3);
  EXPECT_EQ(params.Get_UpdateKind(), 3);
  EXPECT_EQ(params.GetServerUpdateKind(), 1);
  EXPECT_EQ(params.GetCheckUpdate(), 1);
  EXPECT_EQ(params.GetPath(), "");
  EXPECT_EQ(params.GetResList(), "");
  EXPECT_EQ(params.GetResDescription(), TUpdaterParams::DefaultResDescription());
  EXPECT_EQ(params.CurrentSection(), "Updater");
  EXPECT_FALSE(params.isTakedServer());
  // A separate TRegistry confirms that Load did not even create the key.
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(Root + "Updater"));  // loading writes nothing, not even the key
}

TEST_F(ParamsTest, TheDefaultDescriptionNamesTheShellInUpperCase) {
  // Sets the shell file name global that the default description embeds. The description carries
  // it upper-cased, as "TORVANE.EXE".
  Torvane = "Torvane.exe";
  const std::string text = TUpdaterParams::DefaultResDescription();
  EXPECT_NE(text.find("<ITEM PATH=\"TORVANE.EXE\"/>        <ITEM PATH=\"*.OCX\"/>"), std::string::npos);
  EXPECT_TRUE(text.ends_with("        <ITEM PATH=\"*.BPL\"/>      </ITEM>    </RESOURCE>  </RESOURCE> </RESOURCELIST>"));
  const TXmlNode root = LoadFromXML(text, false);
  ASSERT_TRUE(root);
  std::vector<std::string> names;
  // Resources come out in document order; each is reported as NAME:REQUIRED, giving
  // "INI:0,UPDATER:1,CLIENT:1".
  for (const TXmlNode& r : DescribedResources(root))
    names.push_back(r.GetAttribute("NAME") + ":" + r.GetAttribute("REQUIRED"));
  EXPECT_EQ(Joined(names), "INI:0,UPDATER:1,CLIENT:1");
}

// Setters write to the registry at once, with no separate save call.
TEST_F(ParamsTest, SettersWriteThroughAndLoadReadsBack) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.Set_UpdateKind(1);
  params.SetExPathes("/a;/b");
  params.SetResList("CLIENT;INI");
  TRegistry reg;
  EXPECT_EQ(Opened(reg).ReadInteger("UpdateKind"), 1);
  EXPECT_EQ(reg.ReadString("ExPathes"), "/a;/b");
  // Freeing and reloading proves persistence. The stored list "CLIENT;INI" is split on ';' by
  // GetClientResource.
  FreeUpdaterParams();
  TUpdaterParams& again = UpdaterParams();
  again.Load();
  EXPECT_EQ(again.GetUpdateKind(), 1);
  EXPECT_EQ(Joined(again.GetClientResource()), "CLIENT,INI");
  // Reset restores only the in-memory defaults; the registry still holds 1.
  again.Reset();
  EXPECT_EQ(again.GetUpdateKind(), 3);
  EXPECT_EQ(reg.ReadInteger("UpdateKind"), 1);  // a reset writes nothing
}

// GetUpdateKind reports the server's kind only after SetTakedServer(true). Get_UpdateKind always
// reports the stored own kind (3 here).
TEST_F(ParamsTest, DerivedValues) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetServerUpdateKind(2);
  EXPECT_EQ(params.GetUpdateKind(), 3);  // until the server supplied a kind in this process
  params.SetTakedServer(true);
  EXPECT_EQ(params.GetUpdateKind(), 2);
  EXPECT_EQ(params.Get_UpdateKind(), 3);
  params.Set_UpdateKind(0);
  params.SetCheckUpdate(2);
  EXPECT_EQ(params.GetCheckUpdate(), 3);
  params.Set_UpdateKind(1);
  EXPECT_EQ(params.GetCheckUpdate(), 2);
  // While no own path is stored, GetPath falls back to the server path.
  params.SetServerPath("/srv/share");
  EXPECT_EQ(params.GetPath(), "/srv/share");
  // Storing a path equal to the server path writes an empty value, so the parameter keeps
  // following the server's path.
  params.SetPath("/srv/share");
  TRegistry reg;
  EXPECT_EQ(Opened(reg).ReadString("Path"), "");
  params.SetPath("/own");
  EXPECT_EQ(params.GetPath(), "/own");
  params.SetPath("/SRV/share");  // compared with regard to case
  EXPECT_EQ(reg.ReadString("Path"), "/SRV/share");
  // Splitting keeps spaces and trailing empty entries: "CLIENT; INI;" yields {"CLIENT", " INI",
  // ""}. An empty list yields no entries at all.
  params.SetResList("CLIENT; INI;");
  EXPECT_EQ(Joined(params.GetClientResource()), "CLIENT, INI,");
  params.SetResList("");
  EXPECT_TRUE(params.GetClientResource().empty());
}

// The first SetValue for a name fixes its type, and later values are converted to it. A bool true
// becomes 1, and the text "2" becomes 2.
TEST_F(ParamsTest, ValuesKeepTheirTypeAndUnknownNamesRaise) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetValue("CheckUpdate", true);  // converted to the integer type fixed first
  EXPECT_EQ(std::get<int32_t>(params.GetValue("CheckUpdate")), 1);
  params.SetValue("CheckUpdate", std::string("2"));
  EXPECT_EQ(params.GetCheckUpdate(), 2);
  struct {
    TParamValue value;
    std::string message;
  } bad[] = {{int64_t{5}, "Параметр int64 пока не обрабатывается"}, {1.5, "Неверный тип параметра"}};
  for (const auto& c : bad) {
    try {
      params.SetValue("NewOne", c.value);
      FAIL() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  try {
    params.GetValue("Nope");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Параметр Nope не найден");
  }
  // Listeners can only be attached to names that exist.
  EXPECT_THROW(params.addListener("Nope", MakeParamsListener([] {})), Exception);
}

// Listeners are kept once per name and run in registration order. They run only when a value
// actually changes. Trace: "/y" gives "12"; after removing first, "/z" gives "2"; total "122".
TEST_F(ParamsTest, ListenersHearChangesOnlyAndOnce) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetExPathes("/x");
  std::string heard;
  const auto first = MakeParamsListener([&] { heard += "1"; });
  const auto second = MakeParamsListener([&] { heard += "2"; });
  params.addListener("ExPathes", first);
  params.addListener("ExPathes", second);
  params.addListener("ExPathes", first);  // registered once
  // Setting the same value again calls no listener and writes nothing.
  params.SetExPathes("/x");               // the same value: nobody hears it, nothing written
  {
    TRegistry reg;
    Opened(reg).DeleteValue("ExPathes");
  }
  // The in-memory value is still "/x", so nothing is written back, even though the registry no
  // longer holds it.
  params.SetExPathes("/x");
  TRegistry reg;
  EXPECT_FALSE(Opened(reg).ValueExists("ExPathes"));
  params.SetExPathes("/y");
  params.removeListener("ExPathes", first);
  params.SetExPathes("/z");
  EXPECT_EQ(heard, "122");
  params.Load();  // loading calls no listener
  EXPECT_EQ(heard, "122");
}

// An unparsable description is swapped for the default, both in the returned element and in the
// registry.
TEST_F(ParamsTest, ABrokenDescriptionIsReplacedByTheDefault) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetResDescription("<RESOURCELIST><broken");
  const TXmlNode root = params.GetResDescElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.Name(), "RESOURCELIST");
  TRegistry reg;
  EXPECT_EQ(Opened(reg).ReadString("ResDescription"), TUpdaterParams::DefaultResDescription());
}

// Names in the stored list match the description case-insensitively and are reported in the
// description's spelling and order. Required resources are always included, and listed names
// missing from the description ("gone") are dropped.
TEST_F(ParamsTest, ResourceSelection) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetResList("opt1;OPT2;gone");
  const TXmlNode description = LoadFromXML(
      Description(Resource("UPDATER", "1") + Resource("CLIENT", "1") + Resource("OPT1", "0") + Resource("opt3", "0") +
                  Resource("opt2", "0")),
      true);
  EXPECT_EQ(Joined(params.GetResNames(description, true)), "UPDATER,CLIENT,OPT1,opt2");
  // With false, UPDATER is left out while the other required resource, CLIENT, stays.
  EXPECT_EQ(Joined(params.GetResNames(description, false)), "CLIENT,OPT1,opt2");
  // UpdateResList stores the false-selection joined with ';'.
  params.UpdateResList(description);
  EXPECT_EQ(params.GetResList(), "CLIENT;OPT1;opt2");  // never UPDATER; a vanished resource leaves
}

// GetResData uses the server's description when it parses. Otherwise it uses the stored, here
// default, description, whose CAPTION is checked.
TEST_F(ParamsTest, ResDataPrefersAServerDescriptionThatParses) {
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  EXPECT_EQ(params.GetResData().GetAttribute("CAPTION"), "Список ресурсов");
  params.SetServerResDescription("<RESOURCELIST CAPTION=\"server\"/>");
  EXPECT_EQ(params.GetResData().GetAttribute("CAPTION"), "server");
  params.SetServerResDescription("not xml");
  EXPECT_EQ(params.GetResData().GetAttribute("CAPTION"), "Список ресурсов");
}

// The connection ini starts from the client ini at IniFileName and merges the update-server text
// over it. Section and key names match regardless of case. A value containing ';' is kept whole.
TEST_F(ParamsTest, ConnectionIniFileMergesTheUpdateServerSettings) {
  kstest::TempDir client;
  IniFileName = client.WriteFile("Kelda2Clnt.ini", "[COMMON]\r\nURL=http://main\r\nHttpLib=INDY\r\n").string();
  TUpdaterParams& params = UpdaterParams();
  params.Load();
  params.SetUpdateServerIni("[common]\r\nurl=http://update:8080/a;b\r\n[EXTRA]\r\nk=v\r\n");
  auto ini = params.CreateConnectionIniFile();
  EXPECT_EQ(ini->ReadString("COMMON", "URL", ""), "http://update:8080/a;b");
  EXPECT_EQ(ini->ReadString("COMMON", "HttpLib", ""), "INDY");
  EXPECT_EQ(ini->ReadString("EXTRA", "K", ""), "v");
  // Once the server supplies its own text, its URL is what the connection file shows.
  params.SetServerUpdateIni("[COMMON]\r\nURL=http://from-server\r\n");
  EXPECT_EQ(params.CreateConnectionIniFile()->ReadString("COMMON", "URL", ""), "http://from-server");
  // The merge happens only in the returned object; the client ini on disk is unchanged.
  EXPECT_EQ(kstest::ReadFile(IniFileName), "[COMMON]\r\nURL=http://main\r\nHttpLib=INDY\r\n");
}

}  // namespace
