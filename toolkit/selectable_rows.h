// What the lists built for very many rows have in common (the log's
// LineList, the monitor's RowList): rows of one height in a scroll area,
// drawn for the visible part only; a selection as list views take it
// (click, Shift and Ctrl with the mouse and the keys), kept as runs, so
// that a run of any length costs one entry; and their face to assistive
// technology: a list whose items are the rows, with a table's row
// selection, an item's interface made only when something asks for that
// row. Part of the toolkit layer.
#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <map>
#include <string>
#include <vector>

class SelectableRows : public QAbstractScrollArea {
 public:
  explicit SelectableRows(QWidget* parent);
  ~SelectableRows() override;

  virtual int Count() const = 0;
  // What assistive technology reads for row i.
  virtual std::string RowName(int i) const = 0;
  // The selected rows as copied, "" when none is selected.
  virtual std::string SelectedText() const = 0;

  // The row the keys move from, -1 for none.
  int Current() const { return current_; }
  // Selects row i alone, makes it the current row and scrolls it into
  // view; outside the rows selects none.
  void Select(int i);
  // Adds rows first to last to the selection, or takes them out of it.
  void SetSelected(int first, int last, bool selected);
  void SelectAll();
  bool IsSelected(int i) const;
  int SelectedCount() const { return selectedCount_; }
  // The selected rows in order.
  std::vector<int> SelectedRows() const;
  // The selection, as runs from a first row to a last.
  const std::map<int, int>& Runs() const { return selection_; }
  // From now on a click or a key that changes the selection or the current
  // row queues a control event of id in window.
  void ReportTo(int window, int id);

  // Where row i is drawn, in viewport coordinates; empty when it is
  // scrolled out of view.
  QRect RowRect(int i) const;
  // The row drawn at a point of the viewport, -1 for none.
  int RowAt(QPoint point) const;
  // The accessible interface of row i, made on first use; nullptr outside
  // the rows.
  QAccessibleInterface* AccessibleRow(int i) const;

 protected:
  int RowHeight() const;
  int VisibleRows() const;
  void ScrollTo(int i);
  // Rows first to last were appended: readers are told.
  void TellAppended(int first, int last);
  // Every row goes, and the selection with them: readers are told of the
  // rows they know before (TellRowsGoing) and of the new start after.
  void TellRowsGoing();
  void DropRows();

  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  void DropAccessibleRows();
  void TellFocusedRow();
  void TellSelection(QAccessible::Event kind, int row);
  // Rows anchor_ to i become the selection; i the current row.
  void ExtendTo(int i);
  void AddRange(int first, int last);
  void RemoveRange(int first, int last);
  void Told();

  int current_ = -1; /* the row the keys move from, -1 none */
  int anchor_ = -1;  /* where a range selected with Shift starts */
  /* the selection as disjoint, non-adjacent runs: first row to last row */
  std::map<int, int> selection_;
  int selectedCount_ = 0;   /* rows in selection_ */
  int window_ = 0, id_ = 0; /* told of the user's changes; id 0 none */
  /* row index to the id of its accessible interface, for rows asked for */
  mutable std::map<int, QAccessible::Id> accessibleRows_;
};
