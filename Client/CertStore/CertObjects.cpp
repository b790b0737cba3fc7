/*
 * COM dispatch objects over the folder contents. TCertStore reads the folder once when it is built
 * and keeps one TCertificates for its whole life. get_Item and Find wrap a copy of a stored entry
 * in a new TCertificate on each call. Sign goes through the same Lookup as Find. Every interface
 * method returns what GuardCall gives for its body.
 */
#include "CertObjects.h"

#include <QApplication>

#include "CertificateDialog.h"
#include "ComErrorInfo.h"
#include "KsText.h"

namespace {

constexpr const char* SNoSuchCertificate = "В хранилище нет сертификата с серийным номером ";

// Hands out a new reference to the object as the interface.
template <class I, class T>
void Give(const ComPtr<T>& AObject, I** AOut) {
  *AOut = static_cast<I*>(AObject.Get());
  // The ComPtr keeps its own reference, so the extra AddRef is the caller's reference to release.
  // A null object leaves *AOut null and is not AddRef'd.
  if (*AOut) (*AOut)->AddRef();
}

}  // namespace

// ---- TCertificate ----

TCertificate::TCertificate(TStoredCertificate AStored)
    : TDispatchObject<ICertificate>("CertStore.Certificate"), FStored(std::move(AStored)) {
  BindDispatch(FMembers, static_cast<ICertificate*>(this));
}

HRESULT TCertificate::get_SerialNumber(std::string* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->SerialNumber(); });
}

HRESULT TCertificate::get_IssuerName(std::string* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->IssuerName(); });
}

HRESULT TCertificate::get_SubjectName(std::string* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->SubjectName(); });
}

HRESULT TCertificate::get_IssuerSerialNumber(std::string* Value) {
  return GuardCall([&] { *Value = FStored.IssuerSerialNumber; });
}

HRESULT TCertificate::get_EncodedContent(std::string* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->DerBase64(); });
}

HRESULT TCertificate::get_ValidFrom(TDateTime* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->ValidFrom(); });
}

HRESULT TCertificate::get_ValidTo(TDateTime* Value) {
  return GuardCall([&] { *Value = FStored.Certificate->ValidTo(); });
}

HRESULT TCertificate::Display() {
  return GuardCall([&] {
    // The window is modal over the current active window; when there is none,
    // QApplication::activeWindow gives null and the dialog has no parent.
    TCertificateDialog dialog(QApplication::activeWindow(), *FStored.Certificate, FStored.IssuerSerialNumber);
    dialog.exec();
  });
}

// ---- TCertificates ----

TCertificates::TCertificates(std::vector<TStoredCertificate> AStored)
    : TDispatchObject<ICertificates>("CertStore.Certificates"), FStored(std::move(AStored)) {
  BindDispatch(FMembers, static_cast<ICertificates*>(this));
}

HRESULT TCertificates::get_Count(int32_t* Value) {
  return GuardCall([&] { *Value = static_cast<int32_t>(FStored.size()); });
}

HRESULT TCertificates::get_Item(int32_t Index, ICertificate** Value) {
  *Value = nullptr;
  return GuardCall([&] {
    // Out-of-range indexes, for example -1 or Count, go to OleCheck with E_INVALIDARG before any
    // object is made, leaving *Value null.
    if (Index < 0 || Index >= static_cast<int32_t>(FStored.size())) OleCheck(E_INVALIDARG);
    // Each call builds a fresh TCertificate. Copying the entry copies the shared_ptr, so all
    // wrappers share one TX509File.
    Give(MakeComObject<TCertificate>(FStored[Index]), Value);
  });
}

HRESULT TCertificates::Find(const std::string& IssuerName, const std::string& SerialNumber, ICertificate** Result) {
  *Result = nullptr;
  return GuardCall([&] {
    // An unknown certificate is not an error here: the call succeeds with *Result left null,
    // unlike Sign.
    if (const TStoredCertificate* found = Lookup(IssuerName, SerialNumber))
      Give(MakeComObject<TCertificate>(*found), Result);
  });
}

const TStoredCertificate* TCertificates::Lookup(const std::string& AIssuerName,
                                                const std::string& ASerialNumber) const {
  // Linear scan that returns the first match in file-name order. The issuer name must equal the
  // NameText form exactly, while a serial such as "0a1b" still matches "0A1B".
  for (const TStoredCertificate& stored : FStored)
    if (stored.Certificate->IssuerName() == AIssuerName && SameText(stored.Certificate->SerialNumber(), ASerialNumber))
      return &stored;
  return nullptr;
}

// ---- TCertStore ----

TCertStore::TCertStore()
    : TDispatchObject<ICertStore>("CertStore.CertStore"),
      FFolder(CertificateFolder()),
      FCertificates(MakeComObject<TCertificates>(ReadCertificateFolder(FFolder))) {
  // The folder has been read by now, so later file changes are not seen. FFolder is declared
  // before FCertificates, so the path is set before it is read. An unreadable folder makes
  // construction throw.
  BindDispatch(FMembers, static_cast<ICertStore*>(this));
}

HRESULT TCertStore::get_Certificates(ICertificates** Value) {
  *Value = nullptr;
  return GuardCall([&] { Give(FCertificates, Value); });
}

HRESULT TCertStore::Sign(const std::string& Text, const std::string& SerialNumber, const std::string& IssuerName,
                         std::string* Result) {
  return GuardCall([&] {
    // Sign receives the serial before the issuer, but Lookup takes the issuer first.
    const TStoredCertificate* stored = FCertificates->Lookup(IssuerName, SerialNumber);
    // Every stored entry has a private key, so once the lookup succeeds SignBase64's no-key
    // exception is not reached from here.
    if (!stored) throw Exception(SNoSuchCertificate + SerialNumber + ".");
    *Result = stored->Certificate->SignBase64(Text);
  });
}

HRESULT TCertStore::get_Folder(std::string* Value) {
  return GuardCall([&] { *Value = FFolder; });
}
