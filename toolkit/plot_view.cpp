// The trend plot's widget: the view, its painting from the reduced columns,
// and the mouse.
#include "toolkit/plot_view.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

namespace {

// The curves of one block in order; the round trip in grey. Red is kept for
// the failed reads.
const QColor kColours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd),
                           QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
                           QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
const QColor kRoundTripColour(0x70, 0x70, 0x70);
const QColor kFailureColour(0xd0, 0x10, 0x10);
constexpr int kLeft = 64, kRight = 12, kRoundTripAxis = 48, kTop = 24, kBottom = 22;
constexpr int kNearPixels = 12;
constexpr double kLeastSpanMs = 200;

// The colours by a curve's place among the curves of its block.
QColor Colour(const TrendStore& store, size_t index) {
  if (store.series[index].roundTrip) return kRoundTripColour;
  size_t first = index;
  while (first > 0 && !store.series[first - 1].roundTrip) --first;
  return kColours[(index - first) % std::size(kColours)];
}

int64_t Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t UtcOffsetSeconds(double timeMs) {
  const std::time_t seconds = std::time_t(timeMs / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_gmtoff;
}

// The text of a curve's last value, "" when it has none yet.
std::string LastValueText(const TrendSeries& series) {
  if (series.values.size == 0) return {};
  return TrendValueText(series.kind, series.values[series.values.size - 1]);
}

std::string TimeText(int64_t ms) {
  const std::time_t seconds = std::time_t(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d. %02d:%02d:%02d,%03d", local.tm_mday,
                local.tm_mon + 1, local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000));
  return text;
}

}  // namespace

