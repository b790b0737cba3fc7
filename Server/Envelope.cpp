/*
 * Turns an HTTP request into a TEnvelope. A body without a "method" header is parsed as an
 * urlencoded form whose items supply the method and sessionid. A body with that header is taken as
 * a binary payload and is ungzipped when it starts with the gzipv2 marker. Every malformed part
 * raises TEnvelopeError.
 */
#include "Envelope.h"

#include <httplib.h>

#include <algorithm>

#include "CompressionUtils.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int64_t ParseSessionID(const std::string& AText) {
  size_t used = 0;
  int64_t id = 0;
  // A failing stoll (no digits, or out of range) leaves used at npos, and trailing text leaves it
  // short, so both are rejected below along with an empty text. An absent sessionid arrives empty,
  // so it is rejected too.
  try {
    id = std::stoll(AText, &used);
  } catch (const std::exception&) {
    used = std::string::npos;
  }
  // Only the start of a long text is echoed.
  if (AText.empty() || used != AText.size())
    throw TEnvelopeError("bad sessionid \"" + AText.substr(0, 40) + (AText.size() > 40 ? "...\"" : "\""));
  return id;
}

void ReadForm(std::string_view ABody, TEnvelope& AEnvelope) {
  size_t start = 0;
  // Items are split at '&', up to and including the last one. Empty items are skipped, an item
  // without '=' gets an empty value, and a repeated name keeps its last value: "method=x&&flag"
  // yields method "x" and flag "".
  while (start <= ABody.size()) {
    size_t end = std::min(ABody.find('&', start), ABody.size());
    std::string_view item = ABody.substr(start, end - start);
    size_t eq = item.find('=');
    if (!item.empty())
      AEnvelope.Params[FormDecode(item.substr(0, eq))] =
          eq == std::string_view::npos ? std::string() : FormDecode(item.substr(eq + 1));
    start = end + 1;
  }
  AEnvelope.Method = AEnvelope.Param("method");
  AEnvelope.SessionID = ParseSessionID(AEnvelope.Param("sessionid"));
}

void CheckMethod(const TEnvelope& AEnvelope) {
  if (AEnvelope.Method.empty()) throw TEnvelopeError("no method in the request");
}

}  // namespace

std::string TEnvelope::Param(const std::string& AName) const {
  auto it = Params.find(AName);
  return it == Params.end() ? "" : it->second;
}

std::string FormDecode(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    char c = AText[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // A '%' needs two hex digits after it: "%41" gives 'A', while "%4" at the end or "%G1"
      // raises TEnvelopeError.
      int hi = i + 2 < AText.size() ? HexDigit(AText[i + 1]) : -1;
      int lo = hi >= 0 ? HexDigit(AText[i + 2]) : -1;
      if (lo < 0) throw TEnvelopeError("bad percent escape in the form body");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

TEnvelope ReadFormEnvelope(std::string ABody) {
  TEnvelope envelope;
  envelope.WireBytes = ABody.size();
  ReadForm(ABody, envelope);
  CheckMethod(envelope);
  return envelope;
}

TEnvelope ReadBinaryEnvelope(const std::string& AMethod, const std::string& ASessionID, std::string ABody,
                             size_t AMaxInflated) {
  TEnvelope envelope;
  envelope.WireBytes = ABody.size();
  envelope.Binary = true;
  envelope.Method = AMethod;
  envelope.SessionID = ParseSessionID(ASessionID);
  // A body shorter than the marker compares unequal and is taken as uncompressed. An inflated
  // payload is capped at AMaxInflated, and any decompression error becomes TEnvelopeError.
  envelope.Compressed = ABody.compare(0, GZIPV2_MARKER.size(), GZIPV2_MARKER) == 0;
  CheckMethod(envelope);
  if (!envelope.Compressed) {
    envelope.Payload = std::move(ABody);
    return envelope;
  }
  try {
    envelope.Payload = DecompressPayload(ABody, AMaxInflated);
  } catch (const std::exception& e) {
    throw TEnvelopeError(std::string("bad gzipv2 payload: ") + e.what());
  }
  return envelope;
}

TEnvelope ReadEnvelope(const httplib::Request& ARequest, std::string ABody, size_t AMaxInflated) {
  if (!ARequest.has_header("method")) return ReadFormEnvelope(std::move(ABody));
  return ReadBinaryEnvelope(ARequest.get_header_value("method"), ARequest.get_header_value("sessionid"),
                            std::move(ABody), AMaxInflated);
}
