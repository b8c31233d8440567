// The split handle: a bar between two controls side by side that the
// operator moves sideways, drawn as the style draws a splitter's handle.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

namespace {

constexpr int kKeyStep = 10; /* layout pixels that Left or Right moves it */

class SplitHandle : public QWidget {
 public:
  SplitHandle(int window, int id, QWidget* parent) : QWidget(parent), window_(window), id_(id) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
  }
  int least = 0, most = 0; /* the range of its x, in layout pixels */

  // To x of the layout, within the range; its event queued where it moved.
  void MoveTo(int x) {
    Control* c = Find(id_);
    const int to = std::clamp(x, least, std::max(least, most));
    if (!c || to == c->laid.x()) return;
    c->laid.moveLeft(to);
    Place(this, c->laid);
    Queue({TkEventKind::Control, window_, id_, 0});
  }

 protected:
  // As QSplitterHandle draws itself, and the focus frame where it has it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    if (pressed_) option.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressed_ = true;
    grabbedAt_ = int(e->position().x());
    update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_) return;
    MoveTo(Unscaled(mapToParent(e->position().toPoint()).x() - grabbedAt_));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    update();
  }
  void keyPressEvent(QKeyEvent* e) override {
    Control* c = Find(id_);
    if (!c || e->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(e);
    switch (e->key()) {
      case Qt::Key_Left:
        return MoveTo(c->laid.x() - kKeyStep);
      case Qt::Key_Right:
        return MoveTo(c->laid.x() + kKeyStep);
      case Qt::Key_Home:
        return MoveTo(least);
      case Qt::Key_End:
        return MoveTo(most);
      default:
        QWidget::keyPressEvent(e);
    }
  }

 private:
  int window_, id_;
  bool pressed_ = false;
  int grabbedAt_ = 0; /* where in the handle the pointer took it, in widget pixels */
};

}  // namespace

void TkSplitHandle(int id, int x, int y, int width, int height) {
  if (!container) return;
  auto* handle = new SplitHandle(currentWindow, id, container);
  handle->least = handle->most = x;
  AddControl(id, Kind::Split, handle, x, y, width, height);
}

void TkSetSplitRange(int id, int least, int most) {
  auto* handle = As<SplitHandle>(id, Kind::Split);
  if (!handle) return;
  handle->least = least;
  handle->most = most;
}
