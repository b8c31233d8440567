// A multi-column list for very many rows: each row kept as the bytes of a
// record in compressed blocks (PackedRecords), its cells made from them by
// the caller's maker whenever they are drawn or copied, so that a row costs
// a fraction of its record and nothing else. Rows are painted for the
// visible part only; the selection is one run of rows. Part of the toolkit
// layer; only controls.cpp makes one.
#pragma once

#include <QAbstractScrollArea>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/packed_records.h"

class QHeaderView;
class QStandardItemModel;

class RowList : public QAbstractScrollArea {
 public:
  // The text of a cell of a row made from its record; column -1 gives the
  // row's tooltip.
  using Maker = std::string (*)(std::string_view record, int column);

  RowList(QWidget* parent, int window, int id, const std::vector<std::string>& titles,
          const std::vector<int>& widths);

  void SetMaker(Maker maker) { maker_ = maker; }
  void Append(std::string_view record);
  void Clear();
  int Count() const { return int(records_.Count()); }
  std::string Record(int row) const { return std::string(records_.At(row)); }
  // The cells of a row joined by '\n'; "" outside the rows.
  std::string RowText(int row) const;
  int64_t HeldBytes() const { return records_.HeldBytes(); }

  // The current row while it is selected, -1 for none.
  int Current() const { return IsSelected(current_) ? current_ : -1; }
  // Selects row alone and scrolls it into view; outside the rows none.
  void Select(int row);
  void SelectRange(int first, int last);
  void SelectAll() { SelectRange(0, Count() - 1); }
  bool IsSelected(int row) const { return row >= 0 && row >= first_ && row <= last_; }
  int SelectedCount() const { return first_ < 0 ? 0 : last_ - first_ + 1; }
  // The column titles and the selected rows, cells separated by tabs, rows
  // by line feeds; "" when none is selected.
  std::string SelectedText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  static constexpr int kPad = 3;
  std::string Cell(int row, int column) const;
  int RowHeight() const;
  int VisibleRows() const;
  int RowAt(QPoint point) const;
  void UpdateScrollBars();
  void ScrollTo(int row);
  // Rows from the anchor to row become the selection, row the current one;
  // told to the event loop.
  void ExtendTo(int row);
  void Told();

  int window_, id_;
  QHeaderView* header_;
  QStandardItemModel* titles_;
  PackedRecords records_;
  Maker maker_ = nullptr;
  int current_ = -1, anchor_ = -1;
  int first_ = -1, last_ = -1; /* the selected run, -1 for none */
};
