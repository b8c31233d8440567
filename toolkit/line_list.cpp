// The activity log's widget: lines kept as UTF-8 end to end in blocks,
// painted row by row for the visible part only, and its face to assistive
// technology.
#include "toolkit/line_list.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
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

// One line as a list item: its text as name, selected when it is among the
// selected lines, and a cell of the table's one column. It holds only the
// list and the index: lines never move.
class LineAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  LineAccessible(LineList* list, int index) : list_(list), index_(index) {}
  int Index() const { return index_; }

  bool isValid() const override { return list_ && index_ < list_->Count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? Q(list_->Line(index_)) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    QRect r = list_->LineRect(index_);
    return r.isEmpty() ? r : r.translated(list_->viewport()->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = list_->IsSelected(index_);
    s.focused = index_ == list_->Current() && list_->hasFocus();
    s.offscreen = list_->LineRect(index_).isEmpty();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                : nullptr;
  }

  bool isSelected() const override { return isValid() && list_->IsSelected(index_); }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return index_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<LineList> list_;
  int index_;
};

// The list: its lines are its children, nothing else. Qt 6.4 has no
// accessible selection interface of its own; a list's selection reaches
// assistive technology as the rows selected in a table of one column, as
// with Qt's own list views.
class LineListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit LineListAccessible(LineList* list) : QAccessibleWidget(list, QAccessible::List) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiSelectable = true;
    s.extSelectable = true;
    return s;
  }
  int childCount() const override { return List()->Count(); }
  QAccessibleInterface* child(int index) const override { return List()->AccessibleLine(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const LineAccessible*>(child)->Index();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return List()->AccessibleLine(List()->LineAt(List()->viewport()->mapFromGlobal(QPoint(x, y))));
  }
  QAccessibleInterface* focusChild() const override {
    return List()->hasFocus() ? List()->AccessibleLine(List()->Current()) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    return column == 0 ? List()->AccessibleLine(row) : nullptr;
  }
  int selectedCellCount() const override { return List()->SelectedCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int line : List()->SelectedLines()) cells.append(List()->AccessibleLine(line));
    return cells;
  }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return List()->SelectedCount(); }
  int columnCount() const override { return 1; }
  int rowCount() const override { return List()->Count(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    const std::vector<int> lines = List()->SelectedLines();
    return QList<int>(lines.begin(), lines.end());
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return List()->IsSelected(row); }
  bool selectRow(int row) override { return Change(row, true); }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override { return Change(row, false); }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  LineList* List() const { return static_cast<LineList*>(widget()); }
  bool Change(int row, bool selected) {
    if (row < 0 || row >= List()->Count()) return false;
    List()->SetSelected(row, row, selected);
    return true;
  }
};

QAccessibleInterface* LineListInterface(const QString&, QObject* object) {
  auto* list = dynamic_cast<LineList*>(object);
  return list ? new LineListAccessible(list) : nullptr;
}

}  // namespace

