// The activity log's widget: lines kept as UTF-8 end to end in blocks,
// painted row by row for the visible part only.
#include "toolkit/line_list.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

namespace {

// Lines go into blocks of this size; a longer line gets a block of its own.
// Large enough that the blocks' own overhead vanishes, and the allocator
// maps them straight from the system, so a block takes memory only as it
// fills.
constexpr size_t kBlockBytes = size_t{1} << 20;
// The mark of a group's entry in LineList::starts_.
constexpr uint64_t kGroup = uint64_t(1) << 63;

}  // namespace

LineList::LineList(QWidget* parent) : SelectableRows(parent) {
  setBackgroundRole(QPalette::Base);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void LineList::Append(const std::string& line) {
  Store(line, false, 1);
}

void LineList::AppendGroup(std::string_view payload, int lines) {
  if (lines > 0) Store(payload, true, lines);
}

void LineList::Store(std::string_view line, bool group, int lines) {
  tk::PaceChange(this);
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < line.size()) {
    if (!blocks_.empty()) {
      // The full block is packed; its text is unpacked again only to be read.
      Block& full = blocks_.back();
      full.packed =
          qCompress(reinterpret_cast<const uchar*>(full.bytes.get()), qsizetype(full.size));
      full.bytes.reset();
    }
    const size_t capacity = std::max(kBlockBytes, line.size());
    blocks_.push_back({std::unique_ptr<char[]>(new char[capacity]), 0, capacity, {}});
  }
  Block& block = blocks_.back();
  std::copy(line.begin(), line.end(), block.bytes.get() + block.size);
  starts_.Append((group ? kGroup : 0) | uint64_t(blocks_.size() - 1) << 32 | block.size);
  firstLines_.Append(count_);
  block.size += line.size();
  count_ += lines;
  UpdateScrollBars();
  viewport()->update();
  TellAppended(count_ - lines, count_ - 1);
}

void LineList::Clear() {
  TellRowsGoing();
  blocks_.clear();
  blocks_.shrink_to_fit();
  unpackedBlock_ = SIZE_MAX;
  unpacked_ = QByteArray();
  starts_ = {};
  firstLines_ = {};
  count_ = 0;
  shaped_.clear();
  widest_ = 0;
  DropRows();
  UpdateScrollBars();
  viewport()->update();
}

const char* LineList::BlockText(size_t b) const {
  const Block& block = blocks_[b];
  if (block.bytes) return block.bytes.get();
  if (unpackedBlock_ != b) {
    unpacked_ = qUncompress(block.packed);
    unpackedBlock_ = b;
  }
  return unpacked_.constData();
}

// The last entry whose first line is at or before i.
size_t LineList::EntryOf(int i) const {
  int64_t low = 0, high = firstLines_.size;
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (firstLines_[middle] <= i) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return size_t(low);
}

// An entry ends where the next one starts in the same block, or at the end
// of what its block holds.
std::string_view LineList::Bytes(size_t e) const {
  auto block = [&](size_t entry) { return size_t((starts_[int64_t(entry)] & ~kGroup) >> 32); };
  const size_t b = block(e);
  const size_t from = size_t(starts_[int64_t(e)] & 0xFFFFFFFFu);
  size_t to = blocks_[b].size;
  if (int64_t(e) + 1 < starts_.size && block(e + 1) == b) {
    to = size_t(starts_[int64_t(e) + 1] & 0xFFFFFFFFu);
  }
  return std::string_view(BlockText(b) + from, to - from);
}

std::string_view LineList::Text(int i) const {
  const size_t e = EntryOf(i);
  const std::string_view bytes = Bytes(e);
  if (!(starts_[int64_t(e)] & kGroup)) return bytes;
  made_ = maker_ ? maker_(bytes, i - firstLines_[int64_t(e)]) : std::string();
  return made_;
}

std::string LineList::Line(int i) const {
  return i >= 0 && i < Count() ? std::string(Text(i)) : std::string();
}

std::string LineList::SelectedText() const {
  std::string text;
  bool first = true;
  for (const auto& [from, to] : Runs()) {
    for (int i = from; i <= to; ++i) {
      if (!first) text += '\n';
      text += Line(i);
      first = false;
    }
  }
  return text;
}

