/*
 * Builds the fixed-size, always-on-top progress dialog: a drawn picture on the left, with the
 * status label and a 0–100 bar stacked on the right. The constructor lays out the widgets and
 * centres the window on the primary screen. SetStatus steps the bar by one per call. It elides the
 * text to the label's width and keeps the full text as the tooltip. It then pumps messages so the
 * window repaints while the caller's work keeps the event loop busy.
 */
#include "SkReg_Form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "Application.h"

namespace {

constexpr int ClientWidth = 490;
constexpr int ClientHeight = 58;
constexpr int PictureSize = 40;

// Two turning arrows: the window shows that the client is being brought up to date.
QPixmap UpdatePicture() {
  QPixmap picture(PictureSize, PictureSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(6, 6, 28, 28);
  painter.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 4, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree, so each arc starts at 30° or 210° and spans 140°. The
  // two arcs face each other, leaving gaps at 170–210° and 350–30° where the arrowheads sit.
  painter.drawArc(ring, 30 * 16, 140 * 16);
  painter.drawArc(ring, 210 * 16, 140 * 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2E, 0x7D, 0x32));
  painter.drawPolygon(QPolygonF({QPointF(2, 17), QPointF(12, 17), QPointF(7, 25)}));
  painter.drawPolygon(QPolygonF({QPointF(28, 23), QPointF(38, 23), QPointF(33, 15)}));
  return picture;
}

}  // namespace

TProgForm::TProgForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FImage(new QLabel(this)),
      FStatus(new QLabel(QStringLiteral("Подготовка к запуску Келда2"), this)),
      FProgress(new QProgressBar(this)) {
  setObjectName(QStringLiteral("ProgForm"));
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  FImage->setObjectName(QStringLiteral("Image1"));
  FImage->setFixedSize(PictureSize, PictureSize);
  FImage->setPixmap(UpdatePicture());
  FStatus->setObjectName(QStringLiteral("StatusLabel"));
  FStatus->setTextFormat(Qt::PlainText);
  FProgress->setObjectName(QStringLiteral("ProgressBar"));
  FProgress->setRange(0, 100);
  FProgress->setValue(0);
  FProgress->setTextVisible(false);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(FStatus);
  texts->addWidget(FProgress);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(10);
  layout->addWidget(FImage, 0, Qt::AlignVCenter);
  layout->addLayout(texts, 1);
  setFixedSize(ClientWidth, ClientHeight);
  layout->activate();  // the status line knows its width before the first text
  CenterOnScreen();
}

void TProgForm::SetStatus(const std::string& value) {
  // Each call adds one step, clamped at the maximum: with the range 0–100, the 101st call leaves
  // the bar at 100.
  FProgress->setValue(std::min(FProgress->value() + 1, FProgress->maximum()));
  // The elided line keeps the window's size whatever the text.
  const QString text = QString::fromStdString(value);
  FStatus->setText(FStatus->fontMetrics().elidedText(text, Qt::ElideMiddle, FStatus->width()));
  FStatus->setToolTip(text);
  ProcessMessages();
}

void TProgForm::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window keeps the position Qt gives it.
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Shifts the top-left corner so the window's centre lands on the area's centre. For a 1920×1080
  // area at the origin, the centre is (959,539), giving a corner at (714,510).
  move(area.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
}
