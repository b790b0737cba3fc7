#pragma once
// The bridge's one ORB per process, its call time-outs, and CORBA failures
// turned into the HRESULT and error info that the bridge's methods return.
//
// Time-outs (omniORB settings, in milliseconds): a remote call may take
// clientCallTimeOutPeriod (default 300000, five minutes), connecting
// clientConnectTimeOutPeriod (default 10000). The environment variables
// ORBclientCallTimeOutPeriod / ORBclientConnectTimeOutPeriod, or an omniORB
// configuration file, set other values; IService::SetCallTimeout sets one
// object's own. A call that times out is reported as a lost connection.
#include <omniORB4/CORBA.h>

#include <cstdint>
#include <string>

#include "ComErrorInfo.h"
#include "DurnexSecureChannel.h"

// The process's ORB, created on first use.
CORBA::ORB_ptr BridgeOrb();
// The call time-out in milliseconds that objects use unless told otherwise.
uint32_t DefaultCallTimeout();

// The HRESULT for the exception being handled, with its message as error
// info: TRANSIENT, COMM_FAILURE and TIMEOUT are E_ABORT (the connection is lost), the
// server's own failure E_FAIL with its text.
HRESULT HandleBridgeException(const std::string& ASource) noexcept;

// Runs ABody; any exception becomes its HRESULT and error info.
template <class F>
HRESULT BridgeCall(const std::string& ASource, F&& ABody) noexcept {
  try {
    ForgetHandshakeFailure();
    ABody();
    return S_OK;
  } catch (...) {
    return HandleBridgeException(ASource);
  }
}
