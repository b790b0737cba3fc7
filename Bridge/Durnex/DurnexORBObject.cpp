#include "DurnexObjects.h"
#include "DurnexOrb.h"

namespace {

constexpr const char* SOrbSource = "Durnex.ORB";
constexpr int32_t SClientOnly = 1;

}  // namespace

TORBObject::TORBObject() : TDispatchObject(SOrbSource) {
  FMembers.Add(2, "InitORB", TInvokeKind::ikMethod, [this](std::vector<TVariant>& args) -> TVariant {
    if (args.size() != 1 || !std::holds_alternative<int64_t>(args[0].value))
      throw EOleSysError("InitORB(flags)", DISP_E_BADPARAMCOUNT);
    SafeCallCheck(InitORB(static_cast<int32_t>(std::get<int64_t>(args[0].value))));
    return {};
  });
}

HRESULT TORBObject::InitORB(int32_t AFlags) {
  return BridgeCall(SOrbSource, [&] {
    if (AFlags != SClientOnly)
      throw EOleSysError("Неизвестный режим ORB: " + std::to_string(AFlags), E_INVALIDARG);
    BridgeOrb();
    // A new connection starts plain; SetUseSSL secures it.
    SecureChannelOff();
  });
}

HRESULT TORBObject::SetUseSSL(bool AUseSSL) {
  return BridgeCall(SOrbSource, [&] {
    FUseSSL = AUseSSL;
    Publish();
  });
}

HRESULT TORBObject::Keep(std::string& AField, const std::string& AValue) {
  return BridgeCall(SOrbSource, [&] {
    AField = AValue;
    Publish();
  });
}

// The values are read when the remote objects bind, so their order of arrival does not matter.
void TORBObject::Publish() {
  if (FUseSSL) SecureChannelOn(FSettings);
  else SecureChannelOff();
}
