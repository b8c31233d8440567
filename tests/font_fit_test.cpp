// The window at the fonts a desktop gives: none (the layout's own font, the
// geometry exactly as laid out), fonts named through qt6ct, QT_FONT_DPI, and
// small screens. For every row the window is built offscreen in a process of
// its own, and every caption must show whole in one font size, no control may
// overlap another, and the window must start within the screen.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_ids.h"
#include "tests/offscreen_qt.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

struct FontRow {
  const char* name;
  const char* family; /* the desktop's font through qt6ct; nullptr: none given */
  int points;
  const char* fontDpi;           /* QT_FONT_DPI, or nullptr */
  int screenWidth, screenHeight; /* the screen's pixels */
  const char* scaleFactor;       /* QT_SCALE_FACTOR, or nullptr */
  bool asDrawn;                  /* the layout's own geometry fits: every place as drawn */
};

const FontRow kRows[] = {
    {"none", nullptr, 0, nullptr, 1920, 1200, nullptr, true},
    {"DejaVu Sans 9 pt", "DejaVu Sans", 9, nullptr, 1920, 1200, nullptr, false},
    {"DejaVu Sans 10 pt", "DejaVu Sans", 10, nullptr, 1920, 1200, nullptr, false},
    {"DejaVu Sans 11 pt", "DejaVu Sans", 11, nullptr, 1920, 1200, nullptr, false},
    {"DejaVu Sans 12 pt", "DejaVu Sans", 12, nullptr, 1920, 1200, nullptr, false},
    {"Liberation Sans 9 pt", "Liberation Sans", 9, nullptr, 1920, 1200, nullptr, false},
    {"Liberation Sans 10 pt", "Liberation Sans", 10, nullptr, 1920, 1200, nullptr, false},
    {"Liberation Sans 11 pt", "Liberation Sans", 11, nullptr, 1920, 1200, nullptr, false},
    {"Liberation Sans 12 pt", "Liberation Sans", 12, nullptr, 1920, 1200, nullptr, false},
    // A serif and a monospaced font, whose narrow letters and marks are wide.
    {"DejaVu Serif 10 pt", "DejaVu Serif", 10, nullptr, 1920, 1200, nullptr, false},
    {"DejaVu Sans Mono 10 pt", "DejaVu Sans Mono", 10, nullptr, 1920, 1200, nullptr, false},
    {"QT_FONT_DPI 120", nullptr, 0, "120", 1920, 1200, nullptr, false},
    {"QT_FONT_DPI 144", nullptr, 0, "144", 1920, 1200, nullptr, false},
    {"QT_FONT_DPI 144 on 1600 x 900", nullptr, 0, "144", 1600, 900, nullptr, false},
    {"Liberation Sans 10 pt on 1366 x 768", "Liberation Sans", 10, nullptr, 1366, 768, nullptr,
     false},
    {"DejaVu Sans 10 pt on 1366 x 768", "DejaVu Sans", 10, nullptr, 1366, 768, nullptr, false},
    // The common screens, at 100 %, 125 % and 150 %: by the font's dpi or by
    // Qt's scale factor.
    {"1024 x 768", nullptr, 0, nullptr, 1024, 768, nullptr, false},
    {"1280 x 720", nullptr, 0, nullptr, 1280, 720, nullptr, false},
    {"1366 x 768", nullptr, 0, nullptr, 1366, 768, nullptr, true},
    {"1366 x 768, QT_FONT_DPI 120", nullptr, 0, "120", 1366, 768, nullptr, false},
    {"1366 x 768, QT_FONT_DPI 144", nullptr, 0, "144", 1366, 768, nullptr, false},
    {"1366 x 768, QT_SCALE_FACTOR 1.25", nullptr, 0, nullptr, 1366, 768, "1.25", false},
    {"1366 x 768, QT_SCALE_FACTOR 1.5", nullptr, 0, nullptr, 1366, 768, "1.5", false},
    {"1920 x 1080, QT_FONT_DPI 120", nullptr, 0, "120", 1920, 1080, nullptr, true},
    {"1920 x 1080, QT_FONT_DPI 144", nullptr, 0, "144", 1920, 1080, nullptr, false},
    {"1920 x 1080, QT_SCALE_FACTOR 1.25", nullptr, 0, nullptr, 1920, 1080, "1.25", true},
    {"1920 x 1080, QT_SCALE_FACTOR 1.5", nullptr, 0, nullptr, 1920, 1080, "1.5", false},
};

void PrintTo(const FontRow& row, std::ostream* out) {
  *out << row.name;
}