PlotView::PlotView(QWidget* parent, std::function<void(int type)> report)
    : QWidget(parent), report_(std::move(report)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

std::vector<std::string> PlotView::LastValues() const {
  std::vector<std::string> values;
  for (size_t i = store_.currentFirst; i < store_.series.size(); ++i) {
    if (!store_.series[i].roundTrip) values.push_back(LastValueText(store_.series[i]));
  }
  return values;
}

void PlotView::Added() {
  tk::PaceChange(this);
  if (LastValues() == described_) {
    update();
    return;
  }
  Changed();
}

void PlotView::Changed() {
  described_ = LastValues();
  std::string description;
  for (size_t i = store_.currentFirst, k = 0; i < store_.series.size(); ++i) {
    const TrendSeries& series = store_.series[i];
    if (series.roundTrip) continue;
    const std::string& last = described_[k++];
    if (last.empty()) continue;
    if (!description.empty()) description += "; ";
    description += TrendSeriesName(store_, series) + ": " + last;
  }
  // Set again, an unchanged description would still be announced.
  const QString said = Q(description.empty() ? emptyText_ : description);
  if (said != accessibleDescription()) setAccessibleDescription(said);
  update();
}

void PlotView::SetEmptyText(const std::string& text) {
  emptyText_ = text;
  Changed();
}

void PlotView::SetSpan(int64_t spanMs) {
  span_ = spanMs;
  zoomSpan_ = 0;
  update();
}

void PlotView::SetLive(bool live) {
  if (!live && live_) {
    double t0, t1;
    View(t0, t1);
    viewEnd_ = t1;
    zoomSpan_ = t1 - t0;
  }
  live_ = live;
  update();
}

void PlotView::ShowRoundTrip(bool shown) {
  roundTrip_ = shown;
  update();
}

void PlotView::View(double& t0, double& t1) const {
  // The failed reads count as well: a device that stopped answering is
  // followed by its marks.
  const int64_t n = store_.times.size;
  const std::vector<int64_t>& failed = store_.failures;
  double newest = double(Now()), oldest = newest;
  if (n > 0 || !failed.empty()) {
    constexpr double kFar = 1e300;
    newest = std::max(n > 0 ? double(store_.times[n - 1]) : -kFar,
                      failed.empty() ? -kFar : double(failed.back()));
    oldest = std::min(n > 0 ? double(store_.times[0]) : kFar,
                      failed.empty() ? kFar : double(failed.front()));
  }
  // The view ends before t1: following the newest reading, the last pixel
  // column is its own, and everything shown reaches from the oldest to it.
  const double columns = std::max(2, Area().width());
  double span = zoomSpan_ > 0 ? zoomSpan_ : double(span_);
  if (span <= 0) span = std::max(newest - oldest, kLeastSpanMs * 5) * columns / (columns - 1);
  t1 = live_ ? newest + span / columns : viewEnd_;
  t0 = t1 - span;
}

QRect PlotView::Area() const {
  const int right = roundTrip_ ? kRoundTripAxis : kRight;
  return QRect(kLeft, kTop, std::max(1, width() - kLeft - right),
               std::max(1, height() - kTop - kBottom));
}

double PlotView::TimeAt(int x) const {
  double t0, t1;
  View(t0, t1);
  const QRect area = Area();
  return t0 + (x - area.left()) * (t1 - t0) / area.width();
}

int64_t PlotView::Nearest(QPoint at, std::string* text) const {
  const QRect area = Area();
  double t0, t1;
  View(t0, t1);
  const double msPerPixel = (t1 - t0) / area.width();
  const double time = TimeAt(at.x());
  const int64_t from = FirstReadingFrom(store_, time - kNearPixels * msPerPixel);
  const int64_t to = FirstReadingFrom(store_, time + kNearPixels * msPerPixel);
  double best = kNearPixels + 1;
  int64_t bestTime = -1;
  // At most a few hundred readings are looked at: many to a pixel are
  // thinned, as they are drawn.
  const int64_t stride = std::max<int64_t>(1, (to - from) / 256);
  for (size_t s = 0; s < store_.series.size(); ++s) {
    const TrendSeries& series = store_.series[s];
    if (!Drawn(series) || series.roundTrip) continue;
    const int64_t end = series.firstRead + series.values.size;
    for (int64_t i = std::max(from, series.firstRead); i < std::min(to, end); i += stride) {
      const TrendValue value = series.values[i - series.firstRead];
      const double number = TrendNumber(series, value);
      if (std::isnan(number)) continue;
      const double x = area.left() + (double(store_.times[i]) - t0) / msPerPixel;
      const double y = area.bottom() - (number - low_) * area.height() / (high_ - low_);
      const double distance = std::hypot(x - at.x(), y - at.y());
      if (distance < best) {
        best = distance;
        bestTime = store_.times[i];
        if (text) {
          *text = TimeText(bestTime) + "\n" + TrendSeriesName(store_, series) + ": " +
                  TrendValueText(series.kind, value);
        }
      }
    }
  }
  return bestTime;
}

PlotView::Frame PlotView::Reduce() {
  Frame frame{.area = Area(), .t0 = 0, .t1 = 0, .msPerPixel = 0, .reduced = {}, .tripTop = 1};
  View(frame.t0, frame.t1);
  const int width = frame.area.width();
  frame.msPerPixel = (frame.t1 - frame.t0) / width;
  frame.reduced.resize(store_.series.size());
  double low = NAN, high = NAN, tripHigh = 0;
  for (size_t s = 0; s < store_.series.size(); ++s) {
    if (!Drawn(store_.series[s])) continue;
    frame.reduced[s] = ReduceToColumns(store_, store_.series[s], frame.t0, frame.msPerPixel, width);
    for (const PlotColumn& column : frame.reduced[s]) {
      if (column.x < 0 || column.x >= width) continue;
      if (store_.series[s].roundTrip) {
        tripHigh = std::max(tripHigh, double(column.high));
        continue;
      }
      if (std::isnan(low) || column.low < low) low = column.low;
      if (std::isnan(high) || column.high > high) high = column.high;
    }
  }
  if (std::isnan(low)) low = 0, high = 1;
  const double pad = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(high) * 0.05);
  low_ = low - pad;
  high_ = high + pad;
  if (tripHigh > 0) frame.tripTop = tripHigh * 1.1;
  return frame;
}

