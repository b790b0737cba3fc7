// The "gzipv2" payload form.
#include <gtest/gtest.h>

#include "CompressionUtils.h"

namespace {

std::string Filler(size_t ASize) {
  std::string text(ASize, 'a');
  // Letters come from (i * 31 + i / 7) mod 26, e.g. i = 0 gives 'a', i = 1 gives 'f', i = 7 gives
  // 'k'. The pattern repeats every 182 bytes, so the text compresses well.
  for (size_t i = 0; i < ASize; ++i) text[i] = static_cast<char>('a' + (i * 31 + i / 7) % 26);
  return text;
}

// 8192 bytes go out unchanged; 8193 gain the "gzipv2" marker followed by a gzip stream.
TEST(CompressPayload, LeavesUpTo8192BytesAndCompressesLongerOnes) {
  std::string atLimit = Filler(8192), above = Filler(8193);
  std::string sent = atLimit;
  CompressPayload(sent);
  EXPECT_EQ(sent, atLimit);

  sent = above;
  CompressPayload(sent);
  ASSERT_EQ(sent.substr(0, 6), "gzipv2");
  // RFC 1952 header: magic, deflate, no flags (no name, no comment), modification time 0.
  EXPECT_EQ(sent.substr(6, 8), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8));
  EXPECT_EQ(DecompressPayload(sent), above);
}

// Base64-like text without repeats shrinks about as much coded byte by byte;
// text with repeats needs the search for them. Both are read back the same way.
TEST(CompressedPayload, BothMethodsGiveTheSameFormAndTheirExpectedSizes) {
  std::string noRepeats(60000, 'A');
  uint32_t state = 12345;
  for (char& c : noRepeats) {
    // A fixed-seed linear congruential step picks each of the 64 characters from bits 16 and up of
    // the state, so the text is the same on every run.
    state = state * 1103515245u + 12345u;
    c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(state >> 16) % 64];
  }
  const std::string repeats = Filler(60000);
  for (const std::string& text : {noRepeats, repeats}) {
    // Both methods must write the marker and the gzip magic and read back to the same text.
    for (TGzipMethod method : {TGzipMethod::Repeats, TGzipMethod::BytesOnly}) {
      const std::string sent = CompressedPayload(text, method);
      ASSERT_EQ(sent.substr(0, 8), std::string("gzipv2\x1F\x8B", 8));
      EXPECT_EQ(DecompressPayload(sent), text);
    }
  }
  // With 64 symbols each character carries 6 of 8 bits, so byte-wise coding alone gets under 4/5
  // of the size. On the repeating filler, the search for repeats must do more than four times
  // better.
  EXPECT_LT(CompressedPayload(noRepeats, TGzipMethod::BytesOnly).size(), noRepeats.size() * 4 / 5);
  EXPECT_LT(CompressedPayload(repeats, TGzipMethod::Repeats).size() * 4,
            CompressedPayload(repeats, TGzipMethod::BytesOnly).size());
  // At 8192 bytes, CompressedPayload leaves the text as it is, whichever method is asked for.
  EXPECT_EQ(CompressedPayload(Filler(8192), TGzipMethod::BytesOnly), Filler(8192));
}

TEST(DecompressPayload, TrimsTrailingBytesBelow33FromCompressedAnswersOnly) {
  // The length 17 keeps the embedded NULs and the literal's closing NUL. Unpacking drops the
  // blank, CRLF, NULs and 0x1F from the end.
  std::string answer = "gzipv2" + GzipCompress(std::string("текст \r\n\0\0\x1f", 17));
  EXPECT_EQ(DecompressPayload(answer), "текст");
  // A payload without the marker keeps its trailing blank and line break.
  EXPECT_EQ(DecompressPayload("plain \r\n"), "plain \r\n");
}

TEST(DecompressPayload, MarkerIsCaseSensitiveAndShortStreamsStayAsTheyAre) {
  // Only the exact lowercase marker counts, and text shorter than the marker, even empty, passes
  // through.
  EXPECT_EQ(DecompressPayload("GZIPV2xyz"), "GZIPV2xyz");
  EXPECT_EQ(DecompressPayload("gzip"), "gzip");
  EXPECT_EQ(DecompressPayload(""), "");
}

