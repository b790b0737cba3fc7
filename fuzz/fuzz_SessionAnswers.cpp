// The session answers (session count check, login, certificate login,
// logout) over arbitrary server texts: the session object opens a session with
// a number the server gave, or raises, and always closes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "NServer.h"
#include "FuzzServerAnswers.h"
#include "RecordingTransport.h"
#include "TessalModules.h"

namespace {

void StartOnce() {
  static bool started = false;
  if (started) return;
  StartTessalModules();
  AnswerQuestionsSafely();
  started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  StartOnce();
  auto transport = std::make_shared<kstest::TRecordingTransport>();
  transport->Answers = AnswersOf(data + 1, size - 1);
  NServer->Init(transport);
  try {
    if (data[0] & 1)
      NServer->OpenCert("", "phrase", "signed", "01AB", "CD02", "blob", 7, 45000.0);
    else
      NServer->Open("ivanov", "secret", 7, 45000.0);
    if (!NServer->Active()) std::abort();
  } catch (const Exception&) {
    if (NServer->Active()) std::abort();
  }
  NServer->Close(false);
  if (NServer->Active()) std::abort();
  NServer->Done();
  return 0;
}
