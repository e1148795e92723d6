#include "ui/qt/window_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>

#include "os/env.h"
#include "os/settings.h"
#include "tests/qt/paint_probe.h"
#include "tests/qt/scripted_user.h"
#include "tests/test_support.h"
#include "ui/qt/focus_style.h"
#include "ui/qt/log_view.h"
#include "ui/qt/window_front_end.h"

namespace tu::window {
namespace {

using test::PaintProbe;
using test::ScriptedUser;
using test::SeenBox;

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

struct BoxCase {
  Icon icon;
  Buttons buttons;
  QString click;
  Answer answer;
  QMessageBox::Icon shownIcon;
  QStringList labels;  // sorted
  QString defaultButton;  // it has the focus too
  DefaultButton focus = DefaultButton::first;
};

TEST(WindowUi, MessageBoxShowsIconButtonsAndTextAndReturnsTheButtonClicked) {
  const BoxCase cases[] = {
      {Icon::none, Buttons::ok, "OK", Answer::ok, QMessageBox::NoIcon, {"OK"}, "OK"},
      {Icon::critical, Buttons::ok, "OK", Answer::ok, QMessageBox::Critical, {"OK"}, "OK"},
      {Icon::critical, Buttons::okCancel, "OK", Answer::ok, QMessageBox::Critical, {"Abbrechen", "OK"}, "OK"},
      {Icon::critical, Buttons::okCancel, "Abbrechen", Answer::cancel, QMessageBox::Critical, {"Abbrechen", "OK"}, "OK"},
      {Icon::question, Buttons::yesNo, "Ja", Answer::yes, QMessageBox::Question, {"Ja", "Nein"}, "Ja"},
      {Icon::question, Buttons::yesNo, "Nein", Answer::no, QMessageBox::Question, {"Ja", "Nein"}, "Ja"},
      // The safe button as default: the one that changes nothing.
      {Icon::question, Buttons::yesNo, "Ja", Answer::yes, QMessageBox::Question, {"Ja", "Nein"}, "Nein",
       DefaultButton::safe},
      {Icon::critical, Buttons::okCancel, "OK", Answer::ok, QMessageBox::Critical, {"Abbrechen", "OK"}, "Abbrechen",
       DefaultButton::safe},
      {Icon::none, Buttons::ok, "OK", Answer::ok, QMessageBox::NoIcon, {"OK"}, "OK", DefaultButton::safe},
  };
  MainForm form;
  form.show();
  WindowUi ui(form);
  for (const BoxCase& c : cases) {
    ScriptedUser user([&](const SeenBox&, QMessageBox&) { return c.click; });
    Answer answer = ui.messageBox("Eine Frage an den Benutzer", c.icon, c.buttons, "", c.focus);
    ASSERT_EQ(user.seen().size(), 1u);
    const SeenBox& box = user.seen().front();
    EXPECT_EQ(answer, c.answer) << c.click.toStdString();
    EXPECT_EQ(box.icon, c.shownIcon);
    EXPECT_EQ(Sorted(box.buttons), c.labels);
    EXPECT_EQ(box.defaultButton, c.defaultButton);
    EXPECT_EQ(box.focusButton, c.defaultButton);
    EXPECT_EQ(box.text, "Eine Frage an den Benutzer");
    EXPECT_EQ(box.title, "Tarifupdate");
    EXPECT_FALSE(box.blocksForm);  // the log stays in reach
    EXPECT_EQ(box.parent, &form);
    EXPECT_TRUE(user.missingButtons().isEmpty());
  }
}

TEST(WindowUi, TheLogCanBeSelectedAndCopiedWhileABoxWaits) {
  MainForm form;
  form.show();
  WindowUi ui(form);
  for (const char* line : {"Zeile 1", "Zeile 2", "Zeile 3"}) ui.logstr(line);
  QApplication::clipboard()->clear();
  QWidget* modal = &form;
  ScriptedUser user([&](const SeenBox&, QMessageBox&) {
    modal = QApplication::activeModalWidget();
    form.logBox()->moveCaret(1, false);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(form.logBox(), &copy);
    return QStringLiteral("OK");
  });
  EXPECT_EQ(ui.messageBox("Bitte warten", Icon::none, Buttons::ok), Answer::ok);
  EXPECT_EQ(modal, nullptr);  // nothing blocks the form while the box waits
  EXPECT_EQ(QApplication::clipboard()->text(), "Zeile 2");
}

// How many pixels of the ring kFocusFrameWidth wide along the edge of a
// push button, as `style` draws it, are not in the highlight colour.
int RingNotHighlighted(QStyle& style, bool focused) {
  QStyleOptionButton option;
  option.rect = QRect(0, 0, 80, 26);
  option.text = QStringLiteral("Ja");
  option.state = QStyle::State_Enabled | QStyle::State_Raised | (focused ? QStyle::State_HasFocus : QStyle::State_None);
  option.palette = QApplication::palette();
  QImage image(option.rect.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  style.drawControl(QStyle::CE_PushButton, &option, &painter);
  painter.end();
  const QRgb highlight = option.palette.color(QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool ring = x < kFocusFrameWidth || y < kFocusFrameWidth || x >= image.width() - kFocusFrameWidth ||
                        y >= image.height() - kFocusFrameWidth;
      if (ring && image.pixel(x, y) != highlight) ++count;
    }
  }
  return count;
}

// Without Qt's translations the program works on; Qt then speaks English.
TEST(WindowFrontEnd, WithoutQtsTranslationsQtSpeaksEnglish) {
  tu::test::TempDir empty;
  EXPECT_FALSE(LoadQtGerman(*QCoreApplication::instance(), QString::fromStdString(empty.path().string())));
  EXPECT_EQ(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText), "Ctrl+C");
}

TEST(FocusStyle, TheFocusedButtonHasAFrameAllRound) {
  FocusStyle style;
  EXPECT_EQ(RingNotHighlighted(style, true), 0);
  EXPECT_GT(RingNotHighlighted(style, false), 100);
}

TEST(WindowUi, TheFolderChosenForAMissingDriveIsKeptAsTheCoreReadsIt) {
  tu::test::TempDir dir;
  tu::test::SettingsHere env(dir / "config/tarifupdate/tarifupdate.conf");
  MainForm form;
  WindowUi ui(form);
  for (const std::string folder : {"/srv/Praxis W", "/srv/\xc3\x84rzte", "/srv/a,b", "/srv/x\"y", "C:\\Praxis",
                                   " /srv/blank", "/srv/a=b;c"}) {
    ui.chooseFolder = [&](const QString&) { return QString::fromStdString(folder); };
    ScriptedUser user([](const SeenBox&, QMessageBox&) { return QString::fromUtf8(kChooseFolder); });
    EXPECT_EQ(ui.driveMissing('W', "Laufwerk W: ist nicht verbunden"), folder);
    EXPECT_EQ(ReadSetting("Laufwerke", "W"), folder) << tu::test::ReadFile(env.settingsFile());
  }
  // OK chooses nothing and keeps what was kept.
  ScriptedUser user(ScriptedUser::FirstButton);
  EXPECT_EQ(ui.driveMissing('W', "Laufwerk W: ist nicht verbunden"), "");
  EXPECT_EQ(ReadSetting("Laufwerke", "W"), "/srv/a=b;c");
}

TEST(WindowUi, BoxTitlesOfATrialRunBeginWithProbelauf) {
  MainForm form;
  WindowUi ui(form);
  ScriptedUser user(ScriptedUser::FirstButton);
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  ui.showRunKind(RunKind::trial);
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  ui.messageBox("Fehler 5", Icon::critical, Buttons::ok, "Microsoft Visual Runtime Fehler in tarifupdate");
  ASSERT_EQ(user.seen().size(), 3u);
  EXPECT_EQ(user.seen()[0].title, "Tarifupdate");
  EXPECT_EQ(user.seen()[1].title, QString::fromUtf8("Probelauf \u2013 Tarifupdate"));
  EXPECT_EQ(user.seen()[2].title, QString::fromUtf8("Probelauf \u2013 Microsoft Visual Runtime Fehler in tarifupdate"));
  EXPECT_TRUE(form.trialRunBand()->isVisibleTo(&form));
}

TEST(WindowUi, AnUndoShowsItsBandCaptionAndBoxTitles) {
  MainForm form;
  WindowUi ui(form);
  ScriptedUser user(ScriptedUser::FirstButton);
  ui.showRunKind(RunKind::undo);
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  ASSERT_EQ(user.seen().size(), 1u);
  EXPECT_EQ(user.seen()[0].title, QString::fromUtf8("Rücknahme \u2013 Tarifupdate"));
  EXPECT_TRUE(form.trialRunBand()->isVisibleTo(&form));
  EXPECT_EQ(form.trialRunBand()->text(), QString::fromUtf8("RÜCKNAHME \u2013 der letzte Import wird zurückgenommen"));
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Tarifupdate \u2013 Letzten Import zurücknehmen"));
}

TEST(WindowUi, MessageBoxKeepsTheTitleTheCallerNames) {
  MainForm form;
  WindowUi ui(form);
  ScriptedUser user(ScriptedUser::FirstButton);
  ui.messageBox("Fehler 5", Icon::critical, Buttons::ok, "Microsoft Visual Runtime Fehler in tarifupdate");
  ASSERT_EQ(user.seen().size(), 1u);
  EXPECT_EQ(user.seen().front().title, "Microsoft Visual Runtime Fehler in tarifupdate");
}

TEST(WindowUi, MessageBoxTextIsPlainWithLineBreaks) {
  MainForm form;
  WindowUi ui(form);
  ScriptedUser user(ScriptedUser::FirstButton);
  ui.messageBox("Fehler 76 <b>Pfad</b>\r\rGlobalSubs pathnameof\r\nEnde", Icon::critical, Buttons::ok);
  ASSERT_EQ(user.seen().size(), 1u);
  EXPECT_EQ(user.seen().front().text, "Fehler 76 <b>Pfad</b>\n\nGlobalSubs pathnameof\nEnde");
  EXPECT_EQ(user.seen().front().textFormat, Qt::PlainText);
}

TEST(WindowUi, EscapeAnswersTheSafeButton) {
  struct Case {
    Buttons buttons;
    Answer answer;
  };
  const Case cases[] = {{Buttons::ok, Answer::ok}, {Buttons::okCancel, Answer::cancel}, {Buttons::yesNo, Answer::no}};
  MainForm form;
  WindowUi ui(form);
  for (const Case& c : cases) {
    ScriptedUser user([](const SeenBox&, QMessageBox& box) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&box, &escape);
      return QString();
    });
    EXPECT_EQ(ui.messageBox("?", Icon::question, c.buttons), c.answer);
    EXPECT_EQ(user.seen().size(), 1u);
  }
}

