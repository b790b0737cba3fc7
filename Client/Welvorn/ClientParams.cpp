/*
 * Holds the client parameters in one function-local static object, created on first use and shared
 * by every caller.
 */
#include "ClientParams.h"

TClientParams& ClientParams() {
  static TClientParams params;
  return params;
}
