// The window on small screens and at large scale factors: it stays within the
// screen's available area, keeps its fixed size where it fits, and the options
// scroll where they do not, so that every control can be reached; "Execute",
// "Cancel", the messages, both bars and the run's result never scroll away.
#include "app/dialog/screen_fit.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "child_process.h"
#include "dialog_test_support.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

TEST(ScreenFit, ContentFitsOrScrollsWithinTheRoom) {
  struct Case {
    QSize content, room, fitted;
  };
  const int bar = 15;
  const Case cases[] = {
      {{600, 700}, {1280, 990}, {600, 700}},  // fits: the designed size
      {{600, 700}, {600, 700}, {600, 700}},   // exactly
      {{600, 700}, {1000, 500}, {615, 500}},  // too high: a vertical bar beside the content
      {{600, 700}, {610, 500}, {610, 500}},   // too high, and the bar makes it too wide as well
      {{600, 300}, {500, 800}, {500, 315}},   // too wide: a horizontal bar below
      {{600, 300}, {500, 310}, {500, 310}},   // too wide, and the bar makes it too high
      {{600, 700}, {400, 300}, {400, 300}},   // both
  };
  for (const Case& c : cases)
    EXPECT_EQ(fitWithin(c.content, c.room, bar), c.fitted)
        << c.content.width() << "x" << c.content.height() << " in " << c.room.width() << "x"
        << c.room.height();
}

TEST(ScreenFit, FrameMovesOntoTheAvailableArea) {
  const QRect available(0, 30, 1366, 708);
  struct Case {
    QRect frame;
    QPoint placed;
  };
  const Case cases[] = {
      {{100, 100, 600, 500}, {100, 100}},  // inside: stays
      {{900, 400, 600, 500}, {766, 238}},  // past the right and bottom edges
      {{-50, 0, 600, 500}, {0, 30}},       // above and left
      {{200, 100, 1400, 800}, {0, 30}},    // larger than the area: the top left corner shows
  };
  for (const Case& c : cases) EXPECT_EQ(keepOnScreen(c.frame, available), c.placed);
}

// What one process finds: the window within the available area, of fixed size,
// every part of the options reachable through the scroll area, and the run's
// controls inside the window outside it.
struct FitReport {
  QRect available, frame;
  QSize content, viewport;
  bool fixed = false, reachable = false, runShown = false;

  bool whole() const { return viewport.width() >= content.width() && viewport.height() >= content.height(); }
};

// What a run needs in view, none of it scrolled.
constexpr int RunControls[] = {IdExecute,       IdCancel,      IdMessage,   IdFileProgress,
                               IdBatchProgress, IdResultTable, IdOpenFolder};

FitReport measureFit(MainDialog& dialog) {
  FitReport r;
  r.available = dialog.screen()->availableGeometry();
  r.frame = dialog.frameGeometry();
  r.fixed = dialog.minimumSize() == dialog.maximumSize();
  QScrollArea* scroll = dialog.scrollArea();
  r.content = scroll->widget()->size();
  r.viewport = scroll->viewport()->size();
  r.reachable = r.viewport.width() + scroll->horizontalScrollBar()->maximum() >= r.content.width() &&
                r.viewport.height() + scroll->verticalScrollBar()->maximum() >= r.content.height();
  std::vector<QWidget*> shown;
  for (int id : RunControls) shown.push_back(dialog.findChild<QWidget*>(QStringLiteral("c%1").arg(id)));
  shown.push_back(dialog.findChild<QWidget*>(QStringLiteral("runSummary")));
  r.runShown = true;
  for (QWidget* w : shown) {
    if (w == nullptr || !w->isVisible() || scroll->isAncestorOf(w)) {
      r.runShown = false;
      continue;
    }
    const QRect placed(w->mapTo(&dialog, QPoint(0, 0)), w->size());
    r.runShown = r.runShown && dialog.rect().contains(placed);
  }
  return r;
}

void expectFits(const FitReport& r) {
  EXPECT_TRUE(r.available.contains(r.frame))
      << "frame " << r.frame.x() << "," << r.frame.y() << " " << r.frame.width() << "x" << r.frame.height()
      << " on " << r.available.width() << "x" << r.available.height();
  EXPECT_TRUE(r.fixed);
  EXPECT_TRUE(r.reachable);
  EXPECT_TRUE(r.runShown);
}

