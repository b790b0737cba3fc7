// The CORBA transport and the bridge library on their own: locations built
// from the settings, the bridge found beside the program or served from the
// updater's copy, calls while disconnected, lengths the bridge refuses, a
// certificate login that leaves the certificate provider alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "BridgeCopy.h"
#include "ComDispatch.h"
#include "ComErrorInfo.h"
#include "ComMemory.h"
#include "CompressionUtils.h"
#include "CorbaIntf.h"
#include "KsComObj.h"
#include "KsFolders.h"
#include "NError.h"
#include "RefusedPort.h"
#include "SessionFixture.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace sessiontest {
namespace {

// Each helper builds the corbaloc address of one provider object on a host; an empty host gives an
// address with nothing between "@" and "/".
std::string SP(const std::string& AHost) { return "corbaloc:iiop:1.2@" + AHost + "/SessionProvider"; }
std::string DSP(const std::string& AHost) { return "corbaloc:iiop:1.2@" + AHost + "/DataSetProvider"; }
std::string TE(const std::string& AHost) { return "corbaloc:iiop:1.2@" + AHost + "/TransactEngine"; }

// When the settings name no locations, each ';'-separated server entry yields one address per
// provider, joined by ';' in the same order. An empty entry gives an empty-host address. An
// explicit TransactEngine entry replaces the derived engine list, while the other two lists stay
// derived.
TEST(CorbaLocations, BuiltFromTheServersWhereTheSettingsGiveNone) {
  struct {
    const char* what;
    std::string server, explicitEngine;
    std::string session, dataSet, engine;
  } cases[] = {
      {"one server", "a:1", "", SP("a:1"), DSP("a:1"), TE("a:1")},
      {"two servers", "a:1;b:2", "", SP("a:1") + ";" + SP("b:2"), DSP("a:1") + ";" + DSP("b:2"),
       TE("a:1") + ";" + TE("b:2")},
      {"empty entries kept", "a:1;", "", SP("a:1") + ";" + SP(""), DSP("a:1") + ";" + DSP(""), TE("a:1") + ";" + TE("")},
      {"explicit engine wins", "a:1;b:2", "corbaloc:iiop:1.2@c:3/Engine", SP("a:1") + ";" + SP("b:2"),
       DSP("a:1") + ";" + DSP("b:2"), "corbaloc:iiop:1.2@c:3/Engine"},
  };
  for (const auto& c : cases) {
    TMemIniFile settings = CorbaSettings(c.server);
    if (!c.explicitEngine.empty()) settings.WriteString("CORBA", "TransactEngine", c.explicitEngine);
    TCorbaIntf corba(&settings);
    EXPECT_EQ(corba.SessionProviderLocation(), c.session) << c.what;
    EXPECT_EQ(corba.DataSetProviderLocation(), c.dataSet) << c.what;
    EXPECT_EQ(corba.TransactEngineLocation(), c.engine) << c.what;
    // SSL stays off unless the settings turn it on.
    EXPECT_FALSE(corba.UseSSL());
  }
}

TEST(CorbaLocations, NoLocationsAtAllNameTheSettingsFile) {
  kstest::TempDir dir;
  // These settings have a server mode and SSL but no servers and no explicit locations.
  const fs::path file = dir.WriteFile("Kelda2Clnt.ini", "[SERVER]\r\nServerMode=CORBA\r\n[CORBA]\r\nUseSSL=TRUE\r\n");
  TMemIniFile settings(file.string());
  try {
    TCorbaIntf corba(&settings);
    FAIL() << "built without locations";
  } catch (const Exception& E) {
    // The message names the settings file path.
    EXPECT_EQ(E.Message(), "В ini-файле '" + file.string() + "' не найдены параметры соединения к серверу");
  }
  // Two explicit locations are not enough either.
  settings.WriteString("CORBA", "SessionProvider", SP("a:1"));
  settings.WriteString("CORBA", "DataSetProvider", DSP("a:1"));
  // With two explicit locations construction still fails; adding the third, TransactEngine, lets
  // it succeed, and the SSL switch is then read.
  EXPECT_THROW(TCorbaIntf corba(&settings), Exception);
  settings.WriteString("CORBA", "TransactEngine", TE("a:1"));
  TCorbaIntf corba(&settings);
  EXPECT_TRUE(corba.UseSSL());
}

class CorbaTransportTest : public KernelTest {
protected:
  // Each call makes a fresh transport on the reference server's CORBA address.
  std::unique_ptr<TCorbaIntf> Transport() {
    TMemIniFile settings = CorbaSettings(server.CorbaServer());
    return std::make_unique<TCorbaIntf>(&settings);
  }
  std::string LogText() const { return kstest::ReadFile(LogFileName()); }

