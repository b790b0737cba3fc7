#pragma once
// The result of a server task: its XML document with the warnings, hints and
// data packets taken out, the collected warning and hint texts, and the data
// packets stored as temporary files that go away with the result object
// unless the caller keeps them (saveFile).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "XMLUtils.h"

class TServerJobGetDataPackets;
class TPacketFileStream;

// Read access to a loaded result. It lives only as long as the callback that
// receives it; the document it hands out may be kept longer.
class KS_EXPORT IExecXMLResult {
public:
  virtual ~IExecXMLResult();
  // The document node of the result (without WARNINGS, HINTS and
  // files_for_transfer); it has no document element for an empty result.
  virtual TXmlNode getResultDocument() = 0;
  // The XML text of the document element; empty when there is none.
  virtual std::string getResultText() = 0;
  // Full name of the temporary file of a packet; Exception when there is none.
  virtual std::string getFileName(const std::string& dataPacketIdent) = 0;
  virtual std::string getFileName(const std::string& dataPacketIdent, int jobNumber) = 0;
  // File names of the packets of jobNumber whose identifier contains filter
  // (without regard to case), in registration order; idents receives their
  // identifiers. An empty filter matches nothing.
  virtual std::vector<std::string> getFiles(const std::string& filter, int jobNumber,
                                            std::vector<std::string>& idents) = 0;
  // Keeps the packet's file when the result goes; the caller owns it then.
  virtual void saveFile(const std::string& dataPacketIdent) = 0;
  virtual void saveFile(const std::string& dataPacketIdent, int jobNumber) = 0;
  virtual std::string getWarnings() = 0;
  virtual std::string getHints() = 0;
};

// How a finished task or job reports back. The error arrives by reference: the
// callback may take it over (and reset it), keep it, or replace it.
using TJobFinishedEvent = std::function<void(const std::string& Result, std::unique_ptr<Exception>& ex)>;
using TJobFinishedEventEx = std::function<void(IExecXMLResult& resultEx, std::unique_ptr<Exception>& ex)>;

// One data packet file; destroying the item deletes the file unless Save is set.
class KS_EXPORT TFileItem {
public:
  explicit TFileItem(std::string FileName, std::string DataPacketIdent = {}, int JobNumber = 0);
  ~TFileItem();
  TFileItem(const TFileItem&) = delete;
  TFileItem& operator=(const TFileItem&) = delete;

  const std::string& getFileName() const { return FFileName; }
  const std::string& DataPacketIdent() const { return FDataPacketIdent; }
  int JobNumber() const { return FJobNumber; }
  bool Save() const { return FSave; }
  void SetSave(bool value) { FSave = value; }

private:
  bool FSave = false;
  std::string FFileName;
  std::string FDataPacketIdent;
  int FJobNumber = 0;
};

// A result text loaded as a document, its warnings and hints collected and removed.
struct TLoadedResult {
  TXmlNode Document;  // the document node
  std::string Warnings;
  std::string Hints;
};

// Loads a result text: empty text → an empty document; malformed XML raises
// the XML loader's error. WARNINGS and HINTS of every task result element are
// collected (numbered when one element holds several lines) and removed; with
// AShowWarningsAndHints the non-empty texts are shown (warning, then hints).
KS_EXPORT TLoadedResult LoadResultText(const std::string& AText, bool AShowWarningsAndHints);
// Shows the warning text with a warning dialog, then the hints with an
// information dialog; empty texts are not shown.
KS_EXPORT void ShowWarningsAndHints(const std::string& AWarnings, const std::string& AHints);

class KS_EXPORT TExecXMLResult : public IExecXMLResult {
public:
  TExecXMLResult();
  ~TExecXMLResult() override;
  TExecXMLResult(const TExecXMLResult&) = delete;
  TExecXMLResult& operator=(const TExecXMLResult&) = delete;

  // Loads a result text and stores its data packets (inline or fetched part by
  // part) as temporary files. A failure deletes the packet being written and
  // propagates.
  void Load(const std::string& AText, bool AShowWarningsAndHints);

  TXmlNode getResultDocument() override;
  std::string getResultText() override;
  std::string getFileName(const std::string& dataPacketIdent) override;
  std::string getFileName(const std::string& dataPacketIdent, int jobNumber) override;
  std::vector<std::string> getFiles(const std::string& filter, int jobNumber,
                                    std::vector<std::string>& idents) override;
  void saveFile(const std::string& dataPacketIdent) override;
  void saveFile(const std::string& dataPacketIdent, int jobNumber) override;
  std::string getWarnings() override { return FWarnings; }
  std::string getHints() override { return FHints; }

  // "job#_" + job number + "_dataPacketId_" + identifier.
  static std::string FileKey(const std::string& dataPacketIdent, int jobNumber);
  // The folder packet files are written to: the per-user data folder + "temp/".
  static std::string PacketFolder();

private:
  void ScanFiles();
  void ScanElement(TXmlNode AElement);
  void LoadPacket(const TXmlNode& AFile);
  void WritePacket(const TXmlNode& AFile, TPacketFileStream& AStream);
  TFileItem& FindItem(const std::string& dataPacketIdent, int jobNumber);

  TXmlNode FResultDocument;
  std::string FWarnings;
  std::string FHints;
  // Keys in registration order; lookups without regard to case, the first registered wins.
  std::vector<std::pair<std::string, std::unique_ptr<TFileItem>>> FFiles;
  int FJobNumber = 0;
  std::unique_ptr<TServerJobGetDataPackets> FServerJobGetDataPackets;
};

// The only way results reach result-object callbacks: nothing when the
// callback is empty; otherwise a result object is made, the text loaded
// unless E is set, the callback called with it and E, and the object (with
// its unsaved packet files) destroyed, also when loading or the callback fails.
KS_EXPORT void DeliverResult(const std::string& Text, std::unique_ptr<Exception>& E,
                             bool ShowWarningsAndHints, const TJobFinishedEventEx& OnJobFinished);