TEST(DecompressPayload, BrokenStreamsRaiseAClearError) {
  std::string whole = "gzipv2" + GzipCompress(Filler(20000));
  // A stream cut in half, the marker alone, and a marker followed by non-gzip bytes all raise
  // EPayloadError.
  EXPECT_THROW(DecompressPayload(whole.substr(0, whole.size() / 2)), EPayloadError);
  EXPECT_THROW(DecompressPayload("gzipv2"), EPayloadError);
  EXPECT_THROW(DecompressPayload("gzipv2 this is not gzip at all"), EPayloadError);
}

TEST(DecodePayloadText, RejectsBytesThatAreNotUtf8) {
  EXPECT_EQ(DecodePayloadText("gzipv2" + GzipCompress("ответ\r\n")), "ответ");
  // The text is checked both when sent plain and after unpacking, and bytes that are not valid
  // UTF-8 raise EPayloadError either way.
  EXPECT_THROW(DecodePayloadText("\xC3\x28"), EPayloadError);
  EXPECT_THROW(DecodePayloadText("gzipv2" + GzipCompress("\xFF\xFE")), EPayloadError);
}

TEST(Gzip, InflationStopsAtTheLimit) {
  // 8 MB of zeros compress to a few kilobytes: the limit, not the input size, bounds the work.
  std::string bomb = "gzipv2" + GzipCompress(std::string(8 << 20, '\0'));
  // The compressed zeros must stay small for the limit test to mean anything.
  ASSERT_LT(bomb.size(), 64u * 1024);
  // A 1 MB limit and a limit one byte under 8 MB both stop with EPayloadTooLarge. A 10-byte limit
  // lets the 10-byte UTF-8 "ответ" through.
  EXPECT_THROW(DecompressPayload(bomb, 1 << 20), EPayloadTooLarge);
  EXPECT_THROW(DecodePayloadText(bomb, (8 << 20) - 1), EPayloadTooLarge);
  EXPECT_EQ(DecompressPayload("gzipv2" + GzipCompress("ответ"), 10), "ответ");
  // A limit equal to the data size lets the full 8 MB through.
  EXPECT_EQ(GzipDecompress(GzipCompress(std::string(8 << 20, 'z')), 8 << 20).size(), 8u << 20);
}

TEST(Gzip, RoundTripsEmptyAndLargeData) {
  // An empty input must survive the round trip, as must 3 MB of filler.
  EXPECT_EQ(GzipDecompress(GzipCompress("")), "");
  std::string big = Filler(3 << 20);
  EXPECT_EQ(GzipDecompress(GzipCompress(big)), big);
}

// The limit is exact: a stream of exactly the limit inflates, one byte more does not.
TEST(Gzip, InflationStopsAtTheLimitWithAClearError) {
  const std::string zeros(200000, '\0');
  const std::string stream = GzipCompress(zeros);
  // Every limit below 200000 must fail, including those around 65536, and the message must name
  // the limit.
  for (size_t limit : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{199999}}) {
    try {
      GzipDecompress(stream, limit);
      ADD_FAILURE() << "no error with the limit " << limit;
    } catch (const EPayloadError& e) {
      EXPECT_NE(std::string(e.what()).find("превышают допустимый размер " + std::to_string(limit)), std::string::npos)
          << e.what();
    }
  }
  // A limit equal to the data size inflates in full.
  EXPECT_EQ(GzipDecompress(stream, zeros.size()), zeros);
  // DecompressPayload passes its limit through to inflation.
  EXPECT_THROW(DecompressPayload("gzipv2" + stream, 1000), EPayloadError);
  // "abc" fits a limit of exactly 3 bytes.
  EXPECT_EQ(DecompressPayload("gzipv2" + GzipCompress("abc"), 3), "abc");
}

}  // namespace
