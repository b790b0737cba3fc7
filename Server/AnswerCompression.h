#pragma once
// The "gzipv2" form of the server's large answers, with a compression method
// that suits the answer: answers carrying file parts in Base64 have almost no
// repeats, and looking for them costs more than it saves.
#include <string>

// Leaves answers of at most GZIPV2_THRESHOLD bytes alone, otherwise replaces
// the text by the marker and its gzip stream.
void CompressAnswer(std::string& AText);
