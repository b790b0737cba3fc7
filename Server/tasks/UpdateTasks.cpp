// CLIENTUPDATE: client updates from the published release.
//   get_resource_description   → client_resource_description (line breaks as
//                                "&#13;"/"&#10;" text), client_update_type_default,
//                                client_share_folder, client_pathes_list, update_server_ini
//   compare_files <FILE><FILE NAME= SIZE= TIME= CRC=/>...</FILE><RESOURCE><RESOURCE NAME=/>...</RESOURCE>
//                              → <FILE action="copy" NAME= CRC=/> for a published file the
//                                client lacks or holds with another size or CRC,
//                                <FILE action="delete" NAME=/> for a client file of those
//                                resources that the release no longer has
//   get_file file_name= max_size= offset=
//                              → part_size= finished= time=, the part in Base64 in FILE
//   check_client_version client_version=  → valid_version= [ignore_validate=]
#include <map>
#include <set>
#include <string>

#include "AnswerCompression.h"
#include "KsBase64.h"
#include "KsFileUtils.h"
#include "KsText.h"
#include "NDateText.h"
#include "NStringUtils.h"
#include "TaskRegistry.h"
#include "UpdateSettings.h"
#include "XmlAnswer.h"

namespace {

constexpr int ERR_RELEASE_FILE_NAME = 1020;
constexpr int ERR_RELEASE_FILE_MISSING = 1021;
constexpr int ERR_RELEASE_FILE_OFFSET = 1022;
constexpr size_t MAX_PART_SIZE = 100000;

std::string Attr(const pugi::xml_node& ANode, const char* AName) { return ANode.attribute(AName).value(); }

// The description's line breaks as the text "&#13;" and "&#10;", which the client decodes.
std::string LineBreaksAsReferences(const std::string& AText) {
  return StringReplace(StringReplace(AText, "\r", "&#13;"), "\n", "&#10;");
}

std::string GetResourceDescription(TTaskContext&) {
  const TUpdateSettings& settings = ReleasePublication().Settings;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("CLIENTUPDATE");
  root.append_attribute("client_resource_description") = LineBreaksAsReferences(settings.ResourceDescription).c_str();
  root.append_attribute("client_update_type_default") = settings.UpdateKind;
  root.append_attribute("client_share_folder") = settings.ShareFolder.c_str();
  root.append_attribute("client_pathes_list") = settings.PathesList.c_str();
  root.append_attribute("update_server_ini") = settings.UpdateServerIni.c_str();
  return XmlText(doc);
}

// ----- compare_files

std::vector<std::string> SplitParts(const std::string& AText) {
  std::vector<std::string> parts;
  for (std::string& part : SplitString(AText, "\\/"))
    if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// A mask of n parts matches a file of at most n parts whose every part
// matches the mask's part at the same level, as the client lists its files.
bool MatchesResourceMask(const std::vector<std::string>& ANameParts, const std::string& AMask) {
  const std::vector<std::string> maskParts = SplitParts(AMask);
  if (ANameParts.empty() || ANameParts.size() > maskParts.size()) return false;
  for (size_t i = 0; i < ANameParts.size(); ++i)
    if (!MatchesMask(ANameParts[i], maskParts[i])) return false;
  return true;
}

bool BelongsTo(const std::string& AWireName, const TReleaseResource& AResource) {
  const std::vector<std::string> parts = SplitParts(AWireName);
  for (const std::string& mask : AResource.Masks)
    if (MatchesResourceMask(parts, mask)) return true;
  return false;
}

std::vector<const TReleaseResource*> RequestedResources(const pugi::xml_node& ATask, const TUpdateSettings& ASettings) {
  std::vector<const TReleaseResource*> resources;
  for (pugi::xml_node requested : ATask.child("RESOURCE").children("RESOURCE")) {
    for (const TReleaseResource& resource : ASettings.Resources)
      if (SameText(resource.Name, Attr(requested, "NAME"))) resources.push_back(&resource);
  }
  return resources;
}

// The release's files of the requested resources, and the resources that
// publish at least one file: only those may have client files deleted, so a
// release without, say, connection settings never removes the client's own.
struct TPublishedSet {
  std::map<std::string, TReleaseFile> Files;  // by folded wire name, sorted
  std::vector<const TReleaseResource*> Managed;
};

TPublishedSet PublishedFiles(TReleaseFolder& AFolder, const std::vector<const TReleaseResource*>& AResources) {
  TPublishedSet published;
  std::set<const TReleaseResource*> managed;
  for (TReleaseFile& file : AFolder.List()) {
    bool taken = false;
    for (const TReleaseResource* resource : AResources) {
      if (!BelongsTo(file.Name, *resource)) continue;
      managed.insert(resource);
      taken = true;
    }
    if (taken) published.Files.emplace(FoldCase(file.Name), std::move(file));
  }
  published.Managed.assign(managed.begin(), managed.end());
  return published;
}

bool ParseUnsigned(const std::string& AText, uint64_t& AValue) {
  int64_t value = 0;
  if (!TryStrToInt64(Trim(AText), value) || value < 0) return false;
  AValue = static_cast<uint64_t>(value);
  return true;
}

// The client writes the CRC as an unsigned decimal; a signed 32-bit form is read the same.
bool ParseCrc(const std::string& AText, uint32_t& ACrc) {
  int64_t value = 0;
  if (!TryStrToInt64(Trim(AText), value) || value < INT32_MIN || value > UINT32_MAX) return false;
  ACrc = static_cast<uint32_t>(value);
  return true;
}

bool SameContent(const pugi::xml_node& AClientFile, const TReleaseFile& AFile, TReleaseFolder& AFolder) {
  uint64_t size = 0;
  uint32_t crc = 0;
  return ParseUnsigned(Attr(AClientFile, "SIZE"), size) && size == AFile.Size &&
         ParseCrc(Attr(AClientFile, "CRC"), crc) && crc == AFolder.Crc(AFile);
}

void AppendCopy(pugi::xml_node AAnswer, const TReleaseFile& AFile, TReleaseFolder& AFolder) {
  pugi::xml_node copy = AAnswer.append_child("FILE");
  copy.append_attribute("action") = "copy";
  copy.append_attribute("NAME") = AFile.Name.c_str();
  copy.append_attribute("CRC") = std::to_string(AFolder.Crc(AFile)).c_str();
}

void AppendDelete(pugi::xml_node AAnswer, const std::string& AName) {
  pugi::xml_node remove = AAnswer.append_child("FILE");
  remove.append_attribute("action") = "delete";
  remove.append_attribute("NAME") = AName.c_str();
}

bool MayDelete(const std::string& AName, const TPublishedSet& APublished) {
  if (IsStagingName(AName)) return false;
  for (const TReleaseResource* resource : APublished.Managed)
    if (BelongsTo(AName, *resource)) return true;
  return false;
}

// A client file named in a way no real listing produces is refused whole.
void CheckClientFileName(const std::string& AName) {
  const std::string problem = ReleaseNameProblem(AName);
  if (!problem.empty()) throw TTaskError(ERR_RELEASE_FILE_NAME, "Недопустимое имя файла: " + AName, problem);
}

std::string CompareFiles(TTaskContext& AContext) {
  TReleasePublication& release = ReleasePublication();
  const TPublishedSet published = PublishedFiles(release.Folder, RequestedResources(AContext.Task, release.Settings));
  pugi::xml_document doc;
  pugi::xml_node answer = doc.append_child("CLIENTUPDATE");
  std::set<std::string> seen;
  for (pugi::xml_node clientFile : AContext.Task.child("FILE").children("FILE")) {
    const std::string name = Attr(clientFile, "NAME");
    CheckClientFileName(name);
    const std::string key = FoldCase(PlainReleaseName(name));
    if (!seen.insert(key).second) continue;  // a file matched by two masks is listed twice
    auto it = published.Files.find(key);
    if (it == published.Files.end()) {
      if (MayDelete(PlainReleaseName(name), published)) AppendDelete(answer, name);
    } else if (!SameContent(clientFile, it->second, release.Folder)) {
      AppendCopy(answer, it->second, release.Folder);
    }
  }
  for (const auto& [key, file] : published.Files)
    if (!seen.count(key)) AppendCopy(answer, file, release.Folder);
  return XmlText(doc);
}

// ----- get_file

uint64_t NumberAttr(const pugi::xml_node& ATask, const char* AName, uint64_t ADefault) {
  if (!ATask.attribute(AName)) return ADefault;
  uint64_t value = 0;
  if (!ParseUnsigned(Attr(ATask, AName), value))
    throw TTaskError(ERR_BAD_TASK, std::string("Неверное значение ") + AName + ": " + Attr(ATask, AName));
  return value;
}

TReleaseFile PublishedFile(const std::string& AName) {
  CheckClientFileName(AName);
  std::optional<TReleaseFile> file = ReleasePublication().Folder.Find(AName);
  if (!file) throw TTaskError(ERR_RELEASE_FILE_MISSING, "Файл " + AName + " не опубликован на сервере.");
  return *file;
}

std::string GetFile(TTaskContext& AContext) {
  const TReleaseFile file = PublishedFile(Attr(AContext.Task, "file_name"));
  const uint64_t maxSize = NumberAttr(AContext.Task, "max_size", MAX_PART_SIZE);
  if (maxSize == 0) throw TTaskError(ERR_BAD_TASK, "Неверное значение max_size: 0");
  const uint64_t offset = NumberAttr(AContext.Task, "offset", 0);
  TReleasePart part;
  try {
    part = ReleasePublication().Folder.ReadPart(file, offset, static_cast<size_t>(std::min(maxSize, uint64_t{MAX_PART_SIZE})));
  } catch (const std::out_of_range& e) {
    throw TTaskError(ERR_RELEASE_FILE_OFFSET, "Неверное смещение в файле " + file.Name + ": " + std::to_string(offset),
                     e.what());
  }
  AContext.PlainAnswer = !WorthCompressing(part.Bytes);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("CLIENTUPDATE");
  root.append_attribute("part_size") = static_cast<unsigned long long>(part.Bytes.size());
  root.append_attribute("finished") = part.Finished ? "1" : "0";
  root.append_attribute("time") = DateTimeToNString(part.Time).c_str();
  root.append_child("FILE").text() = Base64Encode(part.Bytes).c_str();
  return XmlText(doc);
}

// ----- check_client_version

// The four numbers of "a.b.c.d" (missing ones 0); false for any other text.
bool ParseVersion(const std::string& AText, std::vector<int64_t>& AParts) {
  const std::vector<std::string> parts = SplitDelimitedText(Trim(AText), '.');
  if (parts.empty() || parts.size() > 4) return false;
  AParts.assign(4, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool digits = !parts[i].empty() && parts[i].size() <= 9 &&
                        parts[i].find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return false;
    AParts[i] = std::stoll(parts[i]);
  }
  return true;
}

bool IsValidVersion(const std::string& AClientVersion, const std::string& AMinimum) {
  std::vector<int64_t> client, minimum;
  if (AMinimum.empty()) return true;
  if (!ParseVersion(AMinimum, minimum)) throw TTaskError(-1, "Неверная минимальная версия клиента: " + AMinimum);
  return ParseVersion(AClientVersion, client) && client >= minimum;
}

std::string CheckClientVersion(TTaskContext& AContext) {
  const TUpdateSettings& settings = ReleasePublication().Settings;
  const bool valid = IsValidVersion(Attr(AContext.Task, "client_version"), settings.MinClientVersion);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("CLIENTUPDATE");
  root.append_attribute("valid_version") = valid ? "1" : "0";
  if (!valid) root.append_attribute("ignore_validate") = settings.IgnoreValidate ? "1" : "0";
  return XmlText(doc);
}

TTaskRegistration gDescription("CLIENTUPDATE", "get_resource_description", GetResourceDescription);
TTaskRegistration gCompare("CLIENTUPDATE", "compare_files", CompareFiles);
TTaskRegistration gGetFile("CLIENTUPDATE", "get_file", GetFile);
TTaskRegistration gVersion("CLIENTUPDATE", "check_client_version", CheckClientVersion);

}  // namespace
