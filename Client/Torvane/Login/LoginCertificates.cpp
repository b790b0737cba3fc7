/*
 * Wraps the COM certificate store for the login window. Every helper passes the COM result through
 * CheckCall, and the getters also turn a null output into an E_POINTER error, so callers get a
 * usable interface or an exception. ReadCertRow copies one certificate into a TCertRow.
 * SignWithCertificate and FindCertificate reach the certificate again by its serial number and
 * issuer.
 */
#include "LoginCertificates.h"

#include <QUuid>

#include "ComErrorInfo.h"
#include "KsComObj.h"

ComPtr<ICertStore> CreateCertStore() { return CreateComObj(CLSID_CertStore).As<ICertStore>(); }

ComPtr<ICertificates> StoreCertificates(ICertStore* AStore) {
  ComPtr<ICertificates> certificates;
  CheckCall(AStore->get_Certificates(certificates.Put()));
  // A call that succeeds but yields no object still counts as a failure, so callers never
  // dereference null.
  if (!certificates) OleCheck(E_POINTER);
  return certificates;
}

int32_t CertificateCount(ICertificates* ACertificates) {
  int32_t count = 0;
  CheckCall(ACertificates->get_Count(&count));
  return count;
}

TCertRow ReadCertRow(ICertificates* ACertificates, int32_t AIndex, std::mt19937& ARandom) {
  ComPtr<ICertificate> certificate;
  CheckCall(ACertificates->get_Item(AIndex, certificate.Put()));
  if (!certificate) OleCheck(E_POINTER);
  TCertRow row;
  CheckCall(certificate->get_SerialNumber(&row.SerialNumber));
  CheckCall(certificate->get_IssuerName(&row.Issuer));
  CheckCall(certificate->get_SubjectName(&row.Subject));
  CheckCall(certificate->get_IssuerSerialNumber(&row.IssuerSerialNumber));
  CheckCall(certificate->get_EncodedContent(&row.EncodedBlob));
  CheckCall(certificate->get_ValidFrom(&row.ValidFrom));
  CheckCall(certificate->get_ValidTo(&row.ValidBy));
  // The key comes from the caller's generator; it is random, not unique by construction.
  row.PseudoId = std::uniform_int_distribution<int32_t>(0, 2147483646)(ARandom);
  return row;
}

std::string SignWithCertificate(ICertStore* AStore, const std::string& AText, const TCertRow& ARow) {
  std::string signature;
  CheckCall(AStore->Sign(AText, ARow.SerialNumber, ARow.Issuer, &signature));
  return signature;
}

ComPtr<ICertificate> FindCertificate(ICertStore* AStore, const TCertRow& ARow) {
  ComPtr<ICertificate> found;
  // Looks the certificate up in a fresh collection of the store, by issuer and serial number; a
  // null result is returned as is.
  CheckCall(StoreCertificates(AStore)->Find(ARow.Issuer, ARow.SerialNumber, found.Put()));
  return found;
}

std::string NewKeyPhrase() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }
