// libFuzzer entry: every parser of kelda_lib_rt that reads outside text.
#include "ParserRobustness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeedParsers(data, size);
  return 0;
}
