#pragma once
// HRESULT failures as exceptions: OleCheck turns a failed code into
// EOleSysError with the code's text.
#include <string>

#include "KsExceptions.h"
#include "KsTypes.h"

// The text the system shows for the code ("Ошибка OLE 8000ABCD" for codes it does not know).
KS_EXPORT std::string OleErrorMessage(HRESULT hr);
// Raises EOleSysError(OleErrorMessage(hr), hr) when hr is a failure; returns hr otherwise.
KS_EXPORT HRESULT OleCheck(HRESULT hr);