void PlotView::PaintAxes(QPainter& painter, const Frame& frame) const {
  const QRect& area = frame.area;
  const QFontMetrics metrics(font());
  painter.setPen(palette().text().color());
  for (const AxisTick& tick : ValueTicks(low_, high_, area.height(), metrics.height() * 2)) {
    const int y =
        int(std::lround(area.bottom() - (tick.at - low_) * area.height() / (high_ - low_)));
    painter.setPen(palette().midlight().color());
    painter.drawLine(area.left(), y, area.right(), y);
    painter.setPen(palette().text().color());
    painter.drawText(QRect(0, y - metrics.height() / 2, kLeft - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, Q(tick.label));
  }
  // The units of the curves in view, above the value axis.
  std::vector<bool> shown(store_.series.size());
  for (size_t s = 0; s < shown.size(); ++s) shown[s] = !frame.reduced[s].empty();
  if (const std::string units = AxisUnits(store_, shown); !units.empty()) {
    painter.drawText(QRect(0, (kTop - metrics.height()) / 2, kLeft - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(Q(units), Qt::ElideRight, kLeft - 6));
  }
  if (roundTrip_) {
    for (const AxisTick& tick : ValueTicks(0, frame.tripTop, area.height(), metrics.height() * 2)) {
      const int y = int(std::lround(area.bottom() - tick.at * area.height() / frame.tripTop));
      painter.drawText(
          QRect(area.right() + 4, y - metrics.height() / 2, kRoundTripAxis - 4, metrics.height()),
          Qt::AlignLeft | Qt::AlignVCenter, Q(tick.label));
    }
  }
  const int labelWidth = metrics.horizontalAdvance("00:00:00") + 16;
  for (const AxisTick& tick :
       TimeTicks(frame.t0, frame.t1, area.width(), labelWidth, UtcOffsetSeconds(frame.t1))) {
    const int x = int(std::lround(area.left() + (tick.at - frame.t0) / frame.msPerPixel));
    painter.setPen(palette().midlight().color());
    painter.drawLine(x, area.top(), x, area.bottom());
    painter.setPen(palette().text().color());
    painter.drawText(QRect(x - labelWidth / 2, area.bottom() + 3, labelWidth, kBottom - 3),
                     Qt::AlignHCenter | Qt::AlignTop, Q(tick.label));
  }
}

void PlotView::PaintSeries(QPainter& painter, const Frame& frame) const {
  const QRect& area = frame.area;
  for (size_t s = 0; s < store_.series.size(); ++s) {
    const bool trip = store_.series[s].roundTrip;
    const double bottom = trip ? 0 : low_, span = trip ? frame.tripTop : high_ - low_;
    auto y = [&](double v) { return area.bottom() - (v - bottom) * area.height() / span; };
    const QColor colour = Colour(store_, s);
    painter.setPen(QPen(colour, 1.5));
    const std::vector<PlotColumn>& columns = frame.reduced[s];
    // The lines between the columns go to the painter at once; each
    // column's span is a filled bar as wide as the pen: the same pixels as
    // lines, at a fraction of the strokes' cost.
    std::vector<QLineF> joins;
    for (size_t c = 0; c < columns.size(); ++c) {
      const PlotColumn& column = columns[c];
      const double x = area.left() + column.x + 0.5;
      if (column.joins) {
        const double before = area.left() + columns[c - 1].x + 0.5;
        joins.emplace_back(QPointF(before, y(columns[c - 1].last)), QPointF(x, y(column.first)));
      }
      if (column.high > column.low) {
        const double highest = y(column.high), lowest = y(column.low);
        painter.fillRect(QRectF(x - 0.75, highest - 0.75, 1.5, lowest - highest + 1.5), colour);
      }
      const bool alone = !column.joins && (c + 1 == columns.size() || !columns[c + 1].joins);
      if (alone) painter.drawEllipse(QPointF(x, y(column.first)), 1.5, 1.5);
    }
    painter.drawLines(joins.data(), int(joins.size()));
  }
}

// The failed reads: a red mark on the time axis, one per pixel column.
void PlotView::PaintMarks(QPainter& painter, const Frame& frame) const {
  const QRect& area = frame.area;
  auto failure =
      std::lower_bound(store_.failures.begin(), store_.failures.end(), int64_t(frame.t0));
  int lastX = -1;
  for (; failure != store_.failures.end() && double(*failure) <= frame.t1; ++failure) {
    const int x = area.left() + int((double(*failure) - frame.t0) / frame.msPerPixel);
    if (x == lastX) continue;
    lastX = x;
    painter.fillRect(QRect(x - 1, area.bottom() - 9, 3, 10), kFailureColour);
  }
}

// The current block's curves above the area.
void PlotView::PaintLegend(QPainter& painter, const Frame& frame) const {
  const QFontMetrics metrics(font());
  int x = frame.area.left() + 6;
  const int legendY = (kTop - metrics.height()) / 2;
  for (size_t s = store_.currentFirst; s < store_.series.size(); ++s) {
    const TrendSeries& series = store_.series[s];
    if (!Drawn(series)) continue;
    const std::string name = TrendLegendName(store_, series);
    painter.fillRect(QRect(x, legendY + metrics.height() / 2 - 4, 9, 9), Colour(store_, s));
    painter.setPen(palette().text().color());
    const int w = metrics.horizontalAdvance(Q(name));
    painter.drawText(QRect(x + 13, legendY, w + 2, metrics.height()), Qt::AlignLeft, Q(name));
    x += 13 + w + 14;
  }
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const QRect area = Area();
  painter.setPen(palette().mid().color());
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  if (store_.times.size == 0 && store_.failures.empty()) {
    painter.setPen(palette().text().color());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, Q(emptyText_));
    return;
  }
  const Frame frame = Reduce();
  PaintAxes(painter, frame);
  // The curves and the marks stay within the area.
  painter.save();
  painter.setClipRect(area);
  PaintSeries(painter, frame);
  PaintMarks(painter, frame);
  painter.restore();
  PaintLegend(painter, frame);
}

void PlotView::wheelEvent(QWheelEvent* e) {
  const int steps = e->angleDelta().y();
  if (steps == 0 || store_.times.size == 0) return;
  double t0, t1;
  View(t0, t1);
  const double factor = steps > 0 ? 0.8 : 1.25;
  const double span = std::max(kLeastSpanMs, (t1 - t0) * factor);
  const double at = TimeAt(int(e->position().x()));
  zoomSpan_ = span;
  // Following the newest reading, the right edge stays on it.
  if (!live_) viewEnd_ = at + (t1 - at) * span / (t1 - t0);
  update();
  e->accept();
}

void PlotView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  double t0, t1;
  View(t0, t1);
  dragging_ = true;
  dragged_ = false;
  dragFrom_ = e->pos();
  dragEnd_ = t1;
}

