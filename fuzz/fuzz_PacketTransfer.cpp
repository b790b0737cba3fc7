// The part-by-part transfer of a data packet over arbitrary server answers
// (getPart answers, then the dropPart answer, NUL between two): the result
// either arrives whole or the delivery raises, and no packet file stays behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ExecXMLResult.h"
#include "JobManager.h"
#include "NServer.h"
#include "FuzzServerAnswers.h"
#include "RecordingTransport.h"
#include "TessalModules.h"

namespace {

const char* const SResultWithPartPacket =
    "<R><files_for_transfer><file data_packet_ident=\"a\" transfer_type=\"by_file_transfer_id\" "
    "file_transfer_id=\"t1\"/></files_for_transfer></R>";

void StartOnce() {
  static bool started = false;
  if (started) return;
  const std::string folder = (std::filesystem::temp_directory_path() / "ks_fuzz_packets").string();
  std::filesystem::create_directories(folder);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  StartTessalModules();
  AnswerQuestionsSafely();
  started = true;
}

bool HasLeftovers() {
  std::error_code missing;
  return !std::filesystem::is_empty(TExecXMLResult::PacketFolder(), missing) && !missing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  auto transport = std::make_shared<kstest::TRecordingTransport>();
  transport->Answers = AnswersOf(data, size);
  NServer->Init(transport);
  std::unique_ptr<Exception> none;
  try {
    DeliverResult(SResultWithPartPacket, none, false, [](IExecXMLResult& result, std::unique_ptr<Exception>&) {
      (void)result.getFileName("a");
    });
  } catch (const Exception&) {
  }
  NServer->Done();
  if (HasLeftovers()) std::abort();
  return 0;
}