// What one row found, and what was wrong with it.
struct Findings {
  std::vector<std::string> faults;
  std::string tightest; /* the caption with the least room to spare */
  int leastRoom = 1 << 30;

  void Fault(const std::string& text) { faults.push_back(text); }
};

std::string Name(const QRect& r) {
  std::ostringstream text;
  text << r.width() << " x " << r.height() << " at " << r.x() << "," << r.y();
  return text.str();
}

// The room a text has in its control: the label's own width, a button's
// width less its margins, a combo box's field less the arrow, a frame's width.
int RoomOf(QWidget* w) {
  const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
  if (qobject_cast<QPushButton*>(w)) return w->width() - 2 * margin;
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    return w->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
        .width();
  }
  if (qobject_cast<QGroupBox*>(w)) return w->width() - 2 * margin;
  return w->width();
}

// The texts a control shows: each line of a label, a button's caption, a
// frame's title, every entry of a drop-down list.
QStringList TextsOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().split('\n');
  if (auto* button = qobject_cast<QPushButton*>(w)) return {button->text()};
  if (auto* frame = qobject_cast<QGroupBox*>(w)) return {frame->title()};
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  return {};
}

// Widgets the toolkit made in a window and shows: the labels, buttons,
// fields, lists and frames in its control area and on the pages of its tab
// panel.
std::vector<QWidget*> ControlsOf(QMainWindow* window) {
  std::vector<QWidget*> found;
  std::set<QWidget*> containers{window->centralWidget()};
  // A page that scrolls holds its controls in the scroll area's page.
  for (auto* tabs : window->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      auto* area = qobject_cast<QScrollArea*>(tabs->widget(i));
      containers.insert(area ? area->widget() : tabs->widget(i));
    }
  }
  for (QWidget* container : containers) {
    for (auto* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isWindow() && !w->isHidden()) found.push_back(w);
    }
  }
  return found;
}

void CheckWindow(QMainWindow* window, const char* which, Findings& out) {
  const QFont font = QApplication::font();
  const int pixels = QFontInfo(font).pixelSize();
  const std::vector<QWidget*> controls = ControlsOf(window);
  for (QWidget* w : controls) {
    const QString kind = w->metaObject()->className();
    // Every text in the one font, and whole in its control.
    if (!qobject_cast<QLabel*>(w) || !qobject_cast<QLabel*>(w)->pixmap().isNull()) {
      if (QFontInfo(w->font()).pixelSize() != pixels || w->font().family() != font.family()) {
        out.Fault(std::string(which) + ": " + kind.toStdString() +
                  " in another font: " + w->font().toString().toStdString());
      }
    }
    const QFontMetrics metrics(w->font());
    const QStringList texts = TextsOf(w);
    for (const QString& text : texts) {
      const int room = RoomOf(w) - metrics.horizontalAdvance(text);
      if (room < out.leastRoom) {
        out.leastRoom = room;
        out.tightest = std::string("\"").append(text.toStdString()) + "\" " +
                       std::to_string(metrics.horizontalAdvance(text)) + " in " +
                       std::to_string(RoomOf(w));
      }
      if (room < 0) {
        out.Fault(std::string(which) + ": \"" + text.toStdString() + "\" is " +
                  std::to_string(metrics.horizontalAdvance(text)) + " wide in " +
                  std::to_string(RoomOf(w)));
      }
    }
    if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull()) {
      const int needed = int(texts.size()) * metrics.lineSpacing() - metrics.leading();
      if (needed > w->height()) {
        out.Fault(std::string(which) + ": \"" + texts.join(' ').toStdString() + "\" needs " +
                  std::to_string(needed) + " high in " + std::to_string(w->height()));
      }
    }
  }
  // Every control whole inside its container: the control area, or a page
  // of the tab panel.
  for (QWidget* w : controls) {
    // A tab page not shown has not been given its size: every page has the
    // room of the stack that shows them.
    QWidget* container = w->parentWidget();
    const bool page = qobject_cast<QStackedWidget*>(container->parentWidget());
    const QRect room = page ? container->parentWidget()->rect() : container->rect();
    if (!room.contains(w->geometry())) {
      out.Fault(std::string(which) + ": " + w->metaObject()->className() + " " +
                Name(w->geometry()) + " outside its container's " + Name(room));
    }
  }
  // No two controls of one container overlap; a frame is drawn behind the
  // controls it holds.
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget *a = controls[i], *b = controls[j];
      if (a->parentWidget() != b->parentWidget()) continue;
      if (qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b)) continue;
      if (a->geometry().intersects(b->geometry())) {
        out.Fault(std::string(which) + ": " + a->metaObject()->className() + " " +
                  Name(a->geometry()) + " overlaps " + b->metaObject()->className() + " " +
                  Name(b->geometry()));
      }
    }
  }
  // The window, frame and all, within the screen's available area, and the
  // smallest size too. Offscreen the frame has no title bar; a window
  // manager puts one at the top of the frame's place and the window below
  // it, so room for one of 30 pixels is counted under the frame.
  const QRect free = window->screen()->availableGeometry();
  const int shownTitle = window->geometry().top() - window->frameGeometry().top();
  const QRect outer = window->frameGeometry().adjusted(0, 0, 0, std::max(0, 30 - shownTitle));
  if (!free.contains(outer)) {
    out.Fault(std::string(which) + ": window " + Name(outer) + " with its title bar not within " +
              "the screen's " + Name(free));
  }
  if (window->minimumWidth() > free.width() || window->minimumHeight() > free.height()) {
    out.Fault(std::string(which) + ": smallest size larger than the screen");
  }
}

