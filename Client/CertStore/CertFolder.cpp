/*
 * Reads a certificate folder into the list of certificates that have a matching private key.
 * FolderFiles lists the regular files, leaving out ".key" files, sorted by path.
 * ReadCertificateFolder loads each file that parses as a certificate and attaches its sibling
 * ".key" file when that file exists and matches. It then keeps only the certificates that hold a
 * key, pairing each with the serial of a loaded certificate that signed it. Certificates without a
 * key serve only as issuer candidates.
 */
#include "CertFolder.h"

#include <algorithm>
#include <filesystem>

#include "KsFolders.h"

namespace fs = std::filesystem;

namespace {

bool IsKeyFile(const fs::path& APath) {
  std::string extension = APath.extension().string();
  // The extension is lower-cased first, so "A.KEY" and "a.Key" are also treated as key files.
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".key";
}

// A missing folder holds nothing; one that cannot be read is an error the user should see.
std::vector<fs::path> FolderFiles(const std::string& AFolder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // fs::exists with an error code also returns false when the check itself fails, so such a folder
  // also yields an empty list.
  if (!fs::exists(AFolder, ec)) return files;
  fs::directory_iterator entries(AFolder, ec);
  if (ec) throw Exception("Папка сертификатов " + AFolder + " недоступна: " + ec.message());
  for (const auto& entry : entries)
    if (entry.is_regular_file(ec) && !IsKeyFile(entry.path())) files.push_back(entry.path());
  // Sorting the paths gives the file-name order of the result and decides which candidate
  // IssuerSerialOf meets first.
  std::sort(files.begin(), files.end());
  return files;
}

fs::path KeyFileOf(const fs::path& ACertFile) {
  fs::path key = ACertFile;
  key.replace_extension(".key");
  return key;
}

// The first loaded certificate in file-name order that verifies as the issuer wins. A self-signed
// certificate can match itself and so report its own serial.
std::string IssuerSerialOf(const TX509File& ACertificate, const std::vector<std::shared_ptr<TX509File>>& AAll) {
  for (const auto& candidate : AAll)
    if (ACertificate.IssuedBy(*candidate)) return candidate->SerialNumber();
  return {};
}

}  // namespace

std::string CertificateFolder() { return GetRoamingAppDataFolder() + "/Ormit/Certificates"; }

std::vector<TStoredCertificate> ReadCertificateFolder(const std::string& AFolder) {
  std::vector<std::shared_ptr<TX509File>> all;
  for (const fs::path& file : FolderFiles(AFolder))
    if (auto certificate = TX509File::Load(file.string())) {
      std::error_code ec;
      // The result of TakePrivateKey is ignored. A key file that does not parse or does not match
      // leaves the certificate keyless, so it becomes an authority only.
      if (fs::exists(KeyFileOf(file), ec)) certificate->TakePrivateKey(KeyFileOf(file).string());
      all.push_back(std::move(certificate));
    }
  std::vector<TStoredCertificate> stored;
  for (const auto& certificate : all)
    if (certificate->HasPrivateKey()) stored.push_back({certificate, IssuerSerialOf(*certificate, all)});
  return stored;
}
