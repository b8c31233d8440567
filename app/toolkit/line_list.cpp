// The activity log's widget: lines kept as UTF-8 in one array, painted row by
// row for the visible part only.
#include "app/toolkit/line_list.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// The length is passed along, so a zero byte inside a line does not end the text early.
QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
}  // namespace

LineList::LineList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Only the new line is measured, so the cost does not grow with the log. Selection and scroll
// position stay as they are.
void LineList::Append(const std::string& line) {
  lines_.push_back(line);
  widest_ = std::max(widest_, fontMetrics().horizontalAdvance(Q(line)));
  UpdateScrollBars();
  viewport()->update();
}

void LineList::Clear() {
  lines_.clear();
  // clear() alone keeps the array's capacity; this asks for the memory back.
  lines_.shrink_to_fit();
  widest_ = 0;
  selected_ = -1;
  UpdateScrollBars();
  viewport()->update();
}

std::string LineList::Line(int i) const {
  return i >= 0 && i < Count() ? lines_[size_t(i)] : std::string();
}

// An index out of range clears the selection, held as -1. A valid one scrolls just far enough to
// show the row.
void LineList::Select(int i) {
  selected_ = i >= 0 && i < Count() ? i : -1;
  if (selected_ >= 0) {
    QScrollBar* bar = verticalScrollBar();
    if (selected_ < bar->value()) bar->setValue(selected_);
    // With 10 rows visible from row 5, selecting row 15 makes row 6 the top one, so 15 becomes the
    // last.
    if (selected_ >= bar->value() + VisibleRows()) bar->setValue(selected_ - VisibleRows() + 1);
  }
  viewport()->update();
}

void LineList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int h = RowHeight(), first = verticalScrollBar()->value();
  const int dx = horizontalScrollBar()->value();
  const int width = viewport()->width();
  // The vertical bar counts rows, the horizontal one pixels. A row cut off at the bottom edge is
  // painted too, though VisibleRows() leaves it out.
  for (int row = first, y = 0; row < Count() && y < viewport()->height(); ++row, y += h) {
    QRect rect(0, y, width, h);
    if (row == selected_) {
      // The active colours are used even without focus, so the selected row looks the same in
      // either state.
      painter.fillRect(rect, palette().brush(QPalette::Active, QPalette::Highlight));
      painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(QPalette::Text));
    }
    painter.drawText(rect.adjusted(kPad - dx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     Q(lines_[size_t(row)]));
  }
}

void LineList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// The distances are not needed: paintEvent reads both bars afresh.
void LineList::scrollContentsBy(int, int) {
  viewport()->update();
}

void LineList::mousePressEvent(QMouseEvent* e) {
  int row = verticalScrollBar()->value() + int(e->position().y()) / RowHeight();
  // A click below the last line keeps the selection.
  if (row < Count()) Select(row);
}

void LineList::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    if (selected_ >= 0) QApplication::clipboard()->setText(Q(Line(selected_)));
    return;
  }
  // With nothing selected this is -1, so Down goes to row 0, and Up, giving -2, is clamped to 0 as
  // well.
  int row = selected_;
  switch (e->key()) {
    case Qt::Key_Up:
      row -= 1;
      break;
    case Qt::Key_Down:
      row += 1;
      break;
    case Qt::Key_PageUp:
      row -= VisibleRows();
      break;
    case Qt::Key_PageDown:
      row += VisibleRows();
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = Count() - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(e);
      return;
  }
  // An empty log must be skipped: clamp needs its upper bound, here -1, not to be below 0.
  if (Count() > 0) Select(std::clamp(row, 0, Count() - 1));
}

// Painting, clicks and paging share this height; a different one in any of them would hit the
// wrong row.
int LineList::RowHeight() const {
  return fontMetrics().height() + 2;
}

int LineList::VisibleRows() const {
  // At least 1, so that the page keys still move in a viewport lower than one row.
  return std::max(1, viewport()->height() / RowHeight());
}

void LineList::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  // The greatest value is the last top row: 100 lines with 10 visible give 0 to 90. If everything
  // fits, the range is empty and the bar hides.
  v->setRange(0, std::max(0, Count() - VisibleRows()));
  v->setPageStep(VisibleRows());
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, widest_ + 2 * kPad - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(fontMetrics().averageCharWidth() * 4);
}
