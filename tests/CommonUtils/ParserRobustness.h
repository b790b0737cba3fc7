#pragma once
// Feeds one input to every parser of kelda_lib_rt that reads outside text.
// Documented failures (exceptions of the library's hierarchy) are fine;
// anything else (a crash, a foreign exception) is a fault. Shared by the
// randomised unit test and the libFuzzer target.
#include <cstddef>
#include <cstdint>

void FeedParsers(const uint8_t* data, size_t size);