TEST(WindowUi, LogAndStatusLineAreOnTheScreenBeforeTheNextBox) {
  MainForm form;
  form.show();
  QCoreApplication::processEvents();
  WindowUi ui(form);
  auto top = [&] { return form.logBox()->lineCount() ? form.logBox()->line(0) : QString(); };
  PaintProbe logProbe(form.logBox()->viewport(), top);
  PaintProbe labelProbe(form.statusLabel(), [&] { return form.statusLabel()->text(); });
  QString logShown, statusShown;
  ScriptedUser user([&](const SeenBox& box, QMessageBox&) {
    logShown = logProbe.painted();
    statusShown = labelProbe.painted();
    return box.buttons.value(0);
  });
  // A burst without event pumps: the last entries wait for a paint.
  for (int i = 0; i < 300; ++i) {
    ui.logstr("Zeile " + std::to_string(i));
    ui.setStatus("Leistung: " + std::to_string(i));
  }
  ui.messageBox("Fertig!", Icon::none, Buttons::ok);
  EXPECT_EQ(logShown, "Zeile 299");
  EXPECT_EQ(statusShown, "Leistung: 299");
}

TEST(WindowUi, LogstrGoesToTheFormNewestFirst) {
  MainForm form;
  WindowUi ui(form);
  ui.logstr("Tarifupdate J\xc3\xa4nner");
  ui.logstr("7\t12,50 \xe2\x82\xac");
  EXPECT_EQ(form.logText(), QString::fromUtf8("7\t12,50 \u20ac\r\nTarifupdate J\u00e4nner\r\n"));
  ui.setStatus("Leistung: 7");
  form.flushPaint();
  EXPECT_EQ(form.statusLabel()->text(), "Leistung: 7");
  ui.showWork(Work{2, 5, "Quintaro.mdb", "tarif1.txt", 30000});
  ui.showProgress(3, 4, 1234);
  EXPECT_EQ(form.progressBar()->value(), 750);
  EXPECT_EQ(form.progressBar()->text(),
            QString::fromUtf8("Datenbank 2 von 5 \u00b7 Quintaro.mdb \u00b7 tarif1.txt \u00b7 Zeile 1.234 von 30.000 "
                              "\u00b7 75 %"));
}