LineList::LineList(QWidget* parent) : QAbstractScrollArea(parent) {
  // Installed again for each list: Qt forgets its factories with the
  // application object, and a second install of one is ignored.
  QAccessible::installFactory(LineListInterface);
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

LineList::~LineList() {
  DropAccessibleLines();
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
  // Readers are told only when one is there; without one this costs a flag
  // test. The row insertion is what Qt's item views report; AT-SPI passes
  // on only the creation of the child, as a child added.
  if (QAccessible::isActive()) {
    const int first = count_ - lines;
    QAccessibleTableModelChangeEvent added(this, QAccessibleTableModelChangeEvent::RowsInserted);
    added.setFirstRow(first);
    added.setLastRow(count_ - 1);
    QAccessible::updateAccessibility(&added);
    for (int row = first; row < count_; ++row) {
      QAccessibleEvent created(this, QAccessible::ObjectCreated);
      created.setChild(row);
      QAccessible::updateAccessibility(&created);
    }
  }
}

void LineList::Clear() {
  // A reader knows only the lines it has asked for: it is told that those
  // go, last first, so that the indexes of the others still hold.
  if (QAccessible::isActive()) {
    for (auto line = accessibleLines_.rbegin(); line != accessibleLines_.rend(); ++line) {
      QAccessibleEvent gone(QAccessible::accessibleInterface(line->second),
                            QAccessible::ObjectDestroyed);
      QAccessible::updateAccessibility(&gone);
    }
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  unpackedBlock_ = SIZE_MAX;
  unpacked_ = QByteArray();
  starts_ = {};
  firstLines_ = {};
  count_ = 0;
  shaped_.clear();
  widest_ = 0;
  current_ = anchor_ = -1;
  selection_.clear();
  selectedCount_ = 0;
  DropAccessibleLines();
  UpdateScrollBars();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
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

// ---- Selection ------------------------------------------------------------

bool LineList::IsSelected(int i) const {
  auto run = selection_.upper_bound(i);
  if (run == selection_.begin()) return false;
  --run;
  return i <= run->second;
}

// Runs that overlap or touch the new one are merged into it.
void LineList::AddRange(int first, int last) {
  auto run = selection_.upper_bound(first);
  if (run != selection_.begin() && std::prev(run)->second >= first - 1) --run;
  while (run != selection_.end() && run->first <= last + 1) {
    first = std::min(first, run->first);
    last = std::max(last, run->second);
    selectedCount_ -= run->second - run->first + 1;
    run = selection_.erase(run);
  }
  selection_[first] = last;
  selectedCount_ += last - first + 1;
}

// Runs that overlap the range keep only their parts outside it.
void LineList::RemoveRange(int first, int last) {
  auto run = selection_.upper_bound(first);
  if (run != selection_.begin()) --run;
  while (run != selection_.end() && run->first <= last) {
    const int from = run->first, to = run->second;
    if (to < first) {
      ++run;
      continue;
    }
    selectedCount_ -= to - from + 1;
    run = selection_.erase(run);
    if (from < first) {
      selection_[from] = first - 1;
      selectedCount_ += first - from;
    }
    if (to > last) {
      selection_[last + 1] = to;
      selectedCount_ += to - last;
      break;
    }
  }
}

void LineList::Select(int i) {
  selection_.clear();
  selectedCount_ = 0;
  current_ = anchor_ = i >= 0 && i < Count() ? i : -1;
  if (current_ >= 0) {
    AddRange(current_, current_);
    ScrollTo(current_);
  }
  viewport()->update();
  if (current_ >= 0) {
    TellSelection(QAccessible::Selection, current_);
    if (hasFocus()) TellFocusedLine();
  }
}

void LineList::SetSelected(int first, int last, bool selected) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (first > last) return;
  if (selected) {
    AddRange(first, last);
  } else {
    RemoveRange(first, last);
  }
  viewport()->update();
  if (first == last) {
    TellSelection(selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove, first);
  } else {
    TellSelection(QAccessible::SelectionWithin, -1);
  }
}

void LineList::SelectAll() {
  if (Count() == 0) return;
  selection_.clear();
  selectedCount_ = 0;
  AddRange(0, Count() - 1);
  viewport()->update();
  TellSelection(QAccessible::SelectionWithin, -1);
}

void LineList::ExtendTo(int i) {
  if (anchor_ < 0) anchor_ = i;
  selection_.clear();
  selectedCount_ = 0;
  AddRange(std::min(anchor_, i), std::max(anchor_, i));
  current_ = i;
  ScrollTo(i);
  viewport()->update();
  TellSelection(QAccessible::SelectionWithin, -1);
  if (hasFocus()) TellFocusedLine();
}

std::vector<int> LineList::SelectedLines() const {
  std::vector<int> lines;
  lines.reserve(size_t(selectedCount_));
  for (const auto& [first, last] : selection_) {
    for (int i = first; i <= last; ++i) lines.push_back(i);
  }
  return lines;
}

std::string LineList::SelectedText() const {
  std::string text;
  bool first = true;
  for (const auto& [from, to] : selection_) {
    for (int i = from; i <= to; ++i) {
      if (!first) text += '\n';
      text += Line(i);
      first = false;
    }
  }
  return text;
}

void LineList::CopySelection() const {
  if (selectedCount_ == 0) return;
  tk::ToClipboard(Q(SelectedText()));
}

// A single line's change is told as that line's; a change of many as one
// change within the list, which a reader then asks about.
void LineList::TellSelection(QAccessible::Event kind, int line) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, kind);
  if (line >= 0) event.setChild(line);
  QAccessible::updateAccessibility(&event);
}

