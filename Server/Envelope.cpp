#include "Envelope.h"

#include <httplib.h>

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
  try {
    id = std::stoll(AText, &used);
  } catch (const std::exception&) {
    used = std::string::npos;
  }
  if (AText.empty() || used != AText.size()) throw TEnvelopeError("bad sessionid \"" + AText + "\"");
  return id;
}

void ReadForm(const std::string& ABody, TEnvelope& AEnvelope) {
  size_t start = 0;
  while (start <= ABody.size()) {
    size_t end = ABody.find('&', start);
    if (end == std::string::npos) end = ABody.size();
    std::string item = ABody.substr(start, end - start);
    size_t eq = item.find('=');
    if (!item.empty())
      AEnvelope.Params[FormDecode(item.substr(0, eq))] = eq == std::string::npos ? "" : FormDecode(item.substr(eq + 1));
    start = end + 1;
  }
  AEnvelope.Method = AEnvelope.Param("method");
  AEnvelope.SessionID = ParseSessionID(AEnvelope.Param("sessionid"));
}

void ReadBinary(const httplib::Request& ARequest, const std::string& ABody, TEnvelope& AEnvelope) {
  AEnvelope.Binary = true;
  AEnvelope.Method = ARequest.get_header_value("method");
  AEnvelope.SessionID = ParseSessionID(ARequest.get_header_value("sessionid"));
  AEnvelope.Compressed = ABody.compare(0, GZIPV2_MARKER.size(), GZIPV2_MARKER) == 0;
  try {
    AEnvelope.Payload = DecompressPayload(ABody);
  } catch (const std::exception& e) {
    throw TEnvelopeError(std::string("bad gzipv2 payload: ") + e.what());
  }
}

}  // namespace

std::string TEnvelope::Param(const std::string& AName) const {
  auto it = Params.find(AName);
  return it == Params.end() ? "" : it->second;
}

std::string FormDecode(const std::string& AText) {
  std::string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    char c = AText[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      int hi = i + 2 < AText.size() ? HexDigit(AText[i + 1]) : -1;
      int lo = hi >= 0 ? HexDigit(AText[i + 2]) : -1;
      if (lo < 0) throw TEnvelopeError("bad percent escape in the form body");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

TEnvelope ReadEnvelope(const httplib::Request& ARequest, const std::string& ABody) {
  TEnvelope envelope;
  envelope.WireBytes = ABody.size();
  if (ARequest.has_header("method")) ReadBinary(ARequest, ABody, envelope);
  else ReadForm(ABody, envelope);
  if (envelope.Method.empty()) throw TEnvelopeError("no method in the request");
  return envelope;
}