// Every control of the main window where one factor puts it: its widget's
// edges are the layout's, times the factor, rounded.
void CheckOneFactor(double scale, Findings& out) {
  for (int id = PortCombo; id <= ClearLogButton; ++id) {
    QWidget* w = TkWidget(id);
    if (!w) continue;
    const QRect laid(TkX(id), TkY(id), TkWidth(id), TkHeight(id));
    const auto s = [&](int v) { return int(std::lround(v * scale)); };
    const QRect expected(QPoint(s(laid.x()), s(laid.y())),
                         QPoint(s(laid.x() + laid.width()) - 1, s(laid.y() + laid.height()) - 1));
    if (w->geometry() != expected) {
      out.Fault("control " + std::to_string(id) + " at " + Name(w->geometry()) + ", not " +
                Name(expected));
    }
  }
}

// The arrangement the window took: the port buttons in the top row beside
// the logo, or in a second row with the logo left out; the size as drawn
// (grown by the factor), or less; and the tabs whose page scrolls.
std::string Arrangement(QMainWindow* main, double scale) {
  std::string text =
      TkY(ScanButton) == TkY(PortCombo) ? "one row with the logo" : "two rows, no logo";
  const auto s = [&](int v) { return int(std::lround(v * scale)); };
  if (main->width() < s(1078)) text += ", narrower";
  if (main->height() < s(700)) text += ", lower";
  if (main->size() == QSize(s(1078), s(700))) text += ", as drawn";
  std::string scrolling;
  for (int tab = 0; tab < TkItemCount(ModePanel); ++tab) {
    auto* page = static_cast<QTabWidget*>(TkWidget(ModePanel))->widget(tab);
    auto* area = qobject_cast<QScrollArea*>(page);
    if (!area) continue;
    // A page not shown has not been given its size: it has the stack's.
    const QSize needed = area->widget()->minimumSize(), room = area->parentWidget()->size();
    if (needed.width() > room.width() || needed.height() > room.height()) {
      scrolling += (scrolling.empty() ? "" : ", ") +
                   QString::fromStdString(TkItemText(ModePanel, tab)).remove('&').toStdString();
    }
  }
  if (!scrolling.empty()) text += "; scrolls: " + scrolling;
  return text;
}