void PlotView::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) {
    const int dx = e->pos().x() - dragFrom_.x();
    if (!dragged_ && std::abs(dx) < 4) return;
    double t0, t1;
    View(t0, t1);
    if (!dragged_) {
      dragged_ = true;
      zoomSpan_ = t1 - t0;
      if (live_) {
        live_ = false;
        report_(kTkPlotPanned);
      }
    }
    viewEnd_ = dragEnd_ - dx * (t1 - t0) / Area().width();
    update();
    return;
  }
  QWidget::mouseMoveEvent(e);
}

bool PlotView::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  // Near a reading its time and value, elsewhere the plot's own tooltip.
  auto* help = static_cast<QHelpEvent*>(e);
  std::string text;
  if (Nearest(help->pos(), &text) < 0) return QWidget::event(e);
  QToolTip::showText(help->globalPos(), Q(text), this);
  return true;
}

void PlotView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(e);
  dragging_ = false;
  if (dragged_) return;
  picked_ = Nearest(e->pos(), nullptr);
  if (picked_ < 0 && store_.times.size > 0) {
    const int64_t i =
        std::min(FirstReadingFrom(store_, TimeAt(e->pos().x())), store_.times.size - 1);
    picked_ = store_.times[i];
  }
  report_(kTkLeftClick);
}

void PlotView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  span_ = 0;
  zoomSpan_ = 0;
  live_ = true;
  update();
  report_(kTkLeftDoubleClick);
}

// ---- The plot's calls by id ---------------------------------------------

void TkPlot(int id, int x, int y, int width, int height, const std::string& name) {
  if (!tk::container) return;
  const int window = tk::currentWindow;
  auto* plot = new PlotView(tk::container, [window, id](int type) {
    tk::Queue({TkEventKind::Control, window, id, type});
  });
  plot->setAccessibleName(Q(name));
  tk::AddControl(id, tk::Kind::Plot, plot, x, y, width, height);
}

