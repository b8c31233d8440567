// The rows of the long lists: their selection, the mouse and the keys that
// make it, and their face to assistive technology.
#include "toolkit/selectable_rows.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

namespace {

// The row a list's navigation key moves the current one to (Up, Down, Page
// Up and Down by pageRows, Home, End), within 0..count-1; -1 in an empty
// list, kNoNavigationKey for another key.
constexpr int kNoNavigationKey = -2;
int RowForKey(int key, int current, int pageRows, int count) {
  int row = current;
  switch (key) {
    case Qt::Key_Up:
      row -= 1;
      break;
    case Qt::Key_Down:
      row += 1;
      break;
    case Qt::Key_PageUp:
      row -= pageRows;
      break;
    case Qt::Key_PageDown:
      row += pageRows;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = count - 1;
      break;
    default:
      return kNoNavigationKey;
  }
  return count == 0 ? -1 : std::clamp(row, 0, count - 1);
}

// One row as a list item: its name as the list gives it, selected when it
// is among the selected rows, and a cell of the table's one column. It
// holds only the list and the index: rows never move.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  RowAccessible(SelectableRows* list, int index) : list_(list), index_(index) {}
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
    return t == QAccessible::Name && isValid() ? Q(list_->RowName(index_)) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    QRect r = list_->RowRect(index_);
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
    s.offscreen = list_->RowRect(index_).isEmpty();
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
  QPointer<SelectableRows> list_;
  int index_;
};

// The list: its rows are its children, nothing else. Qt 6.4 has no
// accessible selection interface of its own; a list's selection reaches
// assistive technology as the rows selected in a table of one column, as
// with Qt's own list views.
class RowsAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit RowsAccessible(SelectableRows* list) : QAccessibleWidget(list, QAccessible::List) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiSelectable = true;
    s.extSelectable = true;
    return s;
  }
  int childCount() const override { return List()->Count(); }
  QAccessibleInterface* child(int index) const override { return List()->AccessibleRow(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    return static_cast<const RowAccessible*>(child)->Index();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return List()->AccessibleRow(List()->RowAt(List()->viewport()->mapFromGlobal(QPoint(x, y))));
  }
  QAccessibleInterface* focusChild() const override {
    return List()->hasFocus() ? List()->AccessibleRow(List()->Current()) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    return column == 0 ? List()->AccessibleRow(row) : nullptr;
  }
  int selectedCellCount() const override { return List()->SelectedCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (int row : List()->SelectedRows()) cells.append(List()->AccessibleRow(row));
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
    const std::vector<int> rows = List()->SelectedRows();
    return QList<int>(rows.begin(), rows.end());
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return List()->IsSelected(row); }
  bool selectRow(int row) override { return Change(row, true); }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override { return Change(row, false); }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  SelectableRows* List() const { return static_cast<SelectableRows*>(widget()); }
  bool Change(int row, bool selected) {
    if (row < 0 || row >= List()->Count()) return false;
    List()->SetSelected(row, row, selected);
    return true;
  }
};

QAccessibleInterface* RowsInterface(const QString&, QObject* object) {
  auto* list = dynamic_cast<SelectableRows*>(object);
  return list ? new RowsAccessible(list) : nullptr;
}

}  // namespace

