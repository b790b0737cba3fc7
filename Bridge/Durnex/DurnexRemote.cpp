/*
 * Splits a location into object references for TRemoteObject, and sets a reference's call time-out
 * through omniORB. Each entry goes through ChannelEntry before the ORB parses it, so the secured
 * channel can load its files and rewrite the address.
 */
#include "DurnexRemote.h"

#include "ComErrors.h"
#include "DurnexOrb.h"
#include "DurnexSecureChannel.h"

std::vector<CORBA::Object_var> ReadLocation(const std::string& ALocation) {
  std::vector<CORBA::Object_var> objects;
  size_t start = 0;
  // The loop runs until start passes the size, so the last entry counts. "a;" yields "a" and then
  // a skipped empty entry; "" yields nothing and ends in E_INVALIDARG.
  while (start <= ALocation.size()) {
    size_t end = ALocation.find(';', start);
    if (end == std::string::npos) end = ALocation.size();
    const std::string entry = ALocation.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    CORBA::ORB_ptr orb = BridgeOrb();
    const std::string reached = ChannelEntry(entry);
    try {
      CORBA::Object_var object = orb->string_to_object(reached.c_str());
      if (!CORBA::is_nil(object)) objects.push_back(object);
    } catch (const CORBA::SystemException&) {
      // An entry that is no reference (an empty host): the others may serve.
    }
  }
  if (objects.empty()) throw EOleSysError("Неверный адрес объекта сервера: \"" + ALocation + "\"", E_INVALIDARG);
  return objects;
}

void SetObjectCallTimeout(CORBA::Object_ptr AObject, uint32_t AMilliseconds) {
  omniORB::setClientCallTimeout(AObject, AMilliseconds);
}