  kstest::RefServer server;
};

TEST_F(CorbaTransportTest, CallsWhileDisconnectedRaiseAConnectionError) {
  auto corba = Transport();
  // Each call must raise ENError with E_ABORT and a message containing "not connected".
  auto expectNotConnected = [&](const std::function<void()>& ACall, const char* AWhat) {
    try {
      ACall();
      ADD_FAILURE() << AWhat << " ran without a connection";
    } catch (const ENError& E) {
      EXPECT_EQ(E.Code(), E_ABORT) << AWhat;
      EXPECT_NE(E.Message().find("not connected"), std::string::npos) << E.Message();
    }
  };
  for (int round = 0; round < 2; ++round) {  // before Connect, and after Disconnect
    expectNotConnected([&] { corba->ProcessJob("<DIAG action=\"echo\" text=\"x\"/>", false); }, "ProcessJob");
    expectNotConnected([&] { corba->StartJob("<JOB action=\"run\"/>"); }, "StartJob");
    expectNotConnected([&] { corba->GetJobStatus(1); }, "GetJobStatus");
    expectNotConnected([&] { corba->FetchJob(1); }, "FetchJob");
    expectNotConnected([&] { corba->CancelJob(1); }, "CancelJob");
    expectNotConnected([&] { corba->GetMetadata("BUDGETS"); }, "GetMetadata");
    // Between the two rounds a real connection must work, and Disconnect must leave the transport
    // disconnected for the second round.
    corba->Connect("nobody", false);
    EXPECT_EQ(corba->ProcessJob("<DIAG action=\"echo\" text=\"соединение\"/>", true),
              "<RESULT><![CDATA[соединение]]></RESULT>");
    corba->Disconnect();
    EXPECT_FALSE(corba->Connected());
  }
}

TEST_F(CorbaTransportTest, TheBridgeRefusesImpossibleLengthsAndHandsOutTaskAllocatorBuffers) {
  auto corba = Transport();
  corba->Connect("nobody", false);  // registers the bridge beside the program
  // The bridge registered by Connect is reached through its COM name and is given the engine
  // location before it is activated.
  ComPtr<ITransactEngine> engine = CreateComObj("Durnex.TransactEngine").As<ITransactEngine>();
  SafeCallCheck(engine->SetLocation(corba->TransactEngineLocation()));
  SafeCallCheck(engine->SetActive(true));
  ComPtr<ITransactEngineEx> ex = engine.As<ITransactEngineEx>();
  // The outputs are preset to non-empty values so the test can see the bridge clear them on
  // failure.
  int32_t length = 7;
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  const std::string task = "<DIAG action=\"echo\" text=\"ok\"/>";
  HRESULT hr = ex->ProcessJob(-1, reinterpret_cast<const uint8_t*>(task.data()), &length, &data);
  // A negative length is refused with E_INVALIDARG, null data, zero length and error info
  // describing the length.
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);
  TExcepInfo info;
  ASSERT_TRUE(TakeErrorInfo(info));
  EXPECT_EQ(info.Description, "Неверная длина задания: -1");
  // A positive length with null data is refused as well; TakeErrorInfo consumes the pending error
  // so it does not carry into the next call.
  EXPECT_EQ(ex->ProcessJob(5, nullptr, &length, &data), E_INVALIDARG);
  TakeErrorInfo(info);
  SafeCallCheck(ex->ProcessJob(static_cast<int32_t>(task.size()), reinterpret_cast<const uint8_t*>(task.data()),
                               &length, &data));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)),
            "<RESULT><![CDATA[ok]]></RESULT>");
  // The answer buffer comes from the COM task allocator, and the caller frees it.
  CoTaskMemFree(data);
  // Late binding reaches the same operations and reports the server's failure.
  try {
    // GetJobStatus is called through IDispatch, and the server's failure for an unknown job comes
    // back as EOleException with the server's text.
    InvokeByName(engine.As<IDispatch>().Get(), "GetJobStatus", {TVariant(99999)});
    ADD_FAILURE() << "an unknown job has a status";
  } catch (const EOleException& E) {
    EXPECT_EQ(E.Message(), "Job not found");
  }
  // Placeholders of the contract answer E_NOTIMPL.
  EXPECT_EQ(engine->Reserved1(), E_NOTIMPL);
  EXPECT_EQ(engine->EngineReserved3(), E_NOTIMPL);
  corba->Disconnect();
}

