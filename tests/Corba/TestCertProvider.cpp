// A certificate provider for the tests: answers "<value>:<user>" (or what a
// test set through an export) and records the order in which it was asked,
// read back through an export.
#include <map>
#include <string>

#include "ComObject.h"
#include "SSLCertificateIntf.h"

namespace {

std::string& CallLog() {
  static std::string log;
  return log;
}

// Values set by a test, by value name ("A" to "D").
std::map<std::string, std::string>& SetAnswers() {
  static std::map<std::string, std::string> answers;
  return answers;
}

class TTestProvider : public TComObject<ISSLCertificateProvider> {
public:
  HRESULT GetCertificate(const std::string& AUserName, std::string* AValue) override {
    return Answer("A", AUserName, AValue);
  }
  HRESULT GetPrivateKey(const std::string& AUserName, std::string* AValue) override {
    return Answer("B", AUserName, AValue);
  }
  HRESULT GetKeyPassword(const std::string& AUserName, std::string* AValue) override {
    return Answer("C", AUserName, AValue);
  }
  HRESULT GetAuthority(std::string* AValue) override { return Answer("D", "", AValue); }

private:
  static HRESULT Answer(const char* AName, const std::string& AUserName, std::string* AValue) {
    if (!AValue) return E_POINTER;
    CallLog() += std::string(AName) + "(" + AUserName + ")";
    auto set = SetAnswers().find(AName);
    *AValue = set != SetAnswers().end() ? set->second : std::string(AName) + ":" + AUserName;
    return S_OK;
  }
};

}  // namespace

constexpr TGUID CLSID_TestCertProvider = KS_GUID("{3E5B1C2A-7D4F-4A1B-9C8E-2F6A5B4C3D21}");

extern "C" KS_EXPORT const char* KsTestCertProviderCalls() { return CallLog().c_str(); }

// AValue answers for AName ("A" to "D") from now on; a null AValue restores "<name>:<user>".
extern "C" KS_EXPORT void KsTestCertProviderAnswer(const char* AName, const char* AValue) {
  if (AValue) SetAnswers()[AName] = AValue;
  else SetAnswers().erase(AName);
}

extern "C" KS_EXPORT HRESULT DllGetClassObject(const TGUID& clsid, const TGUID& iid, void** out) {
  if (clsid == CLSID_TestCertProvider) return CreateClassFactory<TTestProvider>(iid, out);
  return NoClassObject(out);
}
