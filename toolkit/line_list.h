// The activity log's widget: a list of lines with one selectable, painted
// from a plain array so that appending stays constant time however many
// lines it holds. Part of the toolkit layer; only toolkit.cpp makes one.
// Assistive technology sees it as a list whose items are its lines; an
// item's interface is made only when something asks for that line.
#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <map>
#include <string>
#include <vector>

class LineList : public QAbstractScrollArea {
 public:
  explicit LineList(QWidget* parent);
  ~LineList() override;

  void Append(const std::string& line);
  void Clear();
  int Count() const { return int(lines_.size()); }
  // The line at i, or "" outside 0..Count()-1.
  std::string Line(int i) const;
  int Selected() const { return selected_; }
  // Selects line i and scrolls it into view; outside the lines selects none.
  void Select(int i);

  // Where line i is drawn, in viewport coordinates; empty when it is
  // scrolled out of view.
  QRect LineRect(int i) const;
  // The line drawn at a point of the viewport, -1 for none.
  int LineAt(QPoint point) const;
  // The accessible interface of line i, made on first use; nullptr outside
  // the lines.
  QAccessibleInterface* AccessibleLine(int i) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  static constexpr int kPad = 3;
  int RowHeight() const;
  int VisibleRows() const;
  void UpdateScrollBars();
  void DropAccessibleLines();
  void TellFocusedLine();

  std::vector<std::string> lines_; /* UTF-8, half the memory of QString */
  int widest_ = 0;                 /* widest line in pixels, for the horizontal scroll range */
  int selected_ = -1;              /* selected line, -1 none */
  /* line index to the id of its accessible interface, for lines asked for */
  mutable std::map<int, QAccessible::Id> accessibleLines_;
};