SelectableRows::SelectableRows(QWidget* parent) : QAbstractScrollArea(parent) {
  // Installed again for each list: Qt forgets its factories with the
  // application object, and a second install of one is ignored.
  QAccessible::installFactory(RowsInterface);
  setFrameShape(QFrame::StyledPanel);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

SelectableRows::~SelectableRows() {
  DropAccessibleRows();
}

void SelectableRows::ReportTo(int window, int id) {
  window_ = window;
  id_ = id;
}

void SelectableRows::Told() {
  if (id_ != 0) tk::Queue({TkEventKind::Control, window_, id_, 0});
}

// Readers are told only when one is there; without one this costs a flag
// test. The row insertion is what Qt's item views report; AT-SPI passes on
// only the creation of the child, as a child added.
void SelectableRows::TellAppended(int first, int last) {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent added(this, QAccessibleTableModelChangeEvent::RowsInserted);
  added.setFirstRow(first);
  added.setLastRow(last);
  QAccessible::updateAccessibility(&added);
  for (int row = first; row <= last; ++row) {
    QAccessibleEvent created(this, QAccessible::ObjectCreated);
    created.setChild(row);
    QAccessible::updateAccessibility(&created);
  }
}

// A reader knows only the rows it has asked for: it is told that those go,
// last first, so that the indexes of the others still hold.
void SelectableRows::TellRowsGoing() {
  if (!QAccessible::isActive()) return;
  for (auto row = accessibleRows_.rbegin(); row != accessibleRows_.rend(); ++row) {
    QAccessibleEvent gone(QAccessible::accessibleInterface(row->second),
                          QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
  }
}

void SelectableRows::DropRows() {
  current_ = anchor_ = -1;
  selection_.clear();
  selectedCount_ = 0;
  DropAccessibleRows();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
}

// ---- Selection ------------------------------------------------------------

bool SelectableRows::IsSelected(int i) const {
  auto run = selection_.upper_bound(i);
  if (run == selection_.begin()) return false;
  --run;
  return i <= run->second;
}

// Runs that overlap or touch the new one are merged into it.
void SelectableRows::AddRange(int first, int last) {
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
void SelectableRows::RemoveRange(int first, int last) {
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

void SelectableRows::Select(int i) {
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
    if (hasFocus()) TellFocusedRow();
  }
}

void SelectableRows::SetSelected(int first, int last, bool selected) {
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

void SelectableRows::SelectAll() {
  if (Count() == 0) return;
  selection_.clear();
  selectedCount_ = 0;
  AddRange(0, Count() - 1);
  viewport()->update();
  TellSelection(QAccessible::SelectionWithin, -1);
}

void SelectableRows::ExtendTo(int i) {
  if (anchor_ < 0) anchor_ = i;
  selection_.clear();
  selectedCount_ = 0;
  AddRange(std::min(anchor_, i), std::max(anchor_, i));
  current_ = i;
  ScrollTo(i);
  viewport()->update();
  TellSelection(QAccessible::SelectionWithin, -1);
  if (hasFocus()) TellFocusedRow();
}

std::vector<int> SelectableRows::SelectedRows() const {
  std::vector<int> rows;
  rows.reserve(size_t(selectedCount_));
  for (const auto& [first, last] : selection_) {
    for (int i = first; i <= last; ++i) rows.push_back(i);
  }
  return rows;
}

// A single row's change is told as that row's; a change of many as one
// change within the list, which a reader then asks about.
void SelectableRows::TellSelection(QAccessible::Event kind, int row) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, kind);
  if (row >= 0) event.setChild(row);
  QAccessible::updateAccessibility(&event);
}

// A reader follows the focus: within the list it is on the current row,
// which is read out as the keys move it.
void SelectableRows::TellFocusedRow() {
  if (current_ < 0 || !QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(current_);
  QAccessible::updateAccessibility(&focus);
}

// ---- Geometry ---------------------------------------------------------------

int SelectableRows::RowHeight() const {
  return fontMetrics().height() + 2;
}

int SelectableRows::VisibleRows() const {
  return std::max(1, viewport()->height() / RowHeight());
}

void SelectableRows::ScrollTo(int i) {
  QScrollBar* bar = verticalScrollBar();
  if (i < bar->value()) bar->setValue(i);
  if (i >= bar->value() + VisibleRows()) bar->setValue(i - VisibleRows() + 1);
}

QRect SelectableRows::RowRect(int i) const {
  const int y = (i - verticalScrollBar()->value()) * RowHeight();
  if (i < 0 || i >= Count() || y < 0 || y >= viewport()->height()) return {};
  return QRect(0, y, viewport()->width(), RowHeight());
}

int SelectableRows::RowAt(QPoint point) const {
  if (point.y() < 0 || point.y() >= viewport()->height()) return -1;
  const int row = verticalScrollBar()->value() + point.y() / RowHeight();
  return row < Count() ? row : -1;
}

QAccessibleInterface* SelectableRows::AccessibleRow(int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  auto found = accessibleRows_.find(i);
  if (found != accessibleRows_.end()) return QAccessible::accessibleInterface(found->second);
  auto* row = new RowAccessible(const_cast<SelectableRows*>(this), i);
  accessibleRows_[i] = QAccessible::registerAccessibleInterface(row);
  return row;
}

void SelectableRows::DropAccessibleRows() {
  for (const auto& [index, id] : accessibleRows_) QAccessible::deleteAccessibleInterface(id);
  accessibleRows_.clear();
}

// ---- Mouse and keys: the selection of a list view -------------------------

// A click selects the row alone, Shift+click the rows from the anchor to
// it, Ctrl+click adds or takes out one row (Ctrl+Shift+click adds a range).
// A right click selects the row alone only when it is not selected yet, so
// that the context menu acts on what was selected.
void SelectableRows::mousePressEvent(QMouseEvent* e) {
  const int row = RowAt(e->position().toPoint());
  if (row < 0) return;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->button() == Qt::RightButton) {
    if (!IsSelected(row)) {
      Select(row);
      Told();
    }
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
    if (hasFocus()) TellFocusedRow();
  } else {
    Select(row);
  }
  Told();
}

// Dragging with the left button held selects from the anchor to the row
// under the pointer.
void SelectableRows::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton) || (e->modifiers() & Qt::ControlModifier)) return;
  QPoint point = e->position().toPoint();
  point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
  const int row = RowAt(point);
  if (row >= 0 && row != current_) {
    ExtendTo(row);
    Told();
  }
}

void SelectableRows::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    if (selectedCount_ > 0) tk::ToClipboard(Q(SelectedText()));
    return;
  }
  if (e->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_Space && (mods & Qt::ControlModifier) && current_ >= 0) {
    SetSelected(current_, current_, !IsSelected(current_));
    Told();
    return;
  }
  const int row = RowForKey(e->key(), current_, VisibleRows(), Count());
  if (row == kNoNavigationKey) QAbstractScrollArea::keyPressEvent(e);
  if (row < 0) return;
  if (mods & Qt::ShiftModifier) {
    ExtendTo(row);
  } else if (mods & Qt::ControlModifier) {
    // Ctrl moves the current row and leaves the selection, for Ctrl+Space.
    current_ = anchor_ = row;
    ScrollTo(row);
    viewport()->update();
    if (hasFocus()) TellFocusedRow();
  } else {
    Select(row);
  }
  Told();
}

void SelectableRows::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  TellFocusedRow();
}
