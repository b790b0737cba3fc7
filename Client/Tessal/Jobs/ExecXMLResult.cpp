/*
 * Turns a task result text into a result object. LoadResultText parses the text and strips the
 * WARNINGS and HINTS of each task element into two texts. ScanFiles then walks the task elements,
 * and for each file of a files_for_transfer container LoadPacket creates a temporary file, fills
 * it from inline base64 or from the server in parts, and registers it under a key of identifier
 * and job number. The containers are removed from the document, and each registered TFileItem
 * deletes its file when the result object goes, unless saveFile marked it.
 */
#include "ExecXMLResult.h"

#include "DataPacketFile.h"
#include "KsBase64.h"
#include "KsFileOps.h"
#include "KsText.h"
#include "ServerJobGetDataPackets.h"
#include "UserInteraction.h"
#include "Utils.h"

namespace {

const char* const STaskRoot = "TASK";

// The text of a data node: its value for text and CDATA, else everything below it.
std::string NodeText(const TXmlNode& ANode) {
  if (ANode.IsText() || ANode.IsCData()) return ANode.Value();
  return ANode.InnerText();
}

// The task result elements: the children of a TASK root, otherwise the root alone.
std::vector<TXmlNode> TaskElements(const TXmlNode& ARoot) {
  std::vector<TXmlNode> elements;
  // A root other than TASK is itself the single task element. For example, <TASK><A/><B/></TASK>
  // yields A and B, while <A/> yields A.
  if (!SameText(ARoot.Name(), STaskRoot)) return {ARoot};
  for (TXmlNode child = FirstChildElement(ARoot); child; child = child.NextSibling())
    if (child.IsElement()) elements.push_back(child);
  return elements;
}

std::vector<TXmlNode> ChildElementsNamed(const TXmlNode& AParent, const std::string& AName) {
  std::vector<TXmlNode> found;
  for (TXmlNode child = AParent.FirstChild(); child; child = child.NextSibling())
    if (child.IsElement() && SameText(child.Name(), AName)) found.push_back(child);
  return found;
}

// Appends the lines of one WARNINGS or HINTS element; numbered when it holds several.
void CollectNotes(const TXmlNode& ANotes, std::string& AText, int& ACounter) {
  // Two lines give "1. x\r\n2. y\r\n". A single line gives "x\r\n" and leaves the counter
  // unchanged.
  const bool numbered = ANotes.ChildCount() > 1;
  for (TXmlNode line = ANotes.FirstChild(); line; line = line.NextSibling()) {
    if (numbered) AText += std::to_string(ACounter++) + ". ";
    AText += NodeText(line) + "\r\n";
  }
}

// Collects and removes every element AName of the task element.
void TakeNotes(TXmlNode ATask, const std::string& AName, std::string& AText, int& ACounter) {
  // The matches are gathered first and removed afterwards, so the sibling walk never steps on from
  // a removed node.
  for (const TXmlNode& notes : ChildElementsNamed(ATask, AName)) {
    CollectNotes(notes, AText, ACounter);
    ATask.RemoveChild(notes);
  }
}

}  // namespace

IExecXMLResult::~IExecXMLResult() = default;

TFileItem::TFileItem(std::string FileName, std::string DataPacketIdent, int JobNumber)
    : FFileName(std::move(FileName)), FDataPacketIdent(std::move(DataPacketIdent)), FJobNumber(JobNumber) {}

TFileItem::~TFileItem() {
  if (!FSave) DeleteFileNoRaise(FFileName);
}

void ShowWarningsAndHints(const std::string& AWarnings, const std::string& AHints) {
  if (!AWarnings.empty()) UserInteraction().MessageDialog(TMsgDlgType::mtWarning, AWarnings, {}, mbOK);
  if (!AHints.empty()) UserInteraction().MessageDialog(TMsgDlgType::mtInformation, AHints, {}, mbOK);
}

TLoadedResult LoadResultText(const std::string& AText, bool AShowWarningsAndHints) {
  TLoadedResult loaded;
  if (AText.empty()) {
    loaded.Document = NewXmlDocument();
    return loaded;
  }
  const TXmlNode root = LoadFromXML(AText, true);
  loaded.Document = root.DocumentNode();
  // The counters are shared by all task elements, so numbering goes on across them: two warnings
  // in the first task and two in the second are numbered 1 to 4.
  int warningCounter = 1, hintCounter = 1;
  for (const TXmlNode& task : TaskElements(root)) {
    TakeNotes(task, "WARNINGS", loaded.Warnings, warningCounter);
    TakeNotes(task, "HINTS", loaded.Hints, hintCounter);
  }
  if (AShowWarningsAndHints) ShowWarningsAndHints(loaded.Warnings, loaded.Hints);
  return loaded;
}

TExecXMLResult::TExecXMLResult()
    : FResultDocument(NewXmlDocument()), FServerJobGetDataPackets(std::make_unique<TServerJobGetDataPackets>()) {}

TExecXMLResult::~TExecXMLResult() = default;

void TExecXMLResult::Load(const std::string& AText, bool AShowWarningsAndHints) {
  TLoadedResult loaded = LoadResultText(AText, AShowWarningsAndHints);
  FResultDocument = loaded.Document;
  FWarnings = std::move(loaded.Warnings);
  FHints = std::move(loaded.Hints);
  ScanFiles();
}

