#include "ComErrorInfo.h"

#include <optional>

namespace {

// Per thread, as the calls it describes.
thread_local std::optional<TExcepInfo> ThreadErrorInfo;

}  // namespace

void SetErrorInfo(std::string ASource, std::string ADescription) {
  ThreadErrorInfo = TExcepInfo{std::move(ASource), std::move(ADescription), 0};
}

bool TakeErrorInfo(TExcepInfo& AInfo) {
  if (!ThreadErrorInfo) return false;
  AInfo = std::move(*ThreadErrorInfo);
  ThreadErrorInfo.reset();
  return true;
}

HRESULT HandleSafeCallException(const std::string& ASource) noexcept {
  try {
    throw;
  } catch (const EOleSysError& E) {
    SetErrorInfo(ASource, E.Message());
    return Failed(E.ErrorCode()) ? E.ErrorCode() : E_FAIL;
  } catch (const Exception& E) {
    SetErrorInfo(ASource, E.Message());
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    ThreadErrorInfo.reset();
    return E_OUTOFMEMORY;
  } catch (const std::exception& E) {
    SetErrorInfo(ASource, E.what());
    return E_FAIL;
  } catch (...) {
    ThreadErrorInfo.reset();
    return E_UNEXPECTED;
  }
}

HRESULT SafeCallCheck(HRESULT hr) {
  if (!Failed(hr)) return hr;
  TExcepInfo info;
  if (TakeErrorInfo(info)) throw EOleException(info.Description, hr, info.Source);
  return OleCheck(hr);
}
