#pragma once
// The window that shows one certificate of the store to the user: its names,
// serial numbers, validity in local time and the other fields.
#include <QDialog>

#include "X509File.h"

class TCertificateDialog final : public QDialog {
public:
  TCertificateDialog(QWidget* AOwner, const TX509File& ACertificate, const std::string& AIssuerSerialNumber);
};
