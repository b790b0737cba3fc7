#pragma once
// The smallest in-memory transport for the fuzz targets that drive the session
// object: ProcessJob answers from a queue cut out of the fuzz input, and an
// empty queue fails like a lost connection. The tests' recording transport
// would pull the test framework into the fuzzers.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "DurnexIntf.h"
#include "TerminalUserInteraction.h"
#include "UserInteraction.h"

class TQueuedAnswersTransport : public IDurnex {
public:
  std::deque<std::string> Answers;

  std::string GetConnectionMode() override { return "TEST"; }
  void Connect(const std::string&, bool) override {}
  void Disconnect() override {}
  void SetSessionID(int64_t) override {}
  void BeforeClose() override {}
  std::string ProcessJob(const std::string&, bool) override {
    if (Answers.empty()) throw Exception("connection lost");
    std::string answer = std::move(Answers.front());
    Answers.pop_front();
    return answer;
  }
  int32_t StartJob(const std::string&) override { return 0; }
  int16_t CancelJob(int32_t) override { return 0; }
  TVariant GetJobStatus(int32_t) override { return {}; }
  std::string FetchJob(int32_t) override { return {}; }
  TVariant GetMetadata(const std::string&) override { return {}; }
};

// The answers of one fuzz input: its parts between NUL bytes.
inline std::deque<std::string> AnswersOf(const uint8_t* data, size_t size) {
  std::deque<std::string> answers(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) answers.emplace_back();
    else answers.back() += static_cast<char>(data[i]);
  }
  return answers;
}

// Questions take their safe answer at once and a started job is left to run
// in the background: a fuzzer has nobody to ask and no server to follow.
class TNobodyThereInteraction : public TTerminalUserInteraction {
public:
  TNobodyThereInteraction() : TTerminalUserInteraction(Null("r"), Null("w")) {}
  bool ShowJobProgress(QWidget*, int32_t, bool, bool, bool) override { return false; }

private:
  static std::FILE* Null(const char* mode) {
    static std::FILE* input = std::fopen("/dev/null", "r");
    static std::FILE* output = std::fopen("/dev/null", "w");
    return *mode == 'r' ? input : output;
  }
};

inline void AnswerQuestionsSafely() { SetUserInteraction(std::make_unique<TNobodyThereInteraction>()); }
