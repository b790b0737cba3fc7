#pragma once
// What the fuzz targets that drive the session object share: the server
// answers cut out of one fuzz input (for the tests' recording transport, which
// raises like a lost connection when they run out) and a user interaction
// that nobody answers.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "TerminalUserInteraction.h"
#include "UserInteraction.h"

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
