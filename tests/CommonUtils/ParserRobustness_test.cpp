/*
 * Drives FeedParsers with thousands of inputs from a fixed-seed generator, mutated seed texts
 * first and plain random bytes after, and expects no exception to escape.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ParserRobustness.h"

namespace {

// The seeds cover XML with escapes and split CDATA, date and time texts, a path mask, key lines,
// quoted comma text and an extraction target.
const std::vector<std::string> Seeds = {
    "<R a=\"1&amp;#10;\"><a k=\"v\"><![CDATA[x]]>t</a><b/><!--c--></R>",
    "<?xml version=\"1.0\"?><ERROR><MESSAGE><![CDATA[]]]]><![CDATA[>]]></MESSAGE></ERROR>",
    "2024-03-01T09:05:07.042",
    "12:00:00.000",
    "sub\\..\\*.BPL",
    "A=1\r\nB\r\n=3",
    "\"a,b\",\"c\"\"d\" e",
    "job_id=\"42\"",
};

// Random bytes, and seeds with random bytes overwritten, inserted or cut.
std::string Mutate(std::mt19937& random, const std::string& seed) {
  std::string text = seed;
  // Each input gets one to eight edits.
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits; ++i) {
    // On an empty text the position is 0, which is valid for both insert and erase.
    const size_t pos = text.empty() ? 0 : random() % text.size();
    switch (random() % 3) {
      case 0:
        if (!text.empty()) text[pos] = static_cast<char>(random());
        break;
      case 1:
        text.insert(pos, 1, static_cast<char>(random()));
        break;
      default:
        // Erases zero to three characters; std::string::erase clamps the count at the end of the
        // text.
        text.erase(pos, random() % 4);
    }
  }
  return text;
}

TEST(ParserRobustness, MalformedInputOnlyRaisesLibraryErrors) {
  // A fixed seed makes every run feed the same inputs, so a failure repeats.
  std::mt19937 random(20240301);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = Mutate(random, Seeds[round % Seeds.size()]);
    // Only exceptions of the library's hierarchy are allowed; a crash ends the suite.
    EXPECT_NO_THROW(FeedParsers(reinterpret_cast<const uint8_t*>(text.data()), text.size())) << text;
  }
  std::string bytes(64, '\0');
  for (int round = 0; round < 500; ++round) {
    for (char& c : bytes) c = static_cast<char>(random());
    // Feeds lengths 0 to 63 of the random buffer, including the empty input.
    EXPECT_NO_THROW(FeedParsers(reinterpret_cast<const uint8_t*>(bytes.data()), random() % bytes.size()));
  }
}

}  // namespace
