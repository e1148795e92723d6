#include "ui/qt/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <chrono>
#include <string>
#include <thread>

#include "tests/qt/paint_probe.h"
#include "ui/qt/log_view.h"

namespace tu::window {
namespace {

using test::PaintProbe;

void SleepPastPaintInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(kPaintIntervalMs + 5)); }

// Lets the event loop run for `ms` milliseconds.
void RunEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Counts the emissions of a signal of the form.
struct Count {
  template <typename Signal>
  Count(MainForm& form, Signal signal) {
    QObject::connect(&form, signal, &form, [this] { ++count; });
  }
  int count = 0;
};

QString TopLine(const MainForm& form) {
  return form.logBox()->lineCount() ? form.logBox()->line(0) : QString();
}

TEST(MainForm, ElementsStandTopToBottomAndTheLogTakesWhatTheWindowGrowsBy) {
  MainForm form;
  form.resize(FormLayout::kWidth, FormLayout::kHeight);
  form.show();
  QApplication::processEvents();
  const QRect label = form.statusLabel()->geometry(), log = form.logBox()->geometry(),
              bar = form.progressBar()->geometry();
  EXPECT_FALSE(form.trialRunBand()->isVisible());
  EXPECT_EQ(label.topLeft(), QPoint(FormLayout::kMargin, FormLayout::kMargin));
  EXPECT_GE(label.height(), FormLayout::kLabelHeight);
  EXPECT_EQ(log.top(), label.bottom() + 1 + FormLayout::kMargin);
  EXPECT_EQ(bar.top(), log.bottom() + 1 + FormLayout::kMargin);
  EXPECT_EQ(bar.bottom(), form.height() - 1 - FormLayout::kMargin);
  for (const QRect& r : {label, log, bar}) EXPECT_EQ(r.width(), form.width() - 2 * FormLayout::kMargin);
  EXPECT_EQ(form.statusLabel()->objectName(), "Label");
  EXPECT_EQ(form.logBox()->objectName(), "SQLLog");

  form.resize(form.width() + 100, form.height() + 200);
  QApplication::processEvents();
  EXPECT_EQ(form.logBox()->height(), log.height() + 200);
  EXPECT_EQ(form.statusLabel()->height(), label.height());
  EXPECT_EQ(form.progressBar()->height(), bar.height());
  EXPECT_EQ(form.progressBar()->width(), bar.width() + 100);

  // The band of a trial run stands above the status line.
  form.showRunKind(RunKind::trial);
  QApplication::processEvents();
  EXPECT_TRUE(form.trialRunBand()->isVisible());
  EXPECT_EQ(form.trialRunBand()->text(), QString::fromUtf8("PROBELAUF \u2013 es wird nichts gespeichert"));
  EXPECT_LT(form.trialRunBand()->geometry().bottom(), form.statusLabel()->geometry().top());
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Probelauf \u2013 Tarifupdate"));
}

TEST(MainForm, IsAToolWindowWithCloseButtonOnlyThatCanBeMadeLarger) {
  MainForm form;
  EXPECT_EQ(form.windowTitle(), "Tarifupdate");
  EXPECT_EQ(form.windowType(), Qt::Tool);  // no task bar entry
  Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_GT(form.maximumSize().width(), form.width());
  EXPECT_GT(form.maximumSize().height(), form.height());
  EXPECT_EQ(form.minimumSize(), QSize(FormLayout::kMinimumWidth, FormLayout::kMinimumHeight));
}

// Run on a screen of 1280 x 900 at QT_SCALE_FACTOR=2 too (see
// CMakeLists.txt), where 640 x 450 pixels are left for it: the window opens
// within the screen, the progress bar in view, and a long progress text fits
// the bar where the screen is wide enough.
TEST(MainForm, OpensWithinTheScreenWithTheProgressBarInView) {
  MainForm form;
  form.show();
  QApplication::processEvents();
  const QRect room = form.screen()->availableGeometry();
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  if (!scale.isEmpty()) {
    EXPECT_EQ(form.devicePixelRatio(), scale.toDouble());
    EXPECT_LE(room.height() * form.devicePixelRatio(), 900);
  }
  // Room for the window manager's title bar above the form.
  EXPECT_TRUE(room.contains(form.geometry().adjusted(0, -32, 0, 0))) << room.width() << "x" << room.height();
  const QRect bar(form.progressBar()->mapTo(&form, QPoint(0, 0)), form.progressBar()->size());
  EXPECT_TRUE(form.rect().contains(bar));
  EXPECT_GE(bar.height(), form.progressBar()->sizeHint().height());
  if (room.width() >= 640) {
    form.showWork(Work{5, 5, "QuintaroGEXA.mdb", "tarif2026.txt", 30000});
    form.showProgress(99, 100, 29999);
    EXPECT_LE(form.progressBar()->fontMetrics().horizontalAdvance(form.progressBar()->text()), bar.width() - 16);
    // The caption of a trial run is short enough for any title bar.
    form.showRunKind(RunKind::trial);
    EXPECT_LE(form.fontMetrics().horizontalAdvance(form.windowTitle()) + 120, form.width());
  }
}