PlotView* PlotOf(int id) {
  return tk::As<PlotView>(id, tk::Kind::Plot);
}

void TkPlotSetEmptyText(int id, const std::string& text) {
  if (PlotView* plot = PlotOf(id)) plot->SetEmptyText(text);
}

void TkPlotStartSeries(int id, const std::vector<std::string>& names, const std::string& note,
                       TrendKind kind, const std::vector<std::string>& source) {
  PlotView* plot = PlotOf(id);
  if (!plot) return;
  StartTrendSeries(plot->Store(), names, note, kind, source);
  plot->Changed();
}

void TkPlotSetUnits(int id, const std::vector<std::string>& units) {
  PlotView* plot = PlotOf(id);
  if (!plot) return;
  SetTrendUnits(plot->Store(), units);
  plot->Changed();
}

void TkPlotAddReading(int id, int64_t timeMs, const std::vector<TrendValue>& values,
                      double roundTripMs, bool breakBefore) {
  PlotView* plot = PlotOf(id);
  if (!plot) return;
  std::vector<TrendValue> all = values;
  all.push_back(TrendReal(roundTripMs));
  AddTrendReading(plot->Store(), timeMs, all, breakBefore);
  plot->Added();
}

void TkPlotAddFailure(int id, int64_t timeMs) {
  PlotView* plot = PlotOf(id);
  if (!plot) return;
  AddTrendFailure(plot->Store(), timeMs);
  plot->Added();
}

void TkPlotClear(int id) {
  PlotView* plot = PlotOf(id);
  if (!plot) return;
  // The current block's curves go on, empty.
  TrendStore& store = plot->Store();
  if (store.currentFirst >= store.series.size()) {
    ClearTrend(store);
  } else {
    std::vector<std::string> names;
    for (size_t i = store.currentFirst; i < store.series.size(); ++i) {
      if (!store.series[i].roundTrip) names.push_back(store.series[i].name);
    }
    const TrendSeries first = std::move(store.series[store.currentFirst]);
    ClearTrend(store);
    StartTrendSeries(store, names, first.note, first.kind, first.source);
  }
  plot->Changed();
}

void TkPlotSetSpan(int id, int64_t spanMs) {
  if (PlotView* plot = PlotOf(id)) plot->SetSpan(spanMs);
}

void TkPlotSetLive(int id, bool live) {
  if (PlotView* plot = PlotOf(id)) plot->SetLive(live);
}

void TkPlotShowRoundTrip(int id, bool shown) {
  if (PlotView* plot = PlotOf(id)) plot->ShowRoundTrip(shown);
}

int64_t TkPlotPickedTime(int id) {
  PlotView* plot = PlotOf(id);
  return plot ? plot->PickedTime() : -1;
}

std::string TkPlotPng(int id) {
  PlotView* plot = PlotOf(id);
  if (!plot) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  plot->grab().save(&buffer, "PNG");
  return bytes.toStdString();
}

TkPlotTable TkPlotVisible(int id) {
  TkPlotTable table;
  PlotView* plot = PlotOf(id);
  if (!plot) return table;
  const TrendStore& store = plot->Store();
  double t0, t1;
  plot->View(t0, t1);
  const int64_t from = FirstReadingFrom(store, t0),
                to = FirstReadingFrom(store, std::nextafter(t1, 1e300));
  std::vector<size_t> shown;
  for (size_t s = 0; s < store.series.size(); ++s) {
    const TrendSeries& series = store.series[s];
    if (!plot->Drawn(series) || series.firstRead >= to ||
        series.firstRead + series.values.size <= from) {
      continue;
    }
    shown.push_back(s);
    table.names.push_back(TrendLegendName(store, series));
    table.kinds.push_back(series.kind);
  }
  for (int64_t i = from; i < to; ++i) {
    table.times.push_back(store.times[i]);
    for (size_t s : shown) {
      const TrendSeries& series = store.series[s];
      const int64_t j = i - series.firstRead;
      const bool present = j >= 0 && j < series.values.size;
      table.present.push_back(present);
      table.values.push_back(present ? series.values[j] : TrendInteger(0));
    }
  }
  return table;
}
