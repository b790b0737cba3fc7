#include "LocalKernelRef.h"

#include <map>

#include "ComErrorInfo.h"
#include "KsText.h"
#include "NError.h"

namespace {

// By the object's IClientObject; a client object's base forgets its entry
// when it is freed (ForgetHelpTopic), so a later object at the same address
// starts without one.
std::map<IClientObject*, std::string>& Topics() {
  static auto* topics = new std::map<IClientObject*, std::string>();
  return *topics;
}

}  // namespace

ComPtr<ILocalKernel>& LocalKernel() {
  static auto* kernel = new ComPtr<ILocalKernel>();  // never destroyed: no release after the plug-ins are gone
  return *kernel;
}

void ReleaseLocalKernel() {
  ComPtr<ILocalKernel> kernel = std::move(LocalKernel());
  LocalKernel() = nullptr;
  if (kernel) CheckCall(kernel->Close(true));
}

std::string HelpTopic(const std::string& AName, int AKind) {
  static const char* const folders[] = {"modules", "references", "documents", "processors", "objects"};
  if (AKind < 0 || AKind > 4) throw ENError("Неизвестный вид объекта " + std::to_string(AKind), -1);
  return std::string("/") + folders[AKind] + "/" + LowerCase(AName) + ".htm";
}

void SupportHelp(IClientObject* AObject, const std::string& AName, int AKind) {
  const std::string topic = HelpTopic(AName, AKind);
  if (AObject) Topics()[AObject] = topic;
}

void ForgetHelpTopic(IClientObject* AObject) { Topics().erase(AObject); }

std::string HelpTopicOf(IClientObject* AObject) {
  auto it = Topics().find(AObject);
  return it == Topics().end() ? std::string() : it->second;
}
