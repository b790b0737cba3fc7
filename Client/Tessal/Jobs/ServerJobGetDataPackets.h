#pragma once
// The part protocol of data packets sent "by_file_transfer_id": the packet is
// read from the server in parts of 16384 bytes with getPart requests, then
// released with one dropPart request.
#include <string>

#include "KsExceptions.h"
#include "XMLUtils.h"

class TPacketFileStream;

class KS_EXPORT TServerJobGetDataPackets {
public:
  // Both requests are STOREDATAONCLIENTINFILEPROCESSOR elements, each in a
  // document of its own: action="getPart" length="16384", action="dropPart".
  TServerJobGetDataPackets();

  // Appends the packet's bytes to fs. A server error (or an answer whose
  // file_body_part_length is not an integer) raises and ends the transfer.
  void fetchDataPacketInParts(TPacketFileStream& fs, const std::string& fileTransferID);

  const TXmlNode& GetPartRequest() const { return paGetPart; }
  const TXmlNode& DropPartRequest() const { return paDropPart; }

private:
  // Runs one request as a server task and keeps the answer's document.
  void Execute(const TXmlNode& ARequest);

  TXmlNode paGetPart;
  TXmlNode paDropPart;
  TXmlNode resultDocument;
};
