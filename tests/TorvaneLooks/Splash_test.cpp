// The splash window and its progress.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <climits>
#include <vector>

#include "CacheManager.h"
#include "SplashForm.h"
#include "SplashGauge.h"
#include "StdCachedDM.h"
#include "Utils.h"

namespace {

// A cached module whose steps load nothing but let the test look at the splash meanwhile.
class TStepsModule final : public TStdCachedDM {
public:
  // Each LoadCacheStep runs FOnStep whatever its index, so the test can look at the splash between
  // steps without loading anything.
  TStepsModule(std::vector<std::string> ASteps, std::function<void()> AOnStep)
      : TStdCachedDM("StepsDM"), FSteps(std::move(ASteps)), FOnStep(std::move(AOnStep)) {}
  // These names are the steps the cache manager reports to its progress handler.
  std::vector<std::string> CacheSteps() const override { return FSteps; }
  void LoadCacheStep(size_t) override { FOnStep(); }
  void ClearCache() override {}

private:
  std::vector<std::string> FSteps;
  std::function<void()> FOnStep;
};

}  // namespace

// Every case fits clamping the percent to 0..100 and a fill of position × width / 100 rounded
// down. For example, 37 of 600 gives 222, and 99 of 3 gives 297 / 100 = 2. INT_MIN and INT_MAX
// clamp with no overflow, and a zero or negative width gives 0.
TEST(SplashGauge, PositionStaysInTheFixedRangeAndTheFillFollowsIt) {
  const struct {
    int percent, position, fillOf600;
  } cases[] = {{0, 0, 0},       {1, 1, 6},         {37, 37, 222},        {50, 50, 300}, {100, 100, 600},
               {-5, 0, 0},      {150, 100, 600},   {INT_MIN, 0, 0},      {INT_MAX, 100, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(GaugePosition(c.percent), c.position);
    EXPECT_EQ(GaugeFillWidth(c.percent, 600), c.fillOf600);
  }
  EXPECT_EQ(GaugeFillWidth(50, 0), 0);
  EXPECT_EQ(GaugeFillWidth(50, -10), 0);
  EXPECT_EQ(GaugeFillWidth(99, 3), 2);
}

// Every case fits this: each coordinate is the work area origin plus (work size − window size) /
// 2, truncated towards zero, then raised to at least the desktop's origin. For full HD, x = (1920
// − 600) / 2 = 660 and y = (1040 − 298) / 2 = 371. For "desktop starting left", x = −100 stays
// because it is above −1280, while y = −49 is raised to −20.
TEST(SplashPosition, CentredInTheWorkAreaButNeverAboveOrLeftOfTheDesktop) {
  const QSize window(600, 298);
  const struct {
    const char* what;
    QRect workArea, desktop;
    QPoint expected;
  } cases[] = {
      {"full HD", QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1080), QPoint(660, 371)},
      {"odd sizes round towards zero", QRect(0, 0, 1001, 601), QRect(0, 0, 1001, 601), QPoint(200, 151)},
      {"window wider than the work area", QRect(0, 0, 500, 200), QRect(0, 0, 500, 200), QPoint(0, 0)},
      // -1 / 2 is 0 (towards zero), not -1: the desktop's left then does not matter.
      {"one pixel narrower", QRect(0, 0, 599, 297), QRect(-1280, -100, 3200, 1180), QPoint(0, 0)},
      {"desktop to the right", QRect(0, 0, 800, 300), QRect(100, 50, 800, 300), QPoint(100, 50)},
      {"desktop starting left", QRect(0, 0, 400, 200), QRect(-1280, -20, 1680, 220), QPoint(-100, -20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SplashPosition(c.workArea, c.desktop, window), c.expected);
  }
}

// ApplicationName is set before the form is built because the version label shows it. The margin
// after FadeInMs gives the fade time to finish before opacity is checked.
TEST(SplashForm, ShowsItselfBorderlessWithTheVersionAndStartsAtZero) {
  ApplicationName = "Келда 2 2.40.0.135";
  TSplashForm splash(nullptr);
  // The fade does not hold the caller up: it has only begun when the window is made...
  EXPECT_LT(splash.windowOpacity(), 1.0);
  EXPECT_TRUE(splash.isVisible());
  // ...and ends once its time has passed.
  QTest::qWait(TSplashForm::FadeInMs + 300);
  EXPECT_EQ(splash.windowOpacity(), 1.0);
  EXPECT_EQ(splash.size(), QSize(600, 298));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.labVersion()->text(), "Келда 2 2.40.0.135");
  EXPECT_EQ(splash.labVersion()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(splash.labVersion()->font().pixelSize(), 19);
  EXPECT_TRUE(splash.labVersion()->font().bold());
  EXPECT_EQ(splash.lblProgressMsg()->text(), "Загрузка...");
  EXPECT_EQ(splash.Gauge()->Progress(), 0);
  EXPECT_EQ(splash.Gauge()->height(), 3);
  // The gauge is a 3-pixel strip whose bottom row is y 47.
  EXPECT_EQ(splash.Gauge()->geometry().bottom(), 47);
  QScreen* screen = QGuiApplication::primaryScreen();
  // The position is compared with SplashPosition applied to the primary screen's work area and
  // whole desktop.
  EXPECT_EQ(splash.pos(), SplashPosition(screen->availableGeometry(), screen->virtualGeometry(), splash.size()));
}

// Each step records the gauge and label before it runs, so four steps show 0, 25, 50 and 75 with
// that step's name. After Init returns, the splash shows 100 and the final message. The handler is
// cleared and the module unregistered so the global cache manager keeps no pointer to these
// locals.
TEST(SplashForm, FollowsTheCacheManagersProgress) {
  TSplashForm splash(nullptr);
  std::vector<std::pair<int, QString>> seen;
  TStepsModule module({"Бюджеты", "Справочники", "Меню", "Панели"}, [&] {
    seen.emplace_back(splash.Gauge()->Progress(), splash.lblProgressMsg()->text());
  });
  CacheManager().RegisterModule(&module);
  CacheManager().OnProgress = [&splash](int APercent, const std::string& AMessage) {
    splash.OnProgress(APercent, AMessage);
  };
  CacheManager().Init("", "user", 1);
  CacheManager().OnProgress = nullptr;
  CacheManager().UnregisterModule(&module);
  const std::vector<std::pair<int, QString>> expected = {
      {0, "Загрузка: Бюджеты..."}, {25, "Загрузка: Справочники..."}, {50, "Загрузка: Меню..."}, {75, "Загрузка: Панели..."}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(splash.Gauge()->Progress(), 100);
  EXPECT_EQ(splash.lblProgressMsg()->text(), "Загрузка завершена");
  // Drawn: the left part red, the rest black.
  splash.OnProgress(40, "x");
  const QImage gauge = splash.Gauge()->grab().toImage();
  EXPECT_EQ(gauge.pixelColor(gauge.width() * 40 / 100 - 2, 1), QColor(Qt::red));
  EXPECT_EQ(gauge.pixelColor(gauge.width() * 40 / 100 + 2, 1), QColor(Qt::black));
}
