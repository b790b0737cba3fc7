// Data packets sent along with a result, generated on demand:
//   PACKETDEMO make ident="a,b" size=N transfer="in_cdata"|"by_file_transfer_id"
//       → a result whose files_for_transfer holds one packet of N bytes per
//         identifier (byte i is i mod 251). Test aids: transfer_type="..." is
//         written as given; wrong_part_length="1" makes the first part announce
//         one byte too many; no_transfer_id="1" leaves file_transfer_id out.
//   STOREDATAONCLIENTINFILEPROCESSOR getPart file_transfer_id from length
//       → <PART file_body_part_length="n"> with n bytes in Base64 (0 at the end)
//   STOREDATAONCLIENTINFILEPROCESSOR dropPart file_transfer_id → releases the packet
#include <string>

#include "KsBase64.h"
#include "NStringUtils.h"
#include "PacketStore.h"
#include "TaskRegistry.h"
#include "XmlAnswer.h"

namespace {

constexpr long long MAX_PACKET_BYTES = 64ll << 20;
constexpr long long MAX_PART_BYTES = 1ll << 20;
const TTaskOptions NO_SESSION{.NeedsSession = false};

std::string Attr(const pugi::xml_node& ATask, const char* AName) { return ATask.attribute(AName).value(); }

std::string PacketBytes(size_t ASize) {
  std::string bytes(ASize, '\0');
  for (size_t i = 0; i < ASize; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

void AppendFile(pugi::xml_node AFiles, const pugi::xml_node& ATask, const std::string& AIdent,
                const std::string& ABytes) {
  const std::string transfer = ATask.attribute("transfer") ? Attr(ATask, "transfer") : "in_cdata";
  const std::string type = ATask.attribute("transfer_type") ? Attr(ATask, "transfer_type") : transfer;
  if (transfer != "in_cdata" && transfer != "by_file_transfer_id")
    throw TTaskError(ERR_BAD_TASK, "make: unknown transfer " + transfer);
  pugi::xml_node file = AFiles.append_child("file");
  file.append_attribute("data_packet_ident") = AIdent.c_str();
  file.append_attribute("transfer_type") = type.c_str();
  if (transfer == "in_cdata") {
    file.append_child(pugi::node_cdata).set_value(Base64Encode(ABytes).c_str());
    return;
  }
  const std::string id =
      TPacketStore::Instance().Put({ABytes, std::string(Attr(ATask, "wrong_part_length")) == "1"});
  if (std::string(Attr(ATask, "no_transfer_id")) != "1") file.append_attribute("file_transfer_id") = id.c_str();
}

std::string Make(TTaskContext& AContext) {
  const long long size = AContext.Task.attribute("size").as_llong(-1);
  if (size < 0 || size > MAX_PACKET_BYTES) throw TTaskError(ERR_BAD_TASK, "make: size must be 0..64 MB");
  const std::string bytes = PacketBytes(static_cast<size_t>(size));
  pugi::xml_document answer;
  pugi::xml_node result = answer.append_child("RESULT");
  result.append_attribute("kind") = "packets";
  pugi::xml_node files = result.append_child("files_for_transfer");
  for (const std::string& ident : SplitString(Attr(AContext.Task, "ident"), ","))
    AppendFile(files, AContext.Task, ident, bytes);
  return XmlText(answer);
}

std::string GetPart(TTaskContext& AContext) {
  const long long from = AContext.Task.attribute("from").as_llong(0);
  const long long length = AContext.Task.attribute("length").as_llong(0);
  if (from < 1 || length < 1 || length > MAX_PART_BYTES)
    throw TTaskError(ERR_BAD_TASK, "getPart: from must be 1 or more, length 1..1 MB");
  int64_t announced = 0;
  auto part = TPacketStore::Instance().Part(Attr(AContext.Task, "file_transfer_id"), from, length, announced);
  if (!part) throw TTaskError(ERR_BAD_TASK, "Пакет данных не найден");
  return "<PART file_body_part_length=\"" + std::to_string(announced) + "\"><![CDATA[" + Base64Encode(*part) +
         "]]></PART>";
}

std::string DropPart(TTaskContext& AContext) {
  if (!TPacketStore::Instance().Drop(Attr(AContext.Task, "file_transfer_id")))
    throw TTaskError(ERR_BAD_TASK, "Пакет данных не найден");
  return "<PART dropped=\"1\"/>";
}

TTaskRegistration gMake("PACKETDEMO", "make", Make, NO_SESSION);
TTaskRegistration gGetPart("STOREDATAONCLIENTINFILEPROCESSOR", "getPart", GetPart, NO_SESSION);
TTaskRegistration gDropPart("STOREDATAONCLIENTINFILEPROCESSOR", "dropPart", DropPart, NO_SESSION);

}  // namespace
