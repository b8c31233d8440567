// The layout's font and scale: positions and sizes are given in the pixels
// of one font, and grow by one factor on a desktop whose font is larger.
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

namespace {

// Positions and sizes are laid out for an 11-pixel sans font with Arial's
// metrics (Liberation Sans). Where the desktop names no font of its own, that
// font is the toolkit's and the layout is drawn as given. Where the desktop
// names one, it is used as it is, and when it is larger every position and
// size grows by one factor, so that every text keeps its room.
constexpr int kLayoutFontPixels = 11;
const char kLayoutFontFamily[] = "Liberation Sans";
// The words of a German text with digits and marks, each with its width in
// the layout's font, and that font's line height: the largest of their ratios
// in another font bounds what any caption needs there, narrow letters and
// marks (where a monospaced font is widest) as well as wide ones.
struct SampleWord {
  const char* text;
  double width; /* pixels in Liberation Sans at 11 pixels */
};
constexpr SampleWord kFontSample[] = {
    {"Zwölf", 26.250},  {"Boxkämpfer", 58.625}, {"jagen", 26.875},         {"Viktor", 27.875},
    {"quer", 21.984},   {"über", 21.984},       {"den", 18.328},           {"großen", 34.812},
    {"Sylter", 28.078}, {"Deich", 28.094},      {"(0123456789):", 71.453},
};
constexpr double kLayoutLineHeight = 12.281;

}  // namespace

double tk::scale = 1;

int tk::Scaled(int value) {
  return value == kTkKeep ? value : int(std::lround(value * scale));
}

int tk::Unscaled(int pixels) {
  return int(std::lround(pixels / scale));
}

// A place in layout pixels on the widget: its edges are scaled, so that
// controls that touch in the layout still touch and none overlaps another.
void tk::Place(QWidget* widget, const QRect& laid) {
  const int left = Scaled(laid.x()), top = Scaled(laid.y());
  widget->setGeometry(left, top, Scaled(laid.x() + laid.width()) - left,
                      Scaled(laid.y() + laid.height()) - top);
}

// Qt's font when neither a desktop theme nor the user names one.
static bool IsQtsFallbackFont(const QFont& font) {
  return font.family() == "Sans Serif" && font.pointSizeF() == 9;
}

// The factor that gives every text in this font the room that the layout
// gives it in its own font; 1 for that font and for smaller ones.
static double ScaleFor(const QFont& font) {
  const QFontMetricsF metrics(font);
  double ratio = metrics.height() / kLayoutLineHeight;
  for (const SampleWord& word : kFontSample) {
    ratio = std::max(ratio, metrics.horizontalAdvance(QString::fromUtf8(word.text)) / word.width);
  }
  // The layout's own font measures within rounding of its figures.
  return ratio < 1.005 ? 1.0 : ratio;
}

// Take the desktop's font, or the layout's where the desktop names none, and
// the factor that goes with it.
void tk::ChooseFont() {
  QFont font = QApplication::font();
  if (IsQtsFallbackFont(font)) {
    font = QFont(kLayoutFontFamily);
    font.setPixelSize(kLayoutFontPixels);
    QApplication::setFont(font);
  }
  scale = ScaleFor(font);
}

double TkScale() {
  return scale;
}
