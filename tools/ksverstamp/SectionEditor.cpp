/*
 * Edits an ELF file with objcopy, which reads the new content from a temporary file by name. A
 * section at least as large as the content is updated in place, zero-padded to its old size.
 * Otherwise any old section is renamed aside and the content is added as a new section.
 */
#include "SectionEditor.h"

#include <QProcess>
#include <QTemporaryFile>

#include "ElfSections.h"

namespace {

QString WriteContentFile(QTemporaryFile& file, const std::string& content) {
  if (!file.open() || file.write(content.data(), static_cast<qint64>(content.size())) != qint64(content.size()) ||
      !file.flush())
    throw EOSError("cannot write a temporary file for the section");
  return file.fileName();
}

void RunObjcopy(const QStringList& arguments) {
  QProcess objcopy;
  objcopy.start(QStringLiteral("objcopy"), arguments);
  // Waits with no time limit; a crash or a non-zero exit code also fails.
  if (!objcopy.waitForFinished(-1) || objcopy.exitStatus() != QProcess::NormalExit || objcopy.exitCode() != 0)
    throw EOSError("objcopy failed: " + objcopy.errorString().toStdString() + "\n" +
                   objcopy.readAllStandardError().toStdString());
}

}  // namespace

void PutElfSection(const std::string& fileName, const std::string& sectionName, const std::string& content) {
  std::optional<std::string> existing = TElfSections(fileName).Read(sectionName);
  QString name = QString::fromStdString(sectionName);
  // Declared before either branch so the file stays on disk until objcopy has read it; it is
  // removed when this scope ends.
  QTemporaryFile contentFile;
  if (existing && existing->size() >= content.size()) {
    // Same size in place; the zero padding reads as empty notes.
    std::string padded = content + std::string(existing->size() - content.size(), '\0');
    RunObjcopy({"--update-section", name + "=" + WriteContentFile(contentFile, padded), QString::fromStdString(fileName)});
    return;
  }
  QStringList arguments;
  if (existing) arguments << "--rename-section" << name + "=" + name + ".replaced";
  arguments << "--add-section" << name + "=" + WriteContentFile(contentFile, content) << QString::fromStdString(fileName);
  RunObjcopy(arguments);
}
