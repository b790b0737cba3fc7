// The secured channel end to end: a password login with UseSSL asks the
// certificate provider for file names, the bridge reaches the server's
// objects over TLS with them, and a server it cannot trust (or one that does
// not speak TLS) is refused with the reason.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <string>

#include "CorbaIntf.h"
#include "KsComObj.h"
#include "KsExceptions.h"
#include "NError.h"
#include "RefServer.h"
#include "SessionFixture.h"
#include "TempDir.h"
#include "TestCertificate.h"

namespace fs = std::filesystem;

namespace sessiontest {
namespace {

// The test provider, loaded for the whole test: what it answers and the order it was asked in.
class TProviderModule {
public:
  TProviderModule() : FModule(dlopen(KS_TEST_CERT_PROVIDER, RTLD_NOW)) {
    if (!FModule) throw std::runtime_error(dlerror());
  }
  ~TProviderModule() {
    for (const char* name : {"A", "B", "C", "D"}) Answer(name, nullptr);
    dlclose(FModule);
  }
  void Answer(const char* AName, const char* AValue) {
    reinterpret_cast<void (*)(const char*, const char*)>(dlsym(FModule, "KsTestCertProviderAnswer"))(AName, AValue);
  }
  std::string Calls() { return reinterpret_cast<const char* (*)()>(dlsym(FModule, "KsTestCertProviderCalls"))(); }

private:
  void* FModule;
};

fs::path Folder(const kstest::TempDir& ADir, const char* AName) {
  fs::create_directories(ADir.Path() / AName);
  return ADir.Path() / AName;
}

class CorbaSecuredTest : public KernelTest {
protected:
  CorbaSecuredTest()
      : serverCert(httptest::WriteTestCertificate(Folder(dir, "server"))),
        clientCert(httptest::WriteTestCertificate(Folder(dir, "client"))),
        strangerCert(httptest::WriteTestCertificate(Folder(dir, "stranger"))),
        server({"--corba-ssl-port", "0", "--tls-cert", serverCert.CertFile.string(), "--tls-key",
                serverCert.KeyFile.string()}) {
    RegisterTypeLibFile(KS_TEST_CERT_PROVIDER);
  }

  // The provider names the client's certificate and key, and AAuthority as the trusted authorities.
  void ProvideFiles(const fs::path& AAuthority) {
    provider.Answer("A", clientCert.CertFile.c_str());
    provider.Answer("B", clientCert.KeyFile.c_str());
    provider.Answer("C", "");
    provider.Answer("D", AAuthority.c_str());
  }

  TMemIniFile SecuredSettings(int APort) {
    TMemIniFile settings = CorbaSettings("127.0.0.1:" + std::to_string(APort));
    settings.WriteString("CORBA", "UseSSL", "true");
    settings.WriteString("CORBA", "SSLProvider", "KsTestCert.Provider");
    return settings;
  }

  kstest::TempDir dir;
  httptest::TTestCertificate serverCert, clientCert, strangerCert;
  kstest::RefServer server;
  TProviderModule provider;
};

TEST_F(CorbaSecuredTest, PasswordLoginRunsTasksOverTheSecuredChannel) {
  ProvideFiles(serverCert.CertFile);  // the server's certificate is its own authority
  TMemIniFile settings = SecuredSettings(server.CorbaSslPort());
  TCorbaIntf corba(&settings);
  corba.Connect("root", false);
  EXPECT_EQ(provider.Calls(), "B(root)C(root)D()A(root)");
  EXPECT_EQ(corba.ProcessJob("<DIAG action=\"echo\" text=\"защищённый\"/>", true),
            "<RESULT><![CDATA[защищённый]]></RESULT>");
  EXPECT_TRUE(corba.GetMetadata("BUDGETS").IsArray());
  corba.Disconnect();
  EXPECT_FALSE(corba.Connected());

  // The same port without the secured channel gets no answer: it speaks only TLS.
  TMemIniFile plain = CorbaSettings("127.0.0.1:" + std::to_string(server.CorbaSslPort()));
  TCorbaIntf clear(&plain);
  clear.Connect("root", false);
  EXPECT_THROW(clear.ProcessJob("<DIAG action=\"echo\" text=\"x\"/>", false), ENError);
  clear.Disconnect();
  // And a plain connection after the secured one, in the same process, still works.
  TMemIniFile open = CorbaSettings(server.CorbaServer());
  TCorbaIntf again(&open);
  again.Connect("root", false);
  EXPECT_EQ(again.ProcessJob("<DIAG action=\"echo\" text=\"открытый\"/>", false), "<RESULT><![CDATA[открытый]]></RESULT>");
  again.Disconnect();
}

TEST_F(CorbaSecuredTest, AServerThatCannotBeTrustedIsAConnectionErrorSayingWhy) {
  struct {
    const char* what;
    bool stranger;  // trust another authority than the server's
    bool plainPort;
    const char* reason;
  } cases[] = {
      {"untrusted certificate", true, false, "сертификат сервера не признан"},
      {"server without TLS", false, true, "сервер не ответил по TLS"},
  };
  for (const auto& c : cases) {
    ProvideFiles(c.stranger ? strangerCert.CertFile : serverCert.CertFile);
    TMemIniFile settings = SecuredSettings(c.plainPort ? server.CorbaPort() : server.CorbaSslPort());
    TCorbaIntf corba(&settings);
    corba.Connect("root", false);
    try {
      corba.ProcessJob("<DIAG action=\"echo\" text=\"x\"/>", false);
      ADD_FAILURE() << c.what << ": answered";
    } catch (const ENError& E) {
      EXPECT_EQ(E.Code(), E_ABORT) << c.what;
      EXPECT_EQ(E.Msg().rfind("Нет соединения с сервером приложений.", 0), 0u) << E.Msg();
      EXPECT_NE(E.Msg().find(c.reason), std::string::npos) << c.what << ": " << E.Msg();
    }
    corba.Disconnect();
  }
}

TEST_F(CorbaSecuredTest, CertificateValuesThatCannotBeUsedAreRefusedAtConnectNamingTheFile) {
  const fs::path missing = dir.Path() / "missing.pem";
  struct {
    const char* what;
    const char* value;
    fs::path file;
    const char* text;
  } cases[] = {
      {"missing authorities", "D", missing, "центров сертификации"},
      {"missing certificate", "A", missing, "сертификат"},
      {"key of another certificate", "B", strangerCert.KeyFile, "не подходит"},
  };
  for (const auto& c : cases) {
    ProvideFiles(serverCert.CertFile);
    provider.Answer(c.value, c.file.c_str());
    TMemIniFile settings = SecuredSettings(server.CorbaSslPort());
    TCorbaIntf corba(&settings);
    try {
      corba.Connect("root", false);
      ADD_FAILURE() << c.what << ": connected";
    } catch (const EOleSysError& E) {
      EXPECT_EQ(E.ErrorCode(), E_INVALIDARG) << c.what;
      EXPECT_NE(E.Message().find(c.text), std::string::npos) << c.what << ": " << E.Message();
      EXPECT_NE(E.Message().find(c.file.string()), std::string::npos) << c.what << ": " << E.Message();
    }
    corba.Disconnect();
  }
}

}  // namespace
}  // namespace sessiontest
