#include "ServerJobGetDataPackets.h"

#include "DataPacketFile.h"
#include "HttpSettings.h"
#include "JobResultHandler.h"
#include "KsBase64.h"
#include "NStringUtils.h"

namespace {

const char* const SRequestName = "STOREDATAONCLIENTINFILEPROCESSOR";
const char* const SPartLength = "16384";

TXmlNode NewRequest(const char* AAction) {
  TXmlNode request = NewXmlDocumentWithRoot(SRequestName);
  request.SetAttribute("action", AAction);
  return request;
}

std::string FirstChildText(const TXmlNode& AElement) {
  const TXmlNode first = AElement.FirstChild();
  if (first.IsText() || first.IsCData()) return first.Value();
  return first.InnerText();
}

// A part whose byte count differs from what the server announced would leave
// a gap or an overlap in the packet: the transfer stops instead.
void WritePart(TPacketFileStream& fs, const std::string& ABase64, int APartLength) {
  const std::string bytes = Base64Decode(ABase64);
  if (bytes.size() != static_cast<size_t>(APartLength))
    throw Exception("Передача пакета данных. Размер части (" + std::to_string(APartLength) +
                    ") не совпадает с объёмом полученных данных (" + std::to_string(bytes.size()) + ").");
  fs.Write(bytes);
}

}  // namespace

TServerJobGetDataPackets::TServerJobGetDataPackets()
    : paGetPart(NewRequest("getPart")), paDropPart(NewRequest("dropPart")) {
  paGetPart.SetAttribute("length", SPartLength);
}

void TServerJobGetDataPackets::Execute(const TXmlNode& ARequest) {
  // A request whose answer never arrived (a job left running) must not re-read the previous part.
  resultDocument = TXmlNode();
  RunServerTask(ARequest, nullptr, true, true,
                [this](IExecXMLResult& resultEx, std::unique_ptr<Exception>& ex) {
                  if (ex) {
                    std::unique_ptr<Exception> error = std::move(ex);
                    error->Raise();
                  }
                  resultDocument = resultEx.getResultDocument();
                });
}

void TServerJobGetDataPackets::fetchDataPacketInParts(TPacketFileStream& fs, const std::string& fileTransferID) {
  paGetPart.SetAttribute("file_transfer_id", fileTransferID);
  paDropPart.SetAttribute("file_transfer_id", fileTransferID);
  // A server that never stops sending parts would fill the disk: a packet is
  // an answer and is bounded like one.
  const size_t limit = ReadMaxAnswerSize(nullptr);
  int64_t offset = 0;
  int partLength = 0;
  do {
    paGetPart.SetAttribute("from", std::to_string(offset + 1));
    Execute(paGetPart);
    const TXmlNode answer = FirstChildElement(resultDocument);
    partLength = StrToInt(answer.GetAttribute("file_body_part_length"));
    if (partLength > 0) {
      if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(partLength) > limit) RaiseAnswerTooLarge(limit);
      WritePart(fs, FirstChildText(answer), partLength);
      offset += partLength;
    }
  } while (partLength > 0);
  Execute(paDropPart);
}
