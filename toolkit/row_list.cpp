// The list of very many rows: records in compressed blocks, cells made on
// demand, painted for the visible part only.
#include "toolkit/row_list.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolTip>
#include <algorithm>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit_records.h"

RowList::RowList(QWidget* parent, int window, int id, const std::vector<std::string>& titles,
                 const std::vector<int>& widths)
    : SelectableRows(parent) {
  ReportTo(window, id);
  titles_ = new QStandardItemModel(0, int(titles.size()), this);
  for (size_t c = 0; c < titles.size(); ++c) {
    titles_->setHorizontalHeaderItem(int(c), new QStandardItem(Q(titles[c])));
  }
  header_ = new QHeaderView(Qt::Horizontal, this);
  header_->setModel(titles_);
  header_->setSectionsClickable(false);
  header_->setStretchLastSection(true);
  for (size_t c = 0; c < widths.size() && c < titles.size(); ++c) {
    header_->resizeSection(int(c), tk::Scaled(widths[c]));
  }
  QObject::connect(header_, &QHeaderView::sectionResized, this, [this] {
    UpdateScrollBars();
    viewport()->update();
  });
  setViewportMargins(0, header_->sizeHint().height(), 0, 0);
}

void RowList::Append(std::string_view record) {
  // A list that shows its newest row goes on showing it.
  const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
  records_.Append(record);
  // Rows that come at every read are painted at most a few times a second.
  tk::PaceChange(this);
  UpdateScrollBars();
  if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
  TellAppended(Count() - 1, Count() - 1);
}

void RowList::Clear() {
  TellRowsGoing();
  records_.Clear();
  DropRows();
  UpdateScrollBars();
  viewport()->update();
}

std::string RowList::Cell(int row, int column) const {
  if (maker_ == nullptr || row < 0 || row >= Count()) return {};
  return maker_(records_.At(row), column);
}

std::string RowList::RowText(int row) const {
  std::string text;
  for (int c = 0; c < titles_->columnCount() && row >= 0 && row < Count(); ++c) {
    if (c > 0) text += '\n';
    text += Cell(row, c);
  }
  return text;
}

std::string RowList::RowName(int row) const {
  std::string name;
  for (int c = 0; c < titles_->columnCount() && row >= 0 && row < Count(); ++c) {
    const std::string cell = Cell(row, c);
    if (cell.empty()) continue;
    if (!name.empty()) name += ", ";
    name += S(titles_->headerData(c, Qt::Horizontal).toString()) + ": " + cell;
  }
  return name;
}

std::string RowList::SelectedText() const {
  if (SelectedCount() == 0) return {};
  std::string text;
  for (int c = 0; c < titles_->columnCount(); ++c) {
    if (c > 0) text += '\t';
    text += S(titles_->headerData(c, Qt::Horizontal).toString());
  }
  for (const auto& [first, last] : Runs()) {
    for (int row = first; row <= last; ++row) {
      std::string cells = RowText(row);
      std::replace(cells.begin(), cells.end(), '\n', '\t');
      text += '\n';
      text += cells;
    }
  }
  return text;
}

// ---- Painting -------------------------------------------------------------

void RowList::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(0, Count() - VisibleRows()));
  v->setPageStep(VisibleRows());
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, header_->length() - viewport()->width()));
  h->setPageStep(viewport()->width());
  h->setSingleStep(fontMetrics().averageCharWidth() * 4);
}

void RowList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int h = RowHeight(), width = viewport()->width();
  for (int row = verticalScrollBar()->value(), y = 0; row < Count() && y < viewport()->height();
       ++row, y += h) {
    const bool selected = IsSelected(row);
    if (selected) {
      painter.fillRect(QRect(0, y, width, h),
                       palette().brush(QPalette::Active, QPalette::Highlight));
      painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(QPalette::Text));
    }
    for (int c = 0; c < titles_->columnCount(); ++c) {
      const QRect cell(header_->sectionViewportPosition(c) + kPad, y,
                       header_->sectionSize(c) - 2 * kPad, h);
      if (cell.right() < 0 || cell.left() > width) continue;
      const QString text = Q(Cell(row, c));
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                       fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
    }
  }
}

void RowList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - header_->sizeHint().height(), area.width(),
                       header_->sizeHint().height());
  UpdateScrollBars();
}

void RowList::scrollContentsBy(int, int) {
  header_->setOffset(horizontalScrollBar()->value());
  viewport()->update();
}

bool RowList::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int row = RowAt(help->pos());
    if (row >= 0) {
      QToolTip::showText(help->globalPos(), Q(Cell(row, -1)), viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// ---- The toolkit's calls ----------------------------------------------------

void TkRowList(int id, int x, int y, int width, int height, const std::vector<std::string>& titles,
               const std::vector<int>& widths) {
  tk::AddControl(id, tk::Kind::Rows,
                 new RowList(tk::container, tk::currentWindow, id, titles, widths), x, y, width,
                 height);
}

void TkSetRowMaker(int id, TkRowMaker maker) {
  if (auto* list = tk::As<RowList>(id, tk::Kind::Rows)) list->SetMaker(maker);
}

void TkAppendRow(int id, std::string_view record) {
  if (auto* list = tk::As<RowList>(id, tk::Kind::Rows)) list->Append(record);
}

std::string TkRowRecord(int id, int row) {
  auto* list = tk::As<RowList>(id, tk::Kind::Rows);
  return list ? list->Record(row) : std::string();
}