TEST(MainForm, StatusLineIsTwelvePointSansSerifPlainText) {
  MainForm form;
  QFont font = form.statusLabel()->font();
  EXPECT_EQ(font.family(), "MS Sans Serif");
  EXPECT_EQ(font.pointSize(), 12);
  EXPECT_EQ(font.styleHint(), QFont::SansSerif);
  EXPECT_FALSE(QFontInfo(font).family().isEmpty());
  EXPECT_EQ(form.statusLabel()->textFormat(), Qt::PlainText);
}

TEST(MainForm, LogHasAVerticalScrollBarAndNoHorizontalOne) {
  MainForm form;
  EXPECT_EQ(form.logBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.logBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(MainForm, CarriesItsOwnIcon) {
  if (!QImageReader::supportedImageFormats().contains("svg"))
    GTEST_SKIP() << "Qt's SVG image plugin (libqt6svg6) is not installed";
  MainForm form;
  QImage icon = form.windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  // Drawn, not blank: some pixels are opaque, some transparent.
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) > 128;
  EXPECT_GT(opaque, 100);
  EXPECT_LT(opaque, icon.width() * icon.height());
}

TEST(MainForm, LogReadsNewestFirstWithCrLfAfterEveryEntry) {
  struct Case {
    std::vector<std::string> messages;
    QString log;
  };
  const Case cases[] = {
      {{}, ""},
      {{"A"}, "A\r\n"},
      {{"A", "B"}, "B\r\nA\r\n"},
      {{"A", ""}, "\r\nA\r\n"},  // an empty message is an empty entry
      {{"A", "B", "C"}, "C\r\nB\r\nA\r\n"},
      {{"DATUM\t1.1.2025\t31.12.2025", "7\t12,50 \xe2\x82\xac"},
       QString::fromUtf8("7\t12,50 \u20ac\r\nDATUM\t1.1.2025\t31.12.2025\r\n")},
      {{"eins\r\nzwei"}, "eins\r\nzwei\r\n"},  // its own line break stays one
      {{"A", "eins\rzwei\ndrei"}, "eins\r\nzwei\r\ndrei\r\nA\r\n"},
  };
  for (const Case& c : cases) {
    MainForm form;
    for (const std::string& message : c.messages) form.logstr(message);
    EXPECT_EQ(form.logText(), c.log);
  }
}

TEST(MainForm, NewestEntryIsTheTopLineOfTheBox) {
  MainForm form;
  form.logstr("erste");
  form.logstr("zweite");
  EXPECT_EQ(TopLine(form), "zweite");
  EXPECT_EQ(form.logBox()->line(1), "erste");
}

TEST(MainForm, CaretGoesToTheStartWithEmptySelection) {
  MainForm form;
  form.show();
  form.logstr("A");
  form.logstr("B");
  LogView* log = form.logBox();
  EXPECT_EQ(log->caretRow(), 0);
  EXPECT_FALSE(log->hasSelection());

  // Also after the user has selected lines or moved the caret.
  log->selectAll();
  form.logstr("C");
  EXPECT_EQ(log->caretRow(), 0);
  EXPECT_FALSE(log->hasSelection());

  log->moveCaret(2, false);
  form.logstr("D");
  EXPECT_EQ(log->caretRow(), 0);
  EXPECT_FALSE(log->hasSelection());
}

TEST(MainForm, LogScrollsBackToTheNewestEntry) {
  MainForm form;
  form.show();
  for (int i = 0; i < 200; ++i) form.logstr("Zeile " + std::to_string(i));
  form.flushPaint();
  QScrollBar* bar = form.logBox()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  form.logstr("neu");
  form.flushPaint();  // what the screen shows
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(form.logBox()->topRow(), 0);
}

TEST(MainForm, EntryIsPaintedBeforeLogstrReturns) {
  MainForm form;
  form.show();
  QCoreApplication::processEvents();
  PaintProbe probe(form.logBox()->viewport(), [&] { return TopLine(form); });
  SleepPastPaintInterval();
  form.logstr("sofort sichtbar");
  EXPECT_EQ(probe.painted(), "sofort sichtbar");
}

TEST(MainForm, BurstOfEntriesIsPaintedWithinFiftyMilliseconds) {
  MainForm form;
  form.show();
  QCoreApplication::processEvents();
  PaintProbe probe(form.logBox()->viewport(), [&] { return TopLine(form); });
  for (int i = 0; i < 500; ++i) form.logstr("Zeile " + std::to_string(i));
  // Entries of one burst share paints: far fewer paints than entries.
  EXPECT_LT(probe.paints(), 100);
  QElapsedTimer clock;
  clock.start();
  while (probe.painted() != "Zeile 499" && clock.elapsed() < 1000) {
    QCoreApplication::processEvents();  // the event pump of the run
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(probe.painted(), "Zeile 499");
  EXPECT_LE(clock.elapsed(), 50);
}

TEST(MainForm, FlushPaintShowsEveryHeldChange) {
  MainForm form;
  form.show();
  QCoreApplication::processEvents();
  PaintProbe logProbe(form.logBox()->viewport(), [&] { return TopLine(form); });
  PaintProbe labelProbe(form.statusLabel(), [&] { return form.statusLabel()->text(); });
  form.logstr("eins");
  form.setStatus("Leistung: 1");
  form.logstr("zwei");
  form.setStatus("Leistung: 2");
  form.flushPaint();
  EXPECT_EQ(logProbe.painted(), "zwei");
  EXPECT_EQ(labelProbe.painted(), "Leistung: 2");
}

TEST(MainForm, StatusLineIsReplacedAndPaintedAtOnce) {
  MainForm form;
  form.show();
  QCoreApplication::processEvents();
  PaintProbe probe(form.statusLabel(), [&] { return form.statusLabel()->text(); });
  SleepPastPaintInterval();
  form.setStatus("Leistung: 7");
  EXPECT_EQ(probe.painted(), "Leistung: 7");
  SleepPastPaintInterval();
  form.setStatus("<b>Leistung</b>: 8");
  EXPECT_EQ(probe.painted(), "<b>Leistung</b>: 8");
  EXPECT_EQ(form.statusLabel()->text(), "<b>Leistung</b>: 8");
}

TEST(MainForm, StatusLineShowsTheStartOfAVeryLongText) {
  std::string umlauts = "L" + std::string(100, 'a');
  for (int i = 0; i < 200; ++i) umlauts += "\xc3\xa4";
  struct Case {
    std::string text;
    QString shown;
  };
  const Case cases[] = {
      {"Leistung: " + std::string(20 << 20, 'x'), "Leistung: " + QString(290, 'x')},
      // 300 bytes would end inside an umlaut: the cut comes before it.
      {umlauts, "L" + QString(100, 'a') + QString(99, QChar(0xe4))},
      {"kurz", "kurz"},
  };
  for (const Case& c : cases) {
    MainForm form;
    form.setStatus(c.text);
    form.flushPaint();
    EXPECT_EQ(form.statusLabel()->text(), c.shown) << c.text.substr(0, 20);
  }
}

TEST(MainForm, ProgressBarShowsTheShareOfTheFileDone) {
  struct Case {
    int64_t done, total;
    int value;
  };
  const Case cases[] = {
      {0, 200, 0},     {50, 200, 250},   {200, 200, 1000}, {300, 200, 1000}, {10, 0, 0},
      {-5, 100, 0},    {1, 3, 333},      {int64_t{5} << 40, int64_t{10} << 40, 500},
  };
  MainForm form;
  EXPECT_EQ(form.progressBar()->minimum(), 0);
  EXPECT_EQ(form.progressBar()->maximum(), 1000);
  for (const Case& c : cases) {
    form.showProgress(c.done, c.total);
    EXPECT_EQ(form.progressBar()->value(), c.value) << c.done << " of " << c.total;
  }
}

TEST(MainForm, ProgressBarNamesWhereTheRunIsBesideThePercentage) {
  struct Case {
    Work work;
    int64_t done, total, line;
    QString text;
  };
  const Case cases[] = {
      {{}, 45, 100, 0, "45 %"},
      {{2, 5, "Quintaro.mdb", "tarif2026.txt", 30000}, 45, 100, 1234,
       QString::fromUtf8("Datenbank 2 von 5 \u00b7 Quintaro.mdb \u00b7 tarif2026.txt \u00b7 Zeile 1.234 von 30.000 "
                         "\u00b7 45 %")},
      {{0, 0, "Quintaro.mdb", "tarif2026.txt", 0}, 0, 0, 0,
       QString::fromUtf8("Quintaro.mdb \u00b7 tarif2026.txt \u00b7 0 %")},
      // The lines of the file unknown; a million lines with two points.
      {{1, 5, "Quintaro.mdb", "tarif2026.txt", 0}, 2, 3, 7,
       QString::fromUtf8("Datenbank 1 von 5 \u00b7 Quintaro.mdb \u00b7 tarif2026.txt \u00b7 Zeile 7 \u00b7 66 %")},
      {{5, 5, "QuintaroNUPO.mdb", "tarif.txt", 1234567}, 1, 1, 1000000,
       QString::fromUtf8("Datenbank 5 von 5 \u00b7 QuintaroNUPO.mdb \u00b7 tarif.txt \u00b7 Zeile 1.000.000 von "
                         "1.234.567 \u00b7 100 %")},
      // A file name is shown as it is, even where it looks like a placeholder.
      {{0, 0, "QuintaroBOLU.mdb", "tarif%p%v%m.txt", 0}, 1, 1, 0,
       QString::fromUtf8("QuintaroBOLU.mdb \u00b7 tarif%p%v%m.txt \u00b7 100 %")},
      {{0, 0, "", "tarif1.txt", 0}, 1, 4, 0, QString::fromUtf8("tarif1.txt \u00b7 25 %")},
  };
  for (const Case& c : cases) {
    MainForm form;
    EXPECT_TRUE(form.progressBar()->isTextVisible());
    form.showWork(c.work);
    form.showProgress(c.done, c.total, c.line);
    EXPECT_EQ(form.progressBar()->text(), c.text) << c.work.file;
  }
}

// At the window's least width the bar's text keeps the database's count and
// the percentage, and fits.
TEST(MainForm, ProgressTextOfANarrowWindowKeepsTheCountAndThePercentage) {
  MainForm form;
  form.show();
  form.resize(FormLayout::kMinimumWidth, FormLayout::kHeight);
  QApplication::processEvents();
  for (int n = 1; n <= 5; ++n) {
    form.showWork(Work{n, 5, "QuintaroGEXA.mdb", "tarif2026-korrektur-nachtrag.txt", 30000});
    form.showProgress(1234, 30000, 1234);
    const QString shown = form.progressBar()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Datenbank %1 von 5").arg(n))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" 4 %"))) << shown.toStdString();
    EXPECT_LE(form.progressBar()->fontMetrics().horizontalAdvance(shown),
              form.progressBar()->contentsRect().width() - WorkBar::kTextMargin);
  }
}

// A log with entries gets a separator before the entries of the next
// database, not before the next file of the same.
TEST(MainForm, TheLogSeparatesTheDatabases) {
  MainForm form;
  form.showWork(Work{1, 5, "Quintaro.mdb", "tarif1.txt", 0});
  form.logstr("erste");
  form.showWork(Work{1, 5, "Quintaro.mdb", "tarif2.txt", 0});
  form.showWork(Work{2, 5, "QuintaroBOLU.mdb", "tarif1.txt", 0});
  form.logstr("zweite");
  EXPECT_EQ(form.logText(), QString::fromUtf8("zweite\r\n\u2014\u2014\u2014 Datenbank 2 von 5 \u00b7 "
                                              "QuintaroBOLU.mdb \u2014\u2014\u2014\r\nerste\r\n"));
}

TEST(MainForm, ANewFileStartsTheBarAtZero) {
  MainForm form;
  form.showWork(Work{1, 5, "Quintaro.mdb", "tarif1.txt", 10});
  form.showProgress(10, 10, 10);
  form.showWork(Work{1, 5, "Quintaro.mdb", "tarif2.txt", 4});
  EXPECT_EQ(form.progressBar()->value(), 0);
  EXPECT_EQ(form.progressBar()->text(),
            QString::fromUtf8("Datenbank 1 von 5 \u00b7 Quintaro.mdb \u00b7 tarif2.txt \u00b7 0 %"));
}

TEST(MainForm, FirstActivationAsksForTheRunLaterOnesDoNothing) {
  MainForm form;
  Count runs(form, &MainForm::runRequested);
  EXPECT_FALSE(form.started());
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_TRUE(form.started());
  EXPECT_EQ(runs.count, 1);
  for (int i = 0; i < 3; ++i) {
    QEvent again(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &again);
  }
  form.requestRun();
  EXPECT_EQ(runs.count, 1);
}

TEST(MainForm, ShownWindowIsActivatedAndStartsTheRun) {
  MainForm form;
  Count runs(form, &MainForm::runRequested);
  form.show();
  form.activateWindow();
  RunEventsFor(200);
  EXPECT_EQ(runs.count, 1);
}

TEST(MainForm, CloseWhileBusyIsRefused) {
  MainForm form;
  form.show();
  form.requestRun();
  form.setBusy(true);
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.refusedCloses(), 1);
  form.setBusy(false);
  EXPECT_TRUE(form.close());
}

TEST(MainForm, CloseBeforeTheRunEndsItWithoutRun) {
  MainForm form;
  Count runs(form, &MainForm::runRequested);
  Count closed(form, &MainForm::closedBeforeRun);
  form.show();
  EXPECT_TRUE(form.close());
  EXPECT_EQ(closed.count, 1);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_EQ(runs.count, 0);
}

}  // namespace
}  // namespace tu::window