// A reader follows the focus: within the list it is on the current line,
// which is read out as the keys move it.
void LineList::TellFocusedLine() {
  if (current_ < 0 || !QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(current_);
  QAccessible::updateAccessibility(&focus);
}

// ---- Geometry and paint ---------------------------------------------------

void LineList::ScrollTo(int i) {
  QScrollBar* bar = verticalScrollBar();
  if (i < bar->value()) bar->setValue(i);
  if (i >= bar->value() + VisibleRows()) bar->setValue(i - VisibleRows() + 1);
}

QRect LineList::LineRect(int i) const {
  const int y = (i - verticalScrollBar()->value()) * RowHeight();
  if (i < 0 || i >= Count() || y < 0 || y >= viewport()->height()) return {};
  return QRect(0, y, viewport()->width(), RowHeight());
}

int LineList::LineAt(QPoint point) const {
  if (point.y() < 0 || point.y() >= viewport()->height()) return -1;
  const int row = verticalScrollBar()->value() + point.y() / RowHeight();
  return row < Count() ? row : -1;
}

QAccessibleInterface* LineList::AccessibleLine(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  auto found = accessibleLines_.find(i);
  if (found != accessibleLines_.end()) return QAccessible::accessibleInterface(found->second);
  auto* line = new LineAccessible(const_cast<LineList*>(this), i);
  accessibleLines_[i] = QAccessible::registerAccessibleInterface(line);
  return line;
}

void LineList::DropAccessibleLines() {
  for (const auto& [index, id] : accessibleLines_) QAccessible::deleteAccessibleInterface(id);
  accessibleLines_.clear();
}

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
  auto run = selection_.upper_bound(first);
  if (run != selection_.begin()) --run;
  std::vector<QStaticText> old;
  old.swap(shaped_);
  const int oldFirst = shapedFirst_;
  shapedFirst_ = first;
  int widest = 0;
  for (int row = first, y = 0; row < Count() && y < viewport()->height(); ++row, y += h) {
    while (run != selection_.end() && run->second < row) ++run;
    const bool selected = run != selection_.end() && run->first <= row;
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

// ---- Mouse and keys: the selection of a list view -------------------------

// A click selects the line alone, Shift+click the lines from the anchor to
// it, Ctrl+click adds or takes out one line (Ctrl+Shift+click adds a range).
// A right click selects the line alone only when it is not selected yet, so
// that the context menu acts on what was selected.
void LineList::mousePressEvent(QMouseEvent* e) {
  const int row = LineAt(e->position().toPoint());
  if (row < 0) return;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->button() == Qt::RightButton) {
    if (!IsSelected(row)) Select(row);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (mods & Qt::ShiftModifier) {
    if (mods & Qt::ControlModifier) {
      if (anchor_ < 0) anchor_ = row;
      SetSelected(std::min(anchor_, row), std::max(anchor_, row), true);
      current_ = row;
    } else {
      ExtendTo(row);
    }
  } else if (mods & Qt::ControlModifier) {
    SetSelected(row, row, !IsSelected(row));
    current_ = anchor_ = row;
    if (hasFocus()) TellFocusedLine();
  } else {
    Select(row);
  }
}

// Dragging with the left button held selects from the anchor to the line
// under the pointer.
void LineList::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton) || (e->modifiers() & Qt::ControlModifier)) return;
  QPoint point = e->position().toPoint();
  point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
  const int row = LineAt(point);
  if (row >= 0 && row != current_) ExtendTo(row);
}

void LineList::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  if (e->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_Space && (mods & Qt::ControlModifier) && current_ >= 0) {
    SetSelected(current_, current_, !IsSelected(current_));
    return;
  }
  const int row = tk::RowForKey(e->key(), current_, VisibleRows(), Count());
  if (row == tk::kNoNavigationKey) QAbstractScrollArea::keyPressEvent(e);
  if (row < 0) return;
  if (mods & Qt::ShiftModifier) {
    ExtendTo(row);
  } else if (mods & Qt::ControlModifier) {
    // Ctrl moves the current line and leaves the selection, for Ctrl+Space.
    current_ = anchor_ = row;
    ScrollTo(row);
    viewport()->update();
    if (hasFocus()) TellFocusedLine();
  } else {
    Select(row);
  }
}

void LineList::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  TellFocusedLine();
}

// Laid out in another font, the lines are shaped again.
void LineList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) shaped_.clear();
  QAbstractScrollArea::changeEvent(e);
}

bool LineList::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(e);
  auto* help = static_cast<QHelpEvent*>(e);
  const int row = LineAt(help->pos());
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

int LineList::RowHeight() const {
  return fontMetrics().height() + 2;
}

int LineList::VisibleRows() const {
  return std::max(1, viewport()->height() / RowHeight());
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