// An empty result has no document element and so no packets.
void TExecXMLResult::ScanFiles() {
  const TXmlNode root = FirstChildElement(FResultDocument);
  // Packets of the n-th TASK child (counting from 0) get job number n. A root that is not TASK
  // gives its packets job number 0.
  FJobNumber = 0;
  if (!root) return;
  if (!SameText(root.Name(), STaskRoot)) {
    ScanElement(root);
    return;
  }
  for (const TXmlNode& task : TaskElements(root)) {
    ScanElement(task);
    ++FJobNumber;
  }
}

void TExecXMLResult::ScanElement(TXmlNode AElement) {
  for (const TXmlNode& container : ChildElementsNamed(AElement, "files_for_transfer")) {
    for (TXmlNode file = container.FirstChild(); file; file = file.NextSibling())
      if (file.IsElement() && file.Name() == "file") LoadPacket(file);
    // The container is removed only after its files are read; the container list was taken
    // beforehand, so removal does not disturb the walk.
    AElement.RemoveChild(container);
  }
}

void TExecXMLResult::LoadPacket(const TXmlNode& AFile) {
  const std::string ident = AFile.GetAttribute("data_packet_ident");
  // Each packet gets a new exclusive file, dpt_ plus nine digits plus a counter plus .tmp, in the
  // temp folder.
  TUniqueFile created = CreateUniqueFile(PacketFolder(), "dpt_", ".tmp");
  // Owning the name from the start deletes the file on every failure below.
  auto item = std::make_unique<TFileItem>(created.FileName, ident, FJobNumber);
  WritePacket(AFile, *created.Stream);
  created.Stream->Close();
  // The item is registered only after the file is complete. A duplicate key is appended too, but
  // FindItem only ever returns the first.
  FFiles.emplace_back(FileKey(ident, FJobNumber), std::move(item));
}

void TExecXMLResult::WritePacket(const TXmlNode& AFile, TPacketFileStream& AStream) {
  const std::string type = AFile.GetAttribute("transfer_type");
  if (type == "in_cdata") {
    // For inline packets the first child holds the base64 text, as text or CDATA.
    AStream.Write(Base64Decode(NodeText(AFile.FirstChild())));
  } else if (type == "by_file_transfer_id") {
    const std::optional<std::string> id = AFile.TryGetAttribute("file_transfer_id");
    if (!id)
      throw Exception(
          "Передача пакета данных. Ошибка при получение атрибута \"file_transfer_id\". Атрибут отсутствует");
    FServerJobGetDataPackets->fetchDataPacketInParts(AStream, *id);
  } else {
    throw Exception("Неизвестный тип передачи данных.");
  }
}

std::string TExecXMLResult::FileKey(const std::string& dataPacketIdent, int jobNumber) {
  // For example, ident "A1" in job 2 gives "job#_2_dataPacketId_A1".
  return "job#_" + std::to_string(jobNumber) + "_dataPacketId_" + dataPacketIdent;
}

std::string TExecXMLResult::PacketFolder() { return GetRootFolder() + "temp/"; }

TFileItem& TExecXMLResult::FindItem(const std::string& dataPacketIdent, int jobNumber) {
  const std::string key = FileKey(dataPacketIdent, jobNumber);
  // The search is linear and case-insensitive: "a1" finds the item registered as "A1".
  for (auto& [itemKey, item] : FFiles)
    if (SameText(itemKey, key)) return *item;
  throw Exception("Отсутствует пакет данных с идентификатором \"" + key + "\".");
}

TXmlNode TExecXMLResult::getResultDocument() { return FResultDocument; }

std::string TExecXMLResult::getResultText() {
  const TXmlNode root = FirstChildElement(FResultDocument);
  return root ? root.Xml() : std::string();
}

std::string TExecXMLResult::getFileName(const std::string& dataPacketIdent) {
  // Without a job number, job 0 is meant: the one used by a non-TASK root or by the first TASK
  // child.
  return getFileName(dataPacketIdent, 0);
}

std::string TExecXMLResult::getFileName(const std::string& dataPacketIdent, int jobNumber) {
  return FindItem(dataPacketIdent, jobNumber).getFileName();
}

std::vector<std::string> TExecXMLResult::getFiles(const std::string& filter, int jobNumber,
                                                  std::vector<std::string>& idents) {
  std::vector<std::string> names;
  idents.clear();
  if (filter.empty()) return names;
  const std::string wanted = LowerCase(filter);
  for (const auto& [key, item] : FFiles) {
    if (item->JobNumber() != jobNumber) continue;
    // A case-insensitive substring match: filter "rep" picks both "Report_1" and "PREP".
    if (LowerCase(item->DataPacketIdent()).find(wanted) == std::string::npos) continue;
    names.push_back(item->getFileName());
    idents.push_back(item->DataPacketIdent());
  }
  return names;
}

void TExecXMLResult::saveFile(const std::string& dataPacketIdent) { saveFile(dataPacketIdent, 0); }

void TExecXMLResult::saveFile(const std::string& dataPacketIdent, int jobNumber) {
  FindItem(dataPacketIdent, jobNumber).SetSave(true);
}

void DeliverResult(const std::string& Text, std::unique_ptr<Exception>& E, bool ShowWarningsAndHints,
                   const TJobFinishedEventEx& OnJobFinished) {
  if (!OnJobFinished) return;
  TExecXMLResult result;
  // With an error set, the result stays an empty document and holds no packets.
  if (!E) result.Load(Text, ShowWarningsAndHints);
  // The result is destroyed after the callback returns or throws, and that deletes every packet
  // file not saved.
  OnJobFinished(result, E);
}