TEST(WindowUi, PumpEventsHandlesPendingEvents) {
  MainForm form;
  WindowUi ui(form);
  bool handled = false;
  QTimer::singleShot(0, &form, [&] { handled = true; });
  ui.pumpEvents();
  EXPECT_TRUE(handled);
}

TEST(WindowUi, HourglassIsTheWaitCursorOfTheWholeApplication) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  MainForm form;
  {
    WindowUi ui(form);
    ui.setPointer(Pointer::hourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.setPointer(Pointer::hourglass);
    ui.setPointer(Pointer::normal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // set twice, restored once
    ui.setPointer(Pointer::normal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A box asks with the arrow, and the hourglass comes back after it.
    ui.setPointer(Pointer::hourglass);
    Qt::CursorShape duringBox = Qt::BlankCursor;
    ScriptedUser user([&](const SeenBox& box, QMessageBox&) {
      if (QApplication::overrideCursor()) duringBox = QApplication::overrideCursor()->shape();
      return box.buttons.value(0);
    });
    ui.messageBox("Laufzeitfehler 13: Typen unvertr\xc3\xa4glich", Icon::critical, Buttons::ok);
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  // The interface gone, the cursor it set is gone too.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WindowUi, BoxTextTurnsEveryLineBreakIntoALineFeed) {
  struct Case {
    std::string text;
    QString shown;
  };
  const Case cases[] = {{"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\nb", "a\nb"}, {"a\r\rb", "a\n\nb"},
                        {"\xc3\x9c" "berlauf", QString::fromUtf8("\u00dcberlauf")}};
  for (const Case& c : cases) EXPECT_EQ(BoxText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tu::window
