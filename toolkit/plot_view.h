// The trend plot's widget: readings over time drawn with Qt's painter from
// its own store, reduced to the pixel columns of the view so that a frame
// costs the same at any span, with the wheel's zoom, the drag's pan, the
// nearest reading's tooltip and a click that picks a reading. Part of the
// toolkit layer; only toolkit.cpp makes one.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/trend_store.h"

class QPainter;

class PlotView : public QWidget {
 public:
  // report queues a control event of the plot with the given type.
  PlotView(QWidget* parent, std::function<void(int type)> report);

  TrendStore& Store() { return store_; }
  // After the curves changed: the accessible description, then a repaint.
  void Changed();
  // After a reading was added: the same, the description only when the
  // newest values differ from those it tells.
  void Added();
  void SetEmptyText(const std::string& text);
  // spanMs 0 shows everything; either drops a zoom.
  void SetSpan(int64_t spanMs);
  void SetLive(bool live);
  void ShowRoundTrip(bool shown);
  int64_t PickedTime() const { return picked_; }
  // The view's first and last time in ms.
  void View(double& t0, double& t1) const;
  // The curves drawn: the round trip only while it is shown.
  bool Drawn(const TrendSeries& series) const { return !series.roundTrip || roundTrip_; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  // What a paint draws from: the view, and every drawn curve reduced to its
  // columns (none for a curve not drawn).
  struct Frame {
    QRect area;
    double t0, t1, msPerPixel;
    std::vector<std::vector<PlotColumn>> reduced;
    double tripTop; /* the value at the top of the round trip's axis */
  };
  // The frame of the view, the value axis (low_, high_) scaled to what it
  // shows.
  Frame Reduce();
  // The layers of a paint, from the bottom up: the grid with the axes'
  // labels and the units, the curves, the failed reads' marks, the legend.
  void PaintAxes(QPainter& painter, const Frame& frame) const;
  void PaintSeries(QPainter& painter, const Frame& frame) const;
  void PaintMarks(QPainter& painter, const Frame& frame) const;
  void PaintLegend(QPainter& painter, const Frame& frame) const;
  QRect Area() const;
  double TimeAt(int x) const;
  // The reading nearest to a point of the widget within a few pixels: its
  // time, -1 for none; text gets the tooltip's.
  int64_t Nearest(QPoint at, std::string* text) const;

  TrendStore store_;
  std::function<void(int)> report_;
  // The text of the newest value of each curve from currentFirst on, as
  // the description tells them ("" for a curve without one).
  std::vector<std::string> LastValues() const;

  std::string emptyText_;              /* shown while there is nothing to draw */
  std::vector<std::string> described_; /* LastValues() when the description was set */
  int64_t span_ = 600000;              /* chosen span in ms, 0 everything */
  double zoomSpan_ = 0;                /* the span of a zoom or pan, 0 none */
  double viewEnd_ = 0;                 /* the view's right edge while not live */
  bool live_ = true;                   /* the right edge follows the newest reading */
  bool roundTrip_ = false;
  bool dragging_ = false;
  bool dragged_ = false;
  QPoint dragFrom_;
  double dragEnd_ = 0;
  int64_t picked_ = -1;
  /* the value axis as last drawn: bottom and top value of the area */
  double low_ = 0, high_ = 1;
};

// The plot of a control id, nullptr for any other control.
PlotView* PlotOf(int id);
