/*
 * Parses the XML type-library description with a streaming reader. ReadLibrary checks the typelib
 * root and its attributes, passes each interface or coclass child to its reader and skips other
 * elements. The attribute helpers turn empty or malformed values into an internal format
 * exception, which ParseTypeLib converts into EOleSysError carrying TYPE_E_CANTLOADLIBRARY.
 * LoadTypeLib first takes the description from the file's ELF section and adds the file name to
 * any parse error.
 */
#include "TypeLib.h"

#include <QXmlStreamReader>
#include <charconv>

#include "ComErrors.h"
#include "ElfSections.h"
#include "KsText.h"

namespace {

KS_DECLARE_EXCEPTION(ETypeLibFormat, Exception);

[[noreturn]] void Invalid(const std::string& what) { throw ETypeLibFormat(what); }

std::string Attribute(const QXmlStreamReader& xml, const char* name) {
  return xml.attributes().value(QLatin1String(name)).toString().toStdString();
}

// An attribute that is present but empty counts as missing.
std::string Required(const QXmlStreamReader& xml, const char* name) {
  std::string value = Attribute(xml, name);
  if (value.empty())
    Invalid("у элемента " + xml.name().toString().toStdString() + " нет атрибута " + name);
  return value;
}

TGUID GuidAttribute(const QXmlStreamReader& xml) {
  std::string text = Required(xml, "uuid");
  auto guid = TGUID::TryParse(text);
  if (!guid) Invalid("неверный идентификатор " + text);
  return *guid;
}

int32_t DispIdAttribute(const QXmlStreamReader& xml) {
  std::string text = Required(xml, "dispid");
  int32_t value = 0;
  // The whole text must be a decimal number: "401" gives 401, while "40x" or " 401" is rejected.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) Invalid("неверный номер члена " + text);
  return value;
}

TInvokeKind KindAttribute(const QXmlStreamReader& xml) {
  std::string kind = Attribute(xml, "kind");
  // A missing kind means a plain method.
  if (kind.empty() || kind == "method") return TInvokeKind::ikMethod;
  if (kind == "propget") return TInvokeKind::ikPropertyGet;
  if (kind == "propput") return TInvokeKind::ikPropertyPut;
  Invalid("неизвестный вид члена " + kind);
}

void ReadVersion(const QXmlStreamReader& xml, TTypeLib& lib) {
  std::string text = Attribute(xml, "version");
  if (text.empty()) return;
  const char* end = text.data() + text.size();
  // The version must be exactly major.minor, each fitting uint16_t: "1.0" sets 1 and 0, while "1",
  // "1.0.2" and "70000.0" are rejected; with no attribute the version stays 0.0.
  auto major = std::from_chars(text.data(), end, lib.MajorVersion);
  bool ok = major.ec == std::errc() && major.ptr != end && *major.ptr == '.';
  if (ok) {
    auto minor = std::from_chars(major.ptr + 1, end, lib.MinorVersion);
    ok = minor.ec == std::errc() && minor.ptr == end;
  }
  if (!ok) Invalid("неверная версия " + text);
}

// Reads the children of the current element: `onChild` for each child element.
template <class F>
void ForEachChild(QXmlStreamReader& xml, F onChild) {
  while (xml.readNextStartElement()) onChild();
}

TTypeLibType NewType(const QXmlStreamReader& xml, TTypeKind kind) {
  TTypeLibType type;
  type.Kind = kind;
  type.Name = Required(xml, "name");
  type.Guid = GuidAttribute(xml);
  return type;
}

TTypeLibType ReadInterface(QXmlStreamReader& xml) {
  TTypeLibType type = NewType(xml, TTypeKind::tkInterface);
  type.Base = Attribute(xml, "base");
  ForEachChild(xml, [&] {
    if (xml.name() == QLatin1String("method"))
      type.Methods.push_back({Required(xml, "name"), DispIdAttribute(xml), KindAttribute(xml)});
    // Moves past the end tag of the child, whatever it is, so the loop's next read finds the
    // following sibling.
    xml.skipCurrentElement();
  });
  return type;
}

TTypeLibType ReadCoClass(QXmlStreamReader& xml) {
  TTypeLibType type = NewType(xml, TTypeKind::tkCoClass);
  ForEachChild(xml, [&] {
    if (xml.name() == QLatin1String("implements")) {
      type.Interfaces.push_back(Required(xml, "interface"));
      // When several entries are marked default, the last one wins.
      if (Attribute(xml, "default") == "true") type.DefaultInterface = type.Interfaces.back();
    }
    xml.skipCurrentElement();
  });
  // Without a marked default the first listed interface becomes the default; with no interfaces it
  // stays empty.
  if (type.DefaultInterface.empty() && !type.Interfaces.empty()) type.DefaultInterface = type.Interfaces.front();
  return type;
}

TTypeLib ReadLibrary(QXmlStreamReader& xml) {
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("typelib")) Invalid("нет элемента typelib");
  TTypeLib lib;
  lib.Name = Required(xml, "name");
  lib.Guid = GuidAttribute(xml);
  lib.HelpString = Attribute(xml, "helpstring");
  ReadVersion(xml, lib);
  ForEachChild(xml, [&] {
    // Each type reader consumes its element through its end tag, so only unknown elements need
    // skipping here.
    if (xml.name() == QLatin1String("interface")) lib.Types.push_back(ReadInterface(xml));
    else if (xml.name() == QLatin1String("coclass")) lib.Types.push_back(ReadCoClass(xml));
    else xml.skipCurrentElement();
  });
  return lib;
}

[[noreturn]] void CannotLoad(const std::string& what) {
  throw EOleSysError(OleErrorMessage(TYPE_E_CANTLOADLIBRARY) + "\n" + what, TYPE_E_CANTLOADLIBRARY);
}

}  // namespace

// Linear search returning the first match; the pointer stays valid only while Types is unchanged.
const TTypeLibType* TTypeLib::Find(std::string_view name) const {
  for (const TTypeLibType& type : Types)
    if (SameText(type.Name, name)) return &type;
  return nullptr;
}

TTypeLib ParseTypeLib(std::string_view text) {
  QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  try {
    TTypeLib lib = ReadLibrary(xml);
    while (!xml.atEnd()) xml.readNext();  // faults after the root element count too
    if (xml.hasError()) Invalid(xml.errorString().toStdString());
    return lib;
  } catch (const ETypeLibFormat& e) {
    // The XML reader's own error is preferred, since once it fails it stops yielding elements and
    // the format check only sees the effect.
    CannotLoad(xml.hasError() ? xml.errorString().toStdString() : e.Message());
  }
}

TTypeLib LoadTypeLib(const std::string& fileName) {
  std::optional<std::string> section;
  try {
    section = TElfSections(fileName).Read(kTypeLibSection);
  } catch (const Exception& e) {
    // Any failure to open or read the file as ELF becomes the same TYPE_E_CANTLOADLIBRARY error.
    CannotLoad(e.Message());
  }
  if (!section) CannotLoad("В файле " + fileName + " нет библиотеки типов");
  // The build appends a terminating zero; the description ends before it.
  std::string_view xml(*section);
  while (!xml.empty() && xml.back() == '\0') xml.remove_suffix(1);
  try {
    return ParseTypeLib(xml);
  } catch (EOleSysError& e) {
    // The same exception object is rethrown, with the file name added to its message.
    e.SetMessage(e.Message() + " (" + fileName + ")");
    throw;
  }
}
