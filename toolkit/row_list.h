// A multi-column list for very many rows: each row kept as the bytes of a
// record in compressed blocks (PackedRecords), its cells made from them by
// the caller's maker whenever they are drawn or copied, so that a row costs
// a fraction of its record and nothing else. Rows are painted for the
// visible part only; the selection, and a row's name for assistive
// technology (its cells after their titles), are SelectableRows'. Part of
// the toolkit layer; only controls.cpp makes one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/packed_records.h"
#include "toolkit/selectable_rows.h"

class QHeaderView;
class QStandardItemModel;

class RowList : public SelectableRows {
 public:
  // The text of a cell of a row made from its record; column -1 gives the
  // row's tooltip.
  using Maker = std::string (*)(std::string_view record, int column);

  RowList(QWidget* parent, int window, int id, const std::vector<std::string>& titles,
          const std::vector<int>& widths);

  void SetMaker(Maker maker) { maker_ = maker; }
  void Append(std::string_view record);
  void Clear();
  int Count() const override { return int(records_.Count()); }
  std::string Record(int row) const { return std::string(records_.At(row)); }
  // The cells of a row joined by '\n'; "" outside the rows.
  std::string RowText(int row) const;

  // "Zeit: 12:00:00,000, Slave: 1, ...": each cell after its title.
  std::string RowName(int row) const override;
  // The column titles and the selected rows, cells separated by tabs, rows
  // by line feeds; "" when none is selected.
  std::string SelectedText() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;

 private:
  static constexpr int kPad = 3;
  std::string Cell(int row, int column) const;
  void UpdateScrollBars();

  QHeaderView* header_;
  QStandardItemModel* titles_;
  PackedRecords records_;
  Maker maker_ = nullptr;
};
