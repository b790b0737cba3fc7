#include "DurnexObjects.h"
#include "DurnexOrb.h"

namespace {

constexpr const char* SOrbSource = "Durnex.ORB";
constexpr int32_t SClientOnly = 1;
constexpr const char* SNoSSL =
    "Защищённый канал (SSL) этой библиотекой не поддерживается: соединение не может быть защищено сертификатом";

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
  });
}

HRESULT TORBObject::SetUseSSL(bool AUseSSL) {
  // Refused rather than ignored: a channel the caller believes secured must not travel in the clear.
  return BridgeCall(SOrbSource, [&] {
    if (AUseSSL) throw EOleSysError(SNoSSL, E_NOTIMPL);
  });
}

HRESULT TORBObject::Keep(std::string& AField, const std::string& AValue) {
  return BridgeCall(SOrbSource, [&] { AField = AValue; });
}
