/*
 * Builds the splash window in code: the constructor lays out the drawn picture with its name and
 * notice labels, then the progress panel with its text and gauge, places the window and starts the
 * fade. The loading code calls OnProgress on the same thread, so each call moves the fade on and
 * repaints at once instead of waiting for the event loop. The timer started in FadeIn moves the
 * fade on whenever the loop does run. Both paths read the one clock, FShownFor.
 */
#include "SplashForm.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <algorithm>

#include "SplashGauge.h"
#include "Utils.h"

namespace {

// The strip under the picture: PictureHeight 250 plus 48 gives the window's ClientHeight of 298.
constexpr int SPanelHeight = 48;
constexpr int SGaugeHeight = 3;
const QColor STextColor(0x55, 0x55, 0x55);
constexpr const char* SPublisherNotice = "© Ormit Soft. Все права защищены.";

QFont ArialFont(int APixelSize, bool ABold) {
  QFont font("Arial");
  font.setPixelSize(APixelSize);
  font.setBold(ABold);
  return font;
}

// Our own picture: a soft gradient with a few ledger-like lines.
QPixmap SplashPicture() {
  QPixmap picture(TSplashForm::ClientWidth, TSplashForm::PictureHeight);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, picture.width(), picture.height());
  sky.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
  sky.setColorAt(1, QColor(0xc9, 0xd8, 0xea));
  painter.fillRect(picture.rect(), sky);
  painter.setPen(QPen(QColor(0xa8, 0xbd, 0xd6), 1));
  // Horizontal rules every 18 pixels from y 40 to 184 (nine lines), all above the curve's start at
  // 190.
  for (int y = 40; y < 190; y += 18) painter.drawLine(40, y, 300, y);
  QPainterPath rise;
  rise.moveTo(40, 190);
  rise.cubicTo(120, 170, 180, 120, 300, 60);
  painter.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 4));
  painter.drawPath(rise);
  painter.setPen(QColor(0x2c, 0x3e, 0x50));
  painter.setFont(ArialFont(30, true));
  painter.drawText(QRect(320, 60, 260, 50), Qt::AlignRight | Qt::AlignVCenter, "Бюджетный учёт");
  return picture;
}

QLabel* RightAlignedLabel(QWidget* AParent, const QString& AText, int APixelSize, const QRect& AGeometry) {
  auto* label = new QLabel(AText, AParent);
  label->setFont(ArialFont(APixelSize, true));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, STextColor);
  label->setPalette(palette);
  label->setGeometry(AGeometry);
  return label;
}

}  // namespace

// Example: a 1920×1040 work area and the 600×298 window give (660, 371). A window wider than the
// work area gets a negative left, which the max with the desktop's left raises to that corner.
QPoint SplashPosition(const QRect& AWorkArea, const QRect& ADesktop, const QSize& AWindow) {
  const int left = (AWorkArea.width() - AWindow.width()) / 2;
  const int top = (AWorkArea.height() - AWindow.height()) / 2;
  return {std::max(left, ADesktop.left()), std::max(top, ADesktop.top())};
}

TSplashForm::TSplashForm(QWidget* AOwner)
    : QWidget(AOwner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("SplashForm");
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFixedSize(ClientWidth, ClientHeight);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  // FadeIn comes last, so the window is fully built and placed before it first shows.
  BuildPicture();
  BuildProgressPanel();
  PlaceOnScreen();
  FadeIn();
}

void TSplashForm::BuildPicture() {
  auto* picture = new QLabel(this);
  picture->setObjectName("Picture");
  picture->setPixmap(SplashPicture());
  picture->setGeometry(0, 0, ClientWidth, PictureHeight);
  FVersion = RightAlignedLabel(this, QString::fromStdString(ApplicationName), 19, QRect(200, 170, 380, 26));
  FVersion->setObjectName("labVersion");
  FNotice = RightAlignedLabel(this, SPublisherNotice, 11, QRect(200, 220, 380, 16));
  FNotice->setObjectName("labNotice");
}

void TSplashForm::BuildProgressPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName("Panel");
  panel->setGeometry(0, PictureHeight, ClientWidth, SPanelHeight);
  FProgressMsg = new QLabel("Загрузка...", panel);
  FProgressMsg->setObjectName("lblProgressMsg");
  FProgressMsg->setFont(ArialFont(11, false));
  FProgressMsg->setGeometry(12, 12, ClientWidth - 24, 18);
  FGauge = new TGauge(panel);
  FGauge->setGeometry(0, SPanelHeight - SGaugeHeight, ClientWidth, SGaugeHeight);
}

void TSplashForm::PlaceOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  move(SplashPosition(screen->availableGeometry(), screen->virtualGeometry(), size()));
}

// The fade follows the time since showing and never holds the start up: the
// caches load on this thread right after, so each progress report moves the
// fade on, and a timer does whenever the event loop runs.
void TSplashForm::FadeIn() {
  FShownFor.start();
  // Opacity is set to zero before show() so the very first frame is already transparent.
  setWindowOpacity(0.0);
  show();
  FFadeTimer = new QTimer(this);
  FFadeTimer->setInterval(16);
  connect(FFadeTimer, &QTimer::timeout, this, [this] { FadeStep(); });
  FFadeTimer->start();
}

void TSplashForm::FadeStep() {
  // The elapsed share of FadeInMs, capped at 1: after 250 ms it is 0.25, after 1200 ms 1.0 and the
  // timer stops. Later calls from OnProgress just set 1.0 again.
  const double opacity = std::min(1.0, static_cast<double>(FShownFor.elapsed()) / FadeInMs);
  setWindowOpacity(opacity);
  if (opacity >= 1.0) FFadeTimer->stop();
}

void TSplashForm::OnProgress(int APercentDone, const std::string& AProgressMessage) {
  FadeStep();
  // SetProgress clamps to 0..100 and only schedules an update when the value changes; the
  // repaint() below draws at once either way.
  FGauge->SetProgress(APercentDone);
  FProgressMsg->setText(QString::fromStdString(AProgressMessage));
  // The caches load on this thread: draw the new state now.
  FProgressMsg->repaint();
  FGauge->repaint();
}
