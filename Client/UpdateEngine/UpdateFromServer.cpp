// The engine that updates the client folder from the application server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <set>

#include "Application.h"
#include "ClientNameGuard.h"
#include "ClientUpdateClasses.h"
#include "ClientUpdateUtils.h"
#include "KsBase64.h"
#include "KsFileOps.h"
#include "KsFileUtils.h"
#include "NDateText.h"
#include "NError.h"
#include "NServer.h"
#include "NStringUtils.h"
#include "SharedClientFolder.h"
#include "Utils.h"

namespace fs = std::filesystem;

namespace {

// A name inside an attribute of a request built as text.
std::string XmlAttributeText(const std::string& AText) {
  // Replaces the double quote, ampersand and less-than with numeric references, so "a&b" becomes
  // "a&#38;b".
  std::string out;
  for (char c : AText) {
    switch (c) {
      case '"': out += "&#34;"; break;
      case '&': out += "&#38;"; break;
      case '<': out += "&#60;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<TXmlNode> FileInstructions(const TXmlNode& AAnswer) {
  std::vector<TXmlNode> files;
  // A null answer gives an empty list, which means there is nothing to do.
  if (!AAnswer) return files;
  // ".//FILE" matches FILE elements at any depth below the answer.
  for (const pugi::xpath_node& node : AAnswer.Raw().select_nodes(".//FILE"))
    files.emplace_back(node.node(), AAnswer.Document());
  return files;
}

bool IsCopyOrDelete(const TXmlNode& AFile) {
  const std::string action = AFile.GetAttribute("action");
  return action == "copy" || action == "delete";
}

// Absent, empty or not a number: 0, the CRC is unknown.
uint32_t InstructionCrc(const TXmlNode& AFile) {
  int64_t value = 0;
  // Text that does not parse gives 0, which turns off both the CRC check and the reuse of a staged
  // copy in DownloadFile.
  if (!TryStrToInt64(AFile.GetAttribute("CRC"), value)) return 0;
  return static_cast<uint32_t>(value);
}

bool BoolText(const std::string& AText) {
  if (AText == "1" || SameText(AText, "True")) return true;
  if (AText == "0" || SameText(AText, "False")) return false;
  // Any other text, such as "yes", raises and aborts the download.
  throw EConvertError("'" + AText + "' is not a valid boolean value");
}

// Joining FExePath and a name with "\" can double the separator; the pair is reduced to one for
// the log line.
std::string Collapsed(const std::string& APath) { return StringReplace(APath, "\\\\", "\\"); }

[[noreturn]] void RaiseLogged(const std::string& AText) {
  const ENError error(AText, -1);
  LogRecord(error);
  throw error;
}

// The staged copy a download writes: created fresh, never through a link
// that stands in its place. Its CRC-32 is kept as the bytes go by, sparing a
// second read of the file.
class TStagedFile {
public:
  explicit TStagedFile(const std::string& APath) : FPath(APath) {
    ::unlink(APath.c_str());
    // The unlink removes a leftover copy, or a link standing at that name. O_EXCL and O_NOFOLLOW
    // then refuse anything that appears there before the open.
    FFd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (FFd < 0) throw EFCreateError(EOSError::FromErrno(errno, "Cannot create file \"" + APath + "\"").Message());
  }
  ~TStagedFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  void Append(const std::string& ABytes) {
    size_t done = 0;
    while (done < ABytes.size()) {
      const ssize_t wrote = ::write(FFd, ABytes.data() + done, ABytes.size() - done);
      // An interrupted write is retried, and a short write continues from where it stopped.
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) throw EInOutError(EOSError::FromErrno(errno, "Write error \"" + FPath + "\"").Message());
      done += static_cast<size_t>(wrote);
    }
    // The CRC covers the whole chunk, updated only once every byte is on disk.
    FCrc = CRC32_Update(FCrc, ABytes);
  }
  // The disk starts writing the copy at once: the flush before the commit then has little left to do.
  void Finish(int64_t ALength) {
    // The file is cut to the sum of the part sizes.
    if (::ftruncate(FFd, ALength) != 0) throw EInOutError(EOSError::FromErrno(errno, FPath).Message());
    ::close(FFd);
    FFd = -1;
    StartWriteback(FPath);
  }
  uint32_t Crc() const { return FCrc; }

private:
  std::string FPath;
  int FFd = -1;
  uint32_t FCrc = 0;
};

bool IsRegularFile(const std::string& APath) {
  struct stat st {};
  // lstat treats a symbolic link as not regular, so a link is never reused as a staged copy.
  return ::lstat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The platform's packed file date keeps even seconds.
TDateTime PackedFileTime(TDateTime ATime) {
  // ATime counts days. The 1e-6 keeps 10:00:05 from flooring to 10:00:04.999…; it gives 36005
  // seconds, which rounds down to the even 36004, that is 10:00:04.
  const double seconds = std::floor(ATime * 86400.0 + 1e-6);
  return (seconds - std::fmod(seconds, 2.0)) / 86400.0;
}

}  // namespace

TUpdateFromServer::TUpdateFromServer() = default;
TUpdateFromServer::~TUpdateFromServer() {
  // If the object dies between BeforeUpdate and AfterUpdate, the global server is still put back.
  if (FSaveServer) NServer = FSaveServer;
}

std::string TUpdateFromServer::GetResourceDescriptionRequest() {
  return "<CLIENTUPDATE action='get_resource_description' />";
}

std::string TUpdateFromServer::GetFileRequest(const std::string& AFileName, int64_t AOffset) {
  // The offset is the byte position to continue from, and max_size caps the part the server sends.
  return "<CLIENTUPDATE action=\"get_file\" file_name=\"" + XmlAttributeText(AFileName) + "\" max_size=\"" +
         IntToStr(MaxPartSize) + "\" offset = \"" + IntToStr(AOffset) + "\"/>";
}

void TUpdateFromServer::BeforeUpdate() {
  LogRecord("Update from server...");
  std::unique_ptr<TNServer> server;
  // Without an update connection, the run stays on the current server and AfterUpdate does
  // nothing.
  if (!GetUpdateServerConnection(server)) return;
  FUpdateServer = std::move(server);
  FSaveServer = NServer;
  NServer = FUpdateServer.get();
}

void TUpdateFromServer::AfterUpdate() {
  if (!FSaveServer) return;
  LogRecord("Switching back to main server..");
  NServer = FSaveServer;
  FSaveServer = nullptr;
  FUpdateServer.reset();
}

bool TUpdateFromServer::IsUpdateNeeded() {
  // Only copy and delete instructions count; other actions do not make an update needed.
  for (const TXmlNode& file : FileInstructions(CompareFiles(FResNames)))
    if (IsCopyOrDelete(file)) return true;
  return false;
}

TXmlNode TUpdateFromServer::CompareFiles(const std::vector<std::string>& AResNames) {
  // Files an interrupted run moved aside go back first: the server can only
  // order the deletion of a file the inventory lists.
  RecoverInterruptedRun();
  TXmlNode request = NewXmlDocumentWithRoot("CLIENTUPDATE");
  request.SetAttribute("action", "compare_files");
  // The local inventory goes under a FILE element, and each resource name goes under RESOURCE.
  AddLocalFiles(GetResourcePaths(AResNames), request.AppendElement("FILE"));
  TXmlNode resources = request.AppendElement("RESOURCE");
  for (const std::string& name : AResNames) resources.AppendElement("RESOURCE").SetAttribute("NAME", name);
  return FirstChildElement(ParseResult(ExecXML(request.Xml())));
}

void TUpdateFromServer::AddLocalFiles(const std::vector<std::string>& AMasks, TXmlNode AFileElement) {
  // Resetting on every inventory keeps the delete check tied to the list actually sent.
  FSentNames.clear();
  std::error_code ec;
  if (!fs::is_directory(FExePath, ec)) RaiseLogged("Указанный путь: " + FExePath + " не доступен. ");
  std::unique_ptr<TFilesList> files;
  // When no list can be built, the request goes out with an empty FILE element.
  if (!TFilesList::BuildFileList(AMasks, FExePath, files)) return;
  for (int i = 0; i < files->Count(); ++i) {
    TFileInfo* info = files->GetData(i);
    TXmlNode file = AFileElement.AppendElement("FILE");
    file.SetAttribute("NAME", files->Strings(i));
    file.SetAttribute("SIZE", IntToStr(info->Size()));
    file.SetAttribute("TIME", DateTimeToNString(info->FileTime()));
    file.SetAttribute("CRC", IntToStr(info->CRC32()));
    FSentNames.push_back(files->Strings(i));
  }
}

namespace {

// Every instruction is checked before anything on disk changes: a name that
// would leave the client folder, or a delete of a file the client did not
// list, refuses the whole answer.
void CheckInstructions(const std::string& ARoot, const std::vector<TXmlNode>& AFiles,
                       const std::vector<std::string>& ASentNames) {
  std::set<std::string, TextLess> sent;
  // Sent names are normalised the same way as instruction names, and the set ignores case.
  for (const std::string& name : ASentNames) sent.insert(CheckedRelativeName(name));
  for (const TXmlNode& file : AFiles) {
    const std::string action = file.GetAttribute("action");
    if (action != "copy" && action != "delete") continue;
    const std::string name = file.GetAttribute("NAME");
    const std::string relative = CheckedRelativeName(name);
    // Called only for its check on the final path, with the bridge name mapped as DownloadFile
    // maps it; the returned path is discarded.
    ClientFilePath(ARoot, UpperCase(name) == ServerBridgeName ? StagedBridgeName : name);
    if (action == "delete" && !sent.count(relative))
      RaiseLogged("Сервер требует удалить файл, которого нет в списке файлов клиента: " + file.GetAttribute("NAME"));
  }
}

}  // namespace

void TUpdateFromServer::Update(const std::vector<std::string>& AResNames) {
  LogRecord("Synchronize...");
  const TXmlNode answer = CompareFiles(AResNames);
  const std::vector<TXmlNode> files = FileInstructions(answer);
  LogRecord("Changed files: " + IntToStr(static_cast<int64_t>(files.size())));
  CheckInstructions(FExePath, files, FSentNames);
  // Writability is checked only when there is work, and before the transaction starts.
  if (!files.empty()) CheckClientFolderWritable(FExePath);
  // The umask change covers the whole transaction and is undone when Update returns.
  const TGroupWritableCreation groupWritable(FExePath);
  std::unique_ptr<IUpdateProgress> progress;
  if (!files.empty()) {
    progress = CreateProgress("Процесс обновления..");
    if (progress) progress->SetMaximum(static_cast<int>(files.size()));
  }
  RunInUpdateTransaction([&] {
    std::string status;
    for (const TXmlNode& file : files) {
      const std::string action = file.GetAttribute("action");
      const std::string name = file.GetAttribute("NAME");
      if (action == "delete") {
        PrepareReplace(ClientPath(name));
        status = "Удаляется файл: " + name;
      } else if (action == "copy") {
        DownloadFile(name, InstructionCrc(file));
        status = "Копируется файл: " + name;
      }
      // The status is set after the step, so the window names the file just handled.
      if (progress) progress->SetStatus(status);
    }
  });
}

void TUpdateFromServer::DownloadFile(const std::string& AFileName, uint32_t ACRC) {
  LogRecord("Копируется файл: " + Collapsed(FExePath + "\\" + AFileName));
  const bool bridge = UpperCase(AFileName) == ServerBridgeName;
  // The server's bridge library is placed under StagedBridgeName; InstallStagedBridge later moves
  // it to its installed name.
  const std::string target = ClientPath(bridge ? StagedBridgeName : AFileName);
  fs::create_directories(fs::path(target).parent_path());
  PrepareReplace(target);
  const std::string staged = StagedFileName(target);
  // A staged copy whose CRC matches is reused without downloading, for example one left by an
  // interrupted run. With a CRC of 0 the file is always fetched.
  if (ACRC != 0 && IsRegularFile(staged) && CRC32_File(staged) == ACRC) {
    LogRecord("Staged copy reused: " + staged);
    TUpdaterTransaction::GlobalAddChange(staged, actCopy);
    return;
  }
  TStagedFile out(staged);
  int64_t offset = 0;
  std::string time;
  for (bool finished = false; !finished;) {
    const TXmlNode root = FirstChildElement(ParseResult(ExecXML(GetFileRequest(AFileName, offset))));
    const TXmlNode part = FindChildElement(root, "FILE");
    const std::string bytes = part ? Base64Decode(part.InnerText()) : std::string();
    const int64_t partSize = StrToInt64(root.GetAttribute("part_size"));
    finished = BoolText(root.GetAttribute("finished"));
    // Each part must decode to exactly part_size bytes, and no part may be larger than
    // MaxPartSize.
    if (partSize != static_cast<int64_t>(bytes.size()) || partSize > MaxPartSize)
      throw EAssertionFailed("Assertion failure: part_size " + root.GetAttribute("part_size") + " of " +
                             AFileName + " at offset " + IntToStr(offset) + ", " +
                             IntToStr(static_cast<int64_t>(bytes.size())) + " bytes received");
    // An empty part that is not the last would request the same offset again and again.
    if (bytes.empty() && !finished)
      RaiseLogged("Сервер прислал пустую часть незаконченного файла " + AFileName + " (смещение " +
                  IntToStr(offset) + ")");
    out.Append(bytes);
    offset += partSize;
    // The time sent with the last part becomes the file's time.
    time = root.GetAttribute("time");
    ProcessMessages();
  }
  // Finish comes before setting the time, so no later write or truncate changes it.
  out.Finish(offset);
  SetFileLastWriteTime(staged, PackedFileTime(NStringToDateTime(time)));
  // A mismatch raises before the change is registered, so this copy is never committed.
  if (ACRC != 0 && out.Crc() != ACRC)
    RaiseLogged("Контрольная сумма полученного файла " + AFileName + " не совпадает с указанной сервером");
  TUpdaterTransaction::GlobalAddChange(staged, actCopy);
}

bool InstallStagedBridge(const std::string& AExePath) {
  const std::string staged = ClientFilePath(AExePath, StagedBridgeName);
  // With no staged bridge file, nothing changes and the call returns false.
  if (!IsRegularFile(staged)) return false;
  const std::string installed = ClientFilePath(AExePath, "durnex.dll");
  RunInUpdateTransaction([&] {
    PrepareReplace(installed);
    ::unlink(StagedFileName(installed).c_str());
    // Any old file at the staged name was removed first so that the non-replacing rename can
    // succeed. The moved file is then registered as a copy for the commit.
    if (!RenameFileNoReplace(staged, StagedFileName(installed)))
      RaiseLogged("Не удалось обновить файл: " + installed);
    TUpdaterTransaction::GlobalAddChange(StagedFileName(installed), actCopy);
  });
  LogRecord("Bridge library installed from " + staged);
  return true;
}
