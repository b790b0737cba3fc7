/*
 * Starts the kernel modules around every session test and clears queued message-box answers at
 * both ends, so unused answers cannot reach the next test. Also builds HTTP settings objects and
 * reads a root attribute from a task text.
 */
#include "SessionFixture.h"

#include "TessalModules.h"
#include "UserInteraction.h"
#include "XMLUtils.h"

namespace sessiontest {

KernelTest::KernelTest() {
  StartTessalModules();
  ClearQueuedAnswers();
}

KernelTest::~KernelTest() {
  ClearQueuedAnswers();
  StopTessalModules();
}

TMemIniFile HttpSettings(const std::string& AURL, const std::string& AHttpLib) {
  TMemIniFile settings;
  settings.WriteString("SERVER", "ServerMode", "HTTP");
  settings.WriteString("HTTP", "URL", AURL);
  settings.WriteString("HTTP", "HttpLib", AHttpLib);
  return settings;
}

std::string TaskAttr(const std::string& ATask, const std::string& AName) {
  return LoadFromXML(ATask, true).GetAttribute(AName);
}

}  // namespace sessiontest