TEST_F(CorbaTransportTest, AnAnswerThatCannotBeDecodedIsAPayloadError) {
  auto corba = Transport();
  corba->Connect("nobody", false);
  // Bytes that are not UTF-8, echoed back: the answer cannot be read as text.
  EXPECT_THROW(corba->ProcessJob("<DIAG action=\"echo\" text=\"\xFF\xFE\"/>", false), EPayloadError);
  // The transport goes on working after the failed decoding.
  EXPECT_EQ(corba->ProcessJob("<DIAG action=\"echo\" text=\"дальше\"/>", false),
            "<RESULT><![CDATA[дальше]]></RESULT>");
  corba->Disconnect();
}

std::string MappedFiles() {
  // Reads the Linux list of files mapped into this process, used to see which bridge library file
  // is loaded.
  std::ifstream maps("/proc/self/maps");
  return std::string((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
}

TEST_F(CorbaTransportTest, BridgeServedFromTheUpdatersCopy) {
  const std::string installed = std::string(KS_BIN_DIR) + "/durnex.dll";
  // Loaded modules stay: an earlier test of this process may have loaded the installed one.
  const bool loadedBefore = MappedFiles().find(installed) != std::string::npos;
  kstest::TempDir client;
  // The client folder holds its own bridge file, from which TBridgeCopy makes the copy.
  fs::copy_file(installed, client.Path() / "durnex.dll");
  TBridgeCopy copy;
  copy.Make(client.Str());
  ASSERT_FALSE(copy.Path().empty());
  auto corba = Transport();
  corba->Connect("nobody", false);
  EXPECT_EQ(corba->ProcessJob("<DIAG action=\"echo\" text=\"копия\"/>", false), "<RESULT><![CDATA[копия]]></RESULT>");
  const std::string mapped = MappedFiles();
  // The copy made by TBridgeCopy must be the mapped file that serves the calls.
  EXPECT_NE(mapped.find(copy.Path()), std::string::npos);
  if (!loadedBefore) {
    EXPECT_EQ(mapped.find(installed), std::string::npos) << "the installed bridge was loaded beside the copy";
  }
  corba->Disconnect();
}

// MaxAnswerSize of section HTTP bounds CORBA answers too: a plain answer above
// it and a compressed one that would inflate past it both fail.
TEST_F(CorbaTransportTest, AnswersAreBoundedByMaxAnswerSize) {
  TMemIniFile settings = CorbaSettings(server.CorbaServer());
  // A limit of "1" in section HTTP rejects a 1500000-byte generated answer, plain or compressed,
  // yet still lets a 500000-byte compressed answer through.
  settings.WriteString("HTTP", "MaxAnswerSize", "1");
  TCorbaIntf corba(&settings);
  corba.Connect("nobody", false);
  const std::string large = "<DIAG action=\"generate\" size=\"1500000\"/>";
  for (bool compressed : {false, true}) EXPECT_THROW(corba.ProcessJob(large, compressed), EAnswerTooLarge) << compressed;
  EXPECT_EQ(corba.ProcessJob("<DIAG action=\"generate\" size=\"500000\"/>", true).size(), 500000u);
  corba.Disconnect();
}

TEST_F(CorbaTransportTest, OfTwoServersTheOneThatAnswersServes) {
  kstest::RefusedPort down;
  // The first server is a port that refuses connections; the second is the reference server.
  TMemIniFile settings = CorbaSettings("127.0.0.1:" + std::to_string(down.Port()) + ";" + server.CorbaServer());
  TCorbaIntf corba(&settings);
  corba.Connect("nobody", false);
  // Calls still succeed with the refused server listed first, a metadata request included.
  EXPECT_EQ(corba.ProcessJob("<DIAG action=\"echo\" text=\"второй\"/>", true), "<RESULT><![CDATA[второй]]></RESULT>");
  EXPECT_TRUE(corba.GetMetadata("BUDGETS").IsArray());
  corba.Disconnect();
  // Both down: the connection error of the HTTP transport.
  TMemIniFile none = CorbaSettings("127.0.0.1:" + std::to_string(down.Port()));
  TCorbaIntf lost(&none);
  // Connect does not raise when no server is reachable; the failure shows at the first call.
  lost.Connect("nobody", false);
  try {
    lost.ProcessJob("<DIAG action=\"echo\" text=\"x\"/>", false);
    FAIL() << "a refused server answered";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Code(), E_ABORT);
    // The message starts with the fixed connection-lost text followed by the CORBA TRANSIENT
    // error.
    EXPECT_EQ(E.Msg().rfind("Нет соединения с сервером приложений.\r\rCORBA TRANSIENT", 0), 0u) << E.Msg();
  }
}

TEST_F(CorbaTransportTest, ACallLongerThanItsTimeOutIsALostConnection) {
  auto corba = Transport();
  corba->Connect("nobody", false);
  ComPtr<ITransactEngine> engine = CreateComObj("Durnex.TransactEngine").As<ITransactEngine>();
  SafeCallCheck(engine->SetLocation(corba->TransactEngineLocation()));
  SafeCallCheck(engine->SetActive(true));
  // The timeout is set on the engine itself, and a negative value is refused with E_INVALIDARG.
  SafeCallCheck(engine->SetCallTimeout(300));
  EXPECT_EQ(engine->SetCallTimeout(-1), E_INVALIDARG);
  ComPtr<ITransactEngineEx> ex = engine.As<ITransactEngineEx>();
  const std::string task = "<DIAG action=\"sleep\" ms=\"2000\"/>";
  int32_t length = 0;
  uint8_t* data = nullptr;
  const auto started = std::chrono::steady_clock::now();
  // A 2000 ms sleep task under the short timeout fails with E_ABORT in under 1500 ms, long before
  // the sleep would end. It returns no data and error info naming CORBA TIMEOUT.
  EXPECT_EQ(ex->ProcessJob(static_cast<int32_t>(task.size()), reinterpret_cast<const uint8_t*>(task.data()), &length,
                           &data),
            E_ABORT);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(data, nullptr);
  TExcepInfo info;
  ASSERT_TRUE(TakeErrorInfo(info));
  EXPECT_NE(info.Description.find("CORBA TIMEOUT"), std::string::npos) << info.Description;
  // The ORB's default again: the same task completes.
  SafeCallCheck(engine->SetCallTimeout(0));
  SafeCallCheck(ex->ProcessJob(static_cast<int32_t>(task.size()), reinterpret_cast<const uint8_t*>(task.data()),
                               &length, &data));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)), "<RESULT slept=\"2000\"/>");
  CoTaskMemFree(data);
  corba->Disconnect();
}

TEST_F(CorbaTransportTest, CertificateLoginNeverAsksTheProviderAndSaysSoInTheLog) {
  TMemIniFile settings = CorbaSettings(server.CorbaServer());
  // SSL is on and names a provider that does not exist.
  settings.WriteString("CORBA", "UseSSL", "TRUE");
  settings.WriteString("CORBA", "SSLProvider", "NoSuch.Provider");  // asking it would fail
  TCorbaIntf corba(&settings);
  // With an empty user and the certificate flag, the login goes ahead without asking the provider,
  // and the echo works over the channel.
  corba.Connect("", true);
  EXPECT_EQ(corba.ProcessJob("<DIAG action=\"echo\" text=\"без SSL\"/>", false), "<RESULT><![CDATA[без SSL]]></RESULT>");
  // The log records that the channel was not secured by the named provider.
  EXPECT_NE(LogText().find("CORBA: certificate login, the channel is not secured by the certificate provider "
                           "NoSuch.Provider"),
            std::string::npos)
      << LogText();
  corba.Disconnect();
}

}  // namespace
}  // namespace sessiontest
