#include "DurnexOrb.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Durnex.hh"
#include "DurnexSecureChannel.h"

namespace {

constexpr const char* SCallTimeoutOption = "clientCallTimeOutPeriod";
constexpr const char* SConnectTimeoutOption = "clientConnectTimeOutPeriod";
constexpr uint32_t SDefaultCallTimeoutMs = 300000;
constexpr const char* SDefaultConnectTimeoutMs = "10000";
// Task texts and answers may be large; the server takes the same.
constexpr const char* SMaxMessageBytes = "268435456";

std::mutex OrbLock;
CORBA::ORB_var Orb;

// An option the environment sets is left to omniORB, which reads it there.
bool SetInEnvironment(const char* AOption) {
  return std::getenv((std::string("ORB") + AOption).c_str()) != nullptr;
}

uint32_t ReadCallTimeout() {
  const char* text = std::getenv((std::string("ORB") + SCallTimeoutOption).c_str());
  if (!text) return SDefaultCallTimeoutMs;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' ? static_cast<uint32_t>(value) : SDefaultCallTimeoutMs;
}

CORBA::ORB_ptr InitOrb() {
  static const std::string callTimeout = std::to_string(SDefaultCallTimeoutMs);
  std::vector<const char*> options;
  if (!SetInEnvironment(SCallTimeoutOption)) options.insert(options.end(), {SCallTimeoutOption, callTimeout.c_str()});
  if (!SetInEnvironment(SConnectTimeoutOption))
    options.insert(options.end(), {SConnectTimeoutOption, SDefaultConnectTimeoutMs});
  // Texts are UTF-8 on both ends; a corbaloc server announces no code set, so the default must say it too.
  options.insert(options.end(), {"giopMaxMsgSize", SMaxMessageBytes, "nativeCharCodeSet", "UTF-8",
                                 "defaultCharCodeSet", "UTF-8"});
  const char* table[8][2] = {};  // the last row stays empty: the end of the list
  for (size_t i = 0; i + 1 < options.size(); i += 2) {
    table[i / 2][0] = options[i];
    table[i / 2][1] = options[i + 1];
  }
  InstallSecureContext();
  int argc = 0;
  return CORBA::ORB_init(argc, nullptr, "omniORB4", table);
}

std::string SystemExceptionText(const CORBA::SystemException& E) {
  const char* minor = E.NP_minorString();
  return std::string("CORBA ") + E._name() + " (" + (minor ? minor : std::to_string(E.minor())) + ")";
}

}  // namespace

CORBA::ORB_ptr BridgeOrb() {
  std::lock_guard<std::mutex> lock(OrbLock);
  if (CORBA::is_nil(Orb)) Orb = InitOrb();
  return Orb.in();
}

uint32_t DefaultCallTimeout() {
  static const uint32_t timeout = ReadCallTimeout();
  return timeout;
}

HRESULT HandleBridgeException(const std::string& ASource) noexcept {
  try {
    throw;
  } catch (const CORBA::TRANSIENT& E) {
    // A secured connection that failed in its handshake says why first.
    const std::string handshake = HandshakeFailure();
    SetErrorInfo(ASource, (handshake.empty() ? "" : handshake + ": ") + SystemExceptionText(E) + ": " + ASource);
    return E_ABORT;
  } catch (const CORBA::COMM_FAILURE& E) {
    SetErrorInfo(ASource, SystemExceptionText(E) + ": " + ASource);
    return E_ABORT;
  } catch (const CORBA::TIMEOUT& E) {
    SetErrorInfo(ASource, SystemExceptionText(E) + ": " + ASource);
    return E_ABORT;
  } catch (const Kelda::ServerFailure& E) {
    SetErrorInfo(ASource, E.text.in());
    return E_FAIL;
  } catch (const CORBA::SystemException& E) {
    SetErrorInfo(ASource, SystemExceptionText(E) + ": " + ASource);
    return E_FAIL;
  } catch (const CORBA::Exception& E) {
    SetErrorInfo(ASource, std::string("CORBA ") + E._name() + ": " + ASource);
    return E_FAIL;
  } catch (...) {
    return HandleSafeCallException(ASource);
  }
}
