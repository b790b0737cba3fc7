#include "LocalKernelRef.h"

#include <map>
#include <mutex>

#include "ComErrorInfo.h"
#include "KsText.h"
#include "NError.h"

namespace {

// Objects are told apart by their identity (IUnknown); the entry goes when the
// object is closed and the address is reused, because the next SupportHelp for
// that address replaces it.
std::map<IUnknown*, std::string>& Topics() {
  static auto* topics = new std::map<IUnknown*, std::string>();
  return *topics;
}

IUnknown* IdentityOf(IClientObject* AObject) {
  ComPtr<IUnknown> identity;
  if (!AObject || Failed(AObject->QueryInterface(IUnknown::IID, identity.ReleaseAndGetAddressOf()))) return nullptr;
  return identity.Get();
}

}  // namespace

ComPtr<ILocalKernel>& LocalKernel() {
  static auto* kernel = new ComPtr<ILocalKernel>();  // never destroyed: no release after the plug-ins are gone
  return *kernel;
}

void ReleaseLocalKernel() {
  ComPtr<ILocalKernel> kernel = std::move(LocalKernel());
  LocalKernel() = nullptr;
  if (kernel) SafeCallCheck(kernel->Close(true));
}

std::string HelpTopic(const std::string& AName, int AKind) {
  static const char* const folders[] = {"modules", "references", "documents", "processors", "objects"};
  if (AKind < 0 || AKind > 4) throw ENError("Неизвестный вид объекта " + std::to_string(AKind), -1);
  return std::string("/") + folders[AKind] + "/" + LowerCase(AName) + ".htm";
}

void SupportHelp(IClientObject* AObject, const std::string& AName, int AKind) {
  const std::string topic = HelpTopic(AName, AKind);
  if (IUnknown* identity = IdentityOf(AObject)) Topics()[identity] = topic;
}

std::string HelpTopicOf(IClientObject* AObject) {
  auto it = Topics().find(IdentityOf(AObject));
  return it == Topics().end() ? std::string() : it->second;
}