// One row, in the child process: set the desktop up, start the tool, check
// it, write the row's line of results, and end with 0 when all is well.
[[noreturn]] void RunRow(const FontRow& row, const std::string& folder,
                         const std::string& results) {
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  // Nothing into the user's home.
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM",
         OffscreenPlatform(folder + "/screen.json", row.screenWidth, row.screenHeight).c_str(), 1);
  unsetenv("QT_SCALE_FACTOR");
  unsetenv("QT_FONT_DPI");
  unsetenv("QT_QPA_PLATFORMTHEME");
  if (row.fontDpi) setenv("QT_FONT_DPI", row.fontDpi, 1);
  if (row.scaleFactor) setenv("QT_SCALE_FACTOR", row.scaleFactor, 1);
  if (row.family) {
    // qt6ct as a desktop user sets it up: the theme named by the
    // environment, its font in its configuration file.
    std::filesystem::create_directories(folder + "/config/qt6ct");
    std::ofstream(folder + "/config/qt6ct/qt6ct.conf")
        << "[Appearance]\nstyle=Fusion\n\n[Fonts]\ngeneral=\"" << row.family << "," << row.points
        << ",-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n";
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORMTHEME", "qt6ct", 1);
  }

  StartTool();
  Pump();
  // The cyclic read's counters at their longest: a day of reads at the
  // shortest interval, failures and the longest answer time.
  TkSetText(PollStatsLabel, "Zyklus: 1728000 Anfragen, 1728000 Fehler, letzte Antwort 5000,0 ms");
  Findings out;
  const QFont font = QApplication::font();
  const double scale = TkScale();
  QMainWindow* main = TkWindowWidget(MainWindow);
  if (row.family) {
    // The desktop's font as it is.
    if (font.family() != row.family || font.pointSize() != row.points) {
      out.Fault("the font is " + font.toString().toStdString() + ", not the desktop's");
    }
  } else {
    // The layout's own font, and the layout exactly as drawn.
    if (QFontInfo(font).family() != "Liberation Sans" || font.pixelSize() != 11) {
      out.Fault("the font is " + font.toString().toStdString() + ", not Liberation Sans 11 px");
    }
    if (scale != 1) out.Fault("the layout grew by " + std::to_string(scale));
  }
  if (scale < 1) out.Fault("the layout shrank by " + std::to_string(scale));
  const bool fits = row.asDrawn;
  if (fits && main->size() != QSize(1078, 700)) {
    out.Fault("inner size " + Name(main->geometry()) + ", not 1078 x 700");
  }
  if (fits) {
    // The layout's places on the screen to the pixel, after the first layout.
    const struct {
      int id;
      QRect place;
    } laidOut[] = {
        {PortCombo, {10, 28, 210, 24}},          {TimeoutSpin, {690, 28, 80, 24}},
        {ScanButton, {780, 28, 84, 24}},         {CloseButton, {972, 28, 96, 24}},
        {LogoImage, {858, 72, 200, 47}},         {StatusLabel, {10, 62, 600, 20}},
        {ModePanel, {10, 88, 700, 582}},         {LogView, {720, 129, 338, 526}},
        {ClearLogButton, {720, 82, 110, 26}},    {ReadCountField, {300, 40, 60, 24}},
        {MultiValuesField, {365, 166, 130, 24}},
    };
    for (const auto& [id, place] : laidOut) {
      if (!TkWidget(id) || TkWidget(id)->geometry() != place) {
        out.Fault("control " + std::to_string(id) + " not at " + Name(place));
      }
    }
    // The tabs that scroll on a small screen need no scroll bar as drawn.
    for (auto* area : main->findChildren<QScrollArea*>()) {
      const QRect room = area->parentWidget()->rect();
      const QSize needed = area->widget()->minimumSize();
      if (needed.width() > room.width() || needed.height() > room.height()) {
        out.Fault("a scrolling tab needs " + std::to_string(needed.width()) + " x " +
                  std::to_string(needed.height()) + " in " + Name(room));
      }
    }
  }
  CheckOneFactor(scale, out);
  CheckWindow(main, "main window", out);
  ChooseInfoMenuItem();
  if (QMainWindow* info = TkWindowWidget(InfoWindow)) {
    CheckWindow(info, "info window", out);
  } else {
    out.Fault("no info window");
  }

  const bool asDrawn = TkY(ScanButton) == TkY(PortCombo);
  if (fits && !asDrawn) out.Fault("not laid out as drawn");
  char line[800];
  const QRect free = main->screen()->availableGeometry();
  std::snprintf(line, sizeof line,
                "%-36s | %-22s %2d px | x%.3f | inner %4d x %3d, smallest %4d x %3d | screen %4d "
                "x %4d | %-54s | tightest %s | %s\n",
                row.name, QFontInfo(font).family().toStdString().c_str(),
                QFontInfo(font).pixelSize(), scale, main->width(), main->height(),
                main->minimumWidth(), main->minimumHeight(), free.width(), free.height(),
                Arrangement(main, scale).c_str(), out.tightest.c_str(),
                out.faults.empty() ? "ok" : "FAULTS");
  std::ofstream(results, std::ios::app) << line;
  for (const std::string& fault : out.faults)
    std::fprintf(stderr, "%s: %s\n", row.name, fault.c_str());
  std::fflush(stderr);
  std::_Exit(out.faults.empty() ? 0 : 1);
}

class FontTable : public ::testing::TestWithParam<FontRow> {};

TEST_P(FontTable, EveryCaptionWholeInOneFontNoOverlapWithinTheScreen) {
  const FontRow& row = GetParam();
  char folder[] = "/tmp/varlona-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string results = std::string(folder) + "/results";
  EXPECT_EXIT(RunRow(row, folder, results), ::testing::ExitedWithCode(0), "");
  std::ifstream in(results);
  std::string line;
  while (std::getline(in, line)) std::printf("%s\n", line.c_str());
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FontRow>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
