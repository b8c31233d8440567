// The activity log's widget: lines kept as UTF-8 in one array, painted row by
// row for the visible part only, and its face to assistive technology.
#include "toolkit/line_list.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "toolkit/qt_text.h"

namespace {

// One line as a list item: its text as name, selected when it is the
// selected line. It holds only the list and the index: lines never move.
class LineAccessible : public QAccessibleInterface {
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
    s.selected = index_ == list_->Selected();
    s.focused = s.selected && list_->hasFocus();
    s.offscreen = list_->LineRect(index_).isEmpty();
    return s;
  }

 private:
  QPointer<LineList> list_;
  int index_;
};

// The list: its lines are its children, nothing else.
class LineListAccessible : public QAccessibleWidget {
 public:
  explicit LineListAccessible(LineList* list) : QAccessibleWidget(list, QAccessible::List) {}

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
    return List()->hasFocus() ? List()->AccessibleLine(List()->Selected()) : nullptr;
  }

 private:
  LineList* List() const { return static_cast<LineList*>(widget()); }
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
  lines_.push_back(line);
  widest_ = std::max(widest_, fontMetrics().horizontalAdvance(Q(line)));
  UpdateScrollBars();
  viewport()->update();
  // Readers are told only when one is there; without one this costs a flag
  // test. The row insertion is what Qt's item views report; AT-SPI passes
  // on only the creation of the child, as a child added.
  if (QAccessible::isActive()) {
    const int row = Count() - 1;
    QAccessibleTableModelChangeEvent added(this, QAccessibleTableModelChangeEvent::RowsInserted);
    added.setFirstRow(row);
    added.setLastRow(row);
    QAccessible::updateAccessibility(&added);
    QAccessibleEvent created(this, QAccessible::ObjectCreated);
    created.setChild(row);
    QAccessible::updateAccessibility(&created);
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
  lines_.clear();
  lines_.shrink_to_fit();
  widest_ = 0;
  selected_ = -1;
  DropAccessibleLines();
  UpdateScrollBars();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
}

std::string LineList::Line(int i) const {
  return i >= 0 && i < Count() ? lines_[size_t(i)] : std::string();
}

void LineList::Select(int i) {
  selected_ = i >= 0 && i < Count() ? i : -1;
  if (selected_ >= 0) {
    QScrollBar* bar = verticalScrollBar();
    if (selected_ < bar->value()) bar->setValue(selected_);
    if (selected_ >= bar->value() + VisibleRows()) bar->setValue(selected_ - VisibleRows() + 1);
  }
  viewport()->update();
  if (selected_ >= 0 && QAccessible::isActive()) {
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(selected_);
    QAccessible::updateAccessibility(&selection);
    if (hasFocus()) TellFocusedLine();
  }
}

// A reader follows the focus: within the list it is on the selected line,
// which is read out as the keys move it.
void LineList::TellFocusedLine() {
  if (selected_ < 0 || !QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(selected_);
  QAccessible::updateAccessibility(&focus);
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

void LineList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int h = RowHeight(), first = verticalScrollBar()->value();
  const int dx = horizontalScrollBar()->value();
  const int width = viewport()->width();
  for (int row = first, y = 0; row < Count() && y < viewport()->height(); ++row, y += h) {
    QRect rect(0, y, width, h);
    if (row == selected_) {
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

void LineList::scrollContentsBy(int, int) {
  viewport()->update();
}

void LineList::mousePressEvent(QMouseEvent* e) {
  const int row = LineAt(e->position().toPoint());
  if (row >= 0) Select(row);
}
void LineList::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    if (selected_ >= 0) QApplication::clipboard()->setText(Q(Line(selected_)));
    return;
  }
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
  if (Count() > 0) Select(std::clamp(row, 0, Count() - 1));
}

void LineList::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  TellFocusedLine();
}

int LineList::RowHeight() const {
  return fontMetrics().height() + 2;
}

int LineList::VisibleRows() const {
  return std::max(1, viewport()->height() / RowHeight());
}

void LineList::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, Count() - VisibleRows()));
  v->setPageStep(VisibleRows());
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, widest_ + 2 * kPad - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(fontMetrics().averageCharWidth() * 4);
}
