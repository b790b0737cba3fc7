#pragma once
// The "gzipv2" form of the server's large answers, with a compression method
// that suits the answer: answers carrying file parts in Base64 have almost no
// repeats, and looking for them costs more than it saves.
#include <string>
#include <string_view>

// Leaves answers of at most GZIPV2_THRESHOLD bytes alone, otherwise replaces
// the text by the marker and its gzip stream.
void CompressAnswer(std::string& AText);

// False for bytes that hardly shrink (packed or random data, judged from a
// sample): their Base64 answer gains only the coding's quarter from gzip,
// which costs more time on both sides than it saves on a local network.
bool WorthCompressing(std::string_view ABytes);
