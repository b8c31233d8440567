// The multi-column list of the toolkit.
#include "toolkit/multi_column_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

QString tk::RowsText(QTreeWidget* list) {
  QStringList rows;
  const QModelIndexList selected = list->selectionModel()->selectedRows();
  if (selected.isEmpty()) return {};
  QStringList titles;
  for (int i = 0; i < list->columnCount(); ++i) titles << list->headerItem()->text(i);
  rows << titles.join('\t');
  std::vector<int> order;
  for (const QModelIndex& index : selected) order.push_back(index.row());
  std::sort(order.begin(), order.end());
  for (int row : order) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    QStringList cells;
    for (int i = 0; i < list->columnCount(); ++i) cells << item->text(i);
    rows << cells.join('\t');
  }
  return rows.join('\n');
}

std::string tk::RowText(QTreeWidget* list, int index) {
  QTreeWidgetItem* item = list->topLevelItem(index);
  if (!item) return {};
  // The columns shown: a row keeps the texts of columns dropped since.
  QStringList cells;
  for (int i = 0; i < list->columnCount(); ++i) cells << item->text(i);
  return S(cells.join('\n'));
}

void tk::SelectRows(QTreeWidget* list, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, list->topLevelItemCount() - 1);
  if (first > last) return;
  const QItemSelection rows(list->model()->index(first, 0),
                            list->model()->index(last, list->columnCount() - 1));
  list->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

namespace {

// A multi-column list whose copy key copies whole selected rows; Qt's own
// copies the one current cell.
class RowList : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!e->matches(QKeySequence::Copy)) return QTreeWidget::keyPressEvent(e);
    const QString text = RowsText(this);
    if (!text.isEmpty()) ToClipboard(text);
  }
};

}  // namespace

void TkMultiColumnList(int id, int x, int y, int width, int height, const std::string& firstTitle,
                       int firstWidth) {
  if (!container) return;
  auto* list = new RowList(container);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  QPalette palette = list->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  list->setPalette(palette);
  list->setColumnCount(1);
  list->headerItem()->setText(0, Q(firstTitle));
  list->setColumnWidth(0, Scaled(firstWidth));
  AddControl(id, Kind::Table, list, x, y, width, height);
}

void TkReportActivation(int id) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (!list) return;
  const int window = Find(id)->window;
  QObject::connect(list, &QTreeWidget::itemActivated, [window, id] {
    Queue({TkEventKind::Control, window, id, kTkLeftDoubleClick});
  });
}

void TkAddColumn(int id, int index, const std::string& title, int width) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (!list || index < 0) return;
  if (list->columnCount() <= index) list->setColumnCount(index + 1);
  list->headerItem()->setText(index, Q(title));
  list->setColumnWidth(index, Scaled(width));
}

int TkColumnCount(int id) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  return list ? list->columnCount() : 0;
}

std::string TkColumnTitle(int id, int index) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  return list && index >= 0 && index < list->columnCount() ? S(list->headerItem()->text(index))
                                                           : std::string();
}

void TkSetColumnCount(int id, int count) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (list && count > 0 && count < list->columnCount()) list->setColumnCount(count);
}

void TkSetRow(int id, int row, const std::string& text) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  if (!item) return;
  PaceChange(list);
  // Only the cells that change: each cell set is drawn again.
  const QStringList cells = Q(text).split('\n');
  for (int i = 0; i < std::max(int(cells.size()), list->columnCount()); ++i) {
    const QString cell = i < cells.size() ? cells[i] : QString();
    if (item->text(i) != cell) item->setText(i, cell);
  }
}

void TkSetCellBold(int id, int row, int column, bool bold) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  if (!item || column < 0) return;
  QFont font = item->font(column);
  if (font.bold() == bold) return;
  font.setBold(bold);
  item->setFont(column, font);
}

bool TkCellBold(int id, int row, int column) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  return item && column >= 0 && item->font(column).bold();
}

// No colour of its own draws a cell in the palette's text again. Only the
// cells that change: each cell set is drawn again.
static void GreyRow(QTreeWidget* list, QTreeWidgetItem* item, bool greyed, const QString& tooltip) {
  const QVariant colour =
      greyed ? QVariant(list->palette().brush(QPalette::Disabled, QPalette::Text)) : QVariant();
  const QVariant tip = greyed ? QVariant(tooltip) : QVariant();
  for (int column = 0; column < list->columnCount(); ++column) {
    if (item->data(column, Qt::ForegroundRole) != colour) {
      item->setData(column, Qt::ForegroundRole, colour);
    }
    if (item->data(column, Qt::ToolTipRole) != tip) item->setData(column, Qt::ToolTipRole, tip);
  }
}

void TkSetRowsGreyed(int id, bool greyed, const std::string& tooltip) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (!list) return;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    GreyRow(list, list->topLevelItem(row), greyed, Q(tooltip));
  }
}

void TkSetRowGreyed(int id, int row, bool greyed, const std::string& tooltip) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  if (item) GreyRow(list, item, greyed, Q(tooltip));
}

bool TkRowGreyed(int id, int row) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  return item && item->data(0, Qt::ForegroundRole).isValid();
}

std::vector<int> TkSelectedItems(int id) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  std::vector<int> rows;
  if (!list) return rows;
  for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TkRemoveItem(int id, int row) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (list && row >= 0 && row < list->topLevelItemCount()) delete list->takeTopLevelItem(row);
}