// ---- Geometry and paint ---------------------------------------------------

QStaticText LineList::Shaped(int i, int oldFirst, std::vector<QStaticText>& old) const {
  if (i >= oldFirst && i - oldFirst < int(old.size())) return std::move(old[size_t(i - oldFirst)]);
  const std::string_view text = Text(i);
  QStaticText shaped(QString::fromUtf8(text.data(), qsizetype(text.size())));
  shaped.setTextFormat(Qt::PlainText);
  shaped.setPerformanceHint(QStaticText::AggressiveCaching);
  shaped.prepare(QTransform(), font());
  return shaped;
}

// Only the visible rows are drawn; the run that holds the first of them is
// found once, and the runs are walked along with the rows. A row drawn
// before keeps its layout: lines never change, so only the rows that came
// into view are shaped.
void LineList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int h = RowHeight(), first = verticalScrollBar()->value();
  const int dx = horizontalScrollBar()->value();
  const int width = viewport()->width();
  const double textTop = (h - fontMetrics().height()) / 2.0;
  const std::map<int, int>& runs = Runs();
  auto run = runs.upper_bound(first);
  if (run != runs.begin()) --run;
  std::vector<QStaticText> old;
  old.swap(shaped_);
  const int oldFirst = shapedFirst_;
  shapedFirst_ = first;
  int widest = 0;
  for (int row = first, y = 0; row < Count() && y < viewport()->height(); ++row, y += h) {
    while (run != runs.end() && run->second < row) ++run;
    const bool selected = run != runs.end() && run->first <= row;
    QRect rect(0, y, width, h);
    if (selected) {
      painter.fillRect(rect, palette().brush(QPalette::Active, QPalette::Highlight));
      painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(QPalette::Text));
    }
    shaped_.push_back(Shaped(row, oldFirst, old));
    painter.drawStaticText(QPointF(kPad - dx, y + textTop), shaped_.back());
    widest = std::max(widest, int(std::ceil(shaped_.back().size().width())));
  }
  // The scroll range grows to the widest line drawn so far: a line is shaped
  // once for the screen, never at append, which spares a text layout per line.
  if (widest > widest_) {
    widest_ = widest;
    UpdateScrollBars();
  }
}

void LineList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

void LineList::scrollContentsBy(int, int) {
  viewport()->update();
}

// Laid out in another font, the lines are shaped again.
void LineList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) shaped_.clear();
  QAbstractScrollArea::changeEvent(e);
}

bool LineList::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(e);
  auto* help = static_cast<QHelpEvent*>(e);
  const int row = RowAt(help->pos());
  if (row >= 0) {
    const std::string line = Line(row);
    const int left = kPad - horizontalScrollBar()->value();
    const int right = left + fontMetrics().horizontalAdvance(Q(line));
    if (left < 0 || right > viewport()->width()) {
      QToolTip::showText(help->globalPos(), Q(line), viewport());
      return true;
    }
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// The scroll area shows or hides a bar by a queued call on every change of
// its range: one posted event per line appended, which piles up while a
// command holds the loop. It is let through only when the bar is to appear
// or go; a range that merely grows needs no call, and the paint reads the
// bar's value itself.
static void SetRange(QScrollBar* bar, int maximum) {
  const bool showsOrHides = (bar->maximum() > 0) != (maximum > 0);
  const QSignalBlocker quiet(showsOrHides ? nullptr : bar);
  bar->setRange(0, maximum);
}

void LineList::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  SetRange(v, std::max(0, Count() - VisibleRows()));
  v->setPageStep(VisibleRows());
  QScrollBar* h = horizontalScrollBar();
  SetRange(h, std::max(0, widest_ + 2 * kPad - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

// ---- The list's calls by id -----------------------------------------------

void TkSetLineMaker(int id, TkLineMaker maker) {
  if (auto* list = tk::As<LineList>(id, tk::Kind::Lines)) list->SetMaker(maker);
}

void TkAddLineGroup(int id, std::string_view payload, int lines) {
  if (auto* list = tk::As<LineList>(id, tk::Kind::Lines)) list->AppendGroup(payload, lines);
}