// The offscreen screen of this process (800x600 unless configured).
TEST(ScreenFit, WindowLiesWithinTheAvailableScreen) {
  ensureApplication();
  MainDialog dialog(ConversionSettings{}, std::make_unique<RecordingPrompts>());
  dialog.show();
  QCoreApplication::processEvents();
  expectFits(measureFit(dialog));
}

// The body of the test below, in a process of its own per screen and scale.
TEST(ScreenFit, ChildProcessMeasures) {
  const char* report = std::getenv("QUILLON_FIT_REPORT");
  if (report == nullptr) GTEST_SKIP() << "runs as the child of EveryScaleFactorOnSmallScreens";
  ensureApplication();
  MainDialog dialog(ConversionSettings{}, std::make_unique<RecordingPrompts>());
  dialog.show();
  QCoreApplication::processEvents();
  const FitReport r = measureFit(dialog);
  std::ofstream(report) << r.available.x() << ' ' << r.available.y() << ' ' << r.available.width() << ' '
                        << r.available.height() << ' ' << r.frame.x() << ' ' << r.frame.y() << ' '
                        << r.frame.width() << ' ' << r.frame.height() << ' ' << r.content.width() << ' '
                        << r.content.height() << ' ' << r.viewport.width() << ' ' << r.viewport.height()
                        << ' ' << r.fixed << r.reachable << r.runShown << '\n';
}

// QT_SCALE_FACTOR is read when the application starts: each scale factor and
// screen runs this test program once more with the offscreen platform given
// that screen.
TEST(ScreenFit, EveryScaleFactorOnSmallScreens) {
  const fs::path folder = fs::temp_directory_path() / ("quillon_fit_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  struct Screen {
    int width, height;
  };
  bool scrolled = false, whole = false;
  for (const Screen screen : {Screen{1366, 768}, Screen{1280, 1024}}) {
    const fs::path config = folder / ("screen" + std::to_string(screen.width) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": )" << screen.width
                          << R"(, "height": )" << screen.height
                          << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    for (const char* scale : {"1", "1.25", "1.5", "2"}) {
      SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " at " + scale);
      const fs::path report = folder / "report.txt";
      const fs::path output = folder / "output.txt";
      fs::remove(report);
      const int status =
          runProcess(self, {"--gtest_filter=ScreenFit.ChildProcessMeasures"},
                     {"QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                      "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"},
                     {"QT_QPA_PLATFORM=offscreen:configfile=" + config.string(),
                      std::string("QT_SCALE_FACTOR=") + scale, "QUILLON_FIT_REPORT=" + report.string()},
                     output.string());
      std::ifstream childOutput(output);
      std::stringstream log;
      log << childOutput.rdbuf();
      ASSERT_EQ(status, 0) << log.str();
      // Available x y w h, frame x y w h, content w h, viewport w h, then the three flags.
      std::ifstream in(report);
      int ax = 0, ay = 0, aw = 0, ah = 0, fx = 0, fy = 0, fw = 0, fh = 0, cw = 0, ch = 0, ww = 0, wh = 0;
      std::string flags;
      ASSERT_TRUE(in >> ax >> ay >> aw >> ah >> fx >> fy >> fw >> fh >> cw >> ch >> ww >> wh >> flags)
          << log.str();
      FitReport r;
      r.available = QRect(ax, ay, aw, ah);
      r.frame = QRect(fx, fy, fw, fh);
      r.content = QSize(cw, ch);
      r.viewport = QSize(ww, wh);
      r.fixed = flags.size() == 3 && flags[0] == '1';
      r.reachable = flags.size() == 3 && flags[1] == '1';
      r.runShown = flags.size() == 3 && flags[2] == '1';
      // The configured screen, in the scale's device-independent pixels.
      EXPECT_NEAR(aw, screen.width / std::stod(scale), 1.0);
      EXPECT_NEAR(ah, screen.height / std::stod(scale), 1.0);
      expectFits(r);
      (r.whole() ? whole : scrolled) = true;
    }
  }
  fs::remove_all(folder);
  // Both ways were taken: the options whole at small scales on the tall screen,
  // scrolling at large scales.
  EXPECT_TRUE(whole);
  EXPECT_TRUE(scrolled);
}

}  // namespace
}  // namespace quillon::test
