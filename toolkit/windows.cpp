// Windows and their menus: the menu bar, the check items, the context
// menus of controls.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QWidgetAction>
#include <algorithm>
#include <optional>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

std::map<int, Window> tk::windows;
int tk::currentWindow;
QWidget* tk::container;

namespace {

std::map<int, QPointer<QAction>> checkItems; /* checkable menu items by id */

// Whether the window manager has told the frame around a window. X11 tells
// it only some time after the window is shown, and offscreen there is none
// but a line.
bool FrameKnown(QWidget* window) {
  return window->frameGeometry().height() - window->height() >= 16;
}

// The frame the window manager puts around a window. While it has no title
// bar, one of 40 pixels and borders of 4 are assumed, so that the title bar
// of a window that fits stays on the screen.
QSize FrameOf(QWidget* window) {
  return FrameKnown(window) ? window->frameGeometry().size() - window->size()
                            : QSize(2 * 4, 40 + 4);
}

// The largest inner size whose window, with its frame, fits the screen's
// available area.
QSize FitScreen(QWidget* window, QSize inner) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return inner;
  const QSize frame = FrameOf(window);
  const QSize room = screen->availableGeometry().size() - frame;
  return inner.boundedTo(room.expandedTo(QSize(1, 1)));
}

// Put the window, with its frame, in the middle of the available area, its
// top-left corner inside it.
void Centre(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize frame = window->size() + FrameOf(window);
  window->move(std::max(free.x(), free.x() + (free.width() - frame.width()) / 2),
               std::max(free.y(), free.y() + (free.height() - frame.height()) / 2));
}

// Put the window, with its frame, at x and y of the screen's free area in
// layout pixels, or centred on an axis given as kTkCentred; whole inside the
// free area where it fits, its top-left corner inside it always.
void PlaceWindow(QWidget* window, int x, int y) {
  Centre(window);
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize frame = window->size() + FrameOf(window);
  QPoint at = window->frameGeometry().topLeft();
  if (x != kTkCentred) {
    at.setX(std::max(free.x(), std::min(free.x() + std::max(Scaled(x), 0),
                                        free.x() + free.width() - frame.width())));
  }
  if (y != kTkCentred) {
    at.setY(std::max(free.y(), std::min(free.y() + std::max(Scaled(y), 0),
                                        free.y() + free.height() - frame.height())));
  }
  window->move(at);
}

// A window that hands its close and size changes to the queue; only
// TkCloseWindow really closes it.
class TopWindow : public QMainWindow {
 public:
  TopWindow(int id) : id_(id) {}
  bool ready = false;         /* built and shown: size changes count from now on */
  bool closeOnEscape = false; /* Escape asks for a close, as the close box does */

  // A window is placed before it is shown for a frame that X11 tells only
  // some time later: once the frame is known, the window is placed again
  // for it, at x and y as PlaceWindow takes them, and made smaller where the
  // frame is larger than the one assumed, so that it lies whole on the
  // screen. A window manager that has not framed the window within 2 s puts
  // no frame around it.
  void PlaceOnceFramed(int x, int y) {
    placeAsked_ = QPoint(x, y);
    frameAsked_.reset();
    PollFrame();
  }
  // Qt resizes a shown window by its inner area's place, which X11 takes
  // for the frame's only once the window manager has told its frame: the
  // frame goes back to at then.
  void KeepFrameAt(QPoint at) {
    if (placeAsked_ || frameAsked_) return;
    frameAsked_ = at;
    PollFrame();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Queue({TkEventKind::Close, id_, 0, 0});
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (closeOnEscape && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      Queue({TkEventKind::Close, id_, 0, 0});
      return;
    }
    QMainWindow::keyPressEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (ready && !isMinimized() && e->size() != e->oldSize()) Queue({TkEventKind::Size, id_, 0, 0});
  }
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    if (ready && e->type() == QEvent::WindowStateChange) {
      auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
      if ((old & Qt::WindowMinimized) && !isMinimized()) Queue({TkEventKind::Size, id_, 0, 0});
    }
  }

 private:
  static constexpr int kFramePollMs = 50, kFramePolls = 40;
  void PollFrame() {
    framePolls_ = 0;
    if (!frameTimer_) {
      frameTimer_ = new QTimer(this);
      frameTimer_->setInterval(kFramePollMs);
      QObject::connect(frameTimer_, &QTimer::timeout, this, [this] { CheckFrame(); });
    }
    frameTimer_->start();
  }
  void CheckFrame() {
    if (FrameKnown(this)) {
      if (placeAsked_) {
        // A fixed size stays: only a sizable window is made to fit.
        if (minimumSize() != maximumSize()) {
          setMinimumSize(FitScreen(this, minimumSize()));
          resize(FitScreen(this, size()));
        }
        PlaceWindow(this, placeAsked_->x(), placeAsked_->y());
      } else if (frameGeometry().topLeft() != *frameAsked_) {
        move(*frameAsked_);
      }
    }
    if (FrameKnown(this) || ++framePolls_ >= kFramePolls) {
      frameTimer_->stop();
      placeAsked_.reset();
      frameAsked_.reset();
    }
  }

  int id_;
  std::optional<QPoint> placeAsked_; /* x and y of PlaceWindow, once the frame is known */
  std::optional<QPoint> frameAsked_; /* where the frame goes once it is known */
  int framePolls_ = 0;
  QTimer* frameTimer_ = nullptr;
};

}  // namespace

bool TkCreateWindow(int id, int x, int y, int innerWidth, int innerHeight, const std::string& title,
                    bool sizable) {
  if (windows.count(id)) return false;
  auto* w = new TopWindow(id);
  w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  w->setWindowTitle(Q(title));
  auto* area = new QWidget(w);
  w->setCentralWidget(area);
  const QSize inner(Scaled(innerWidth), Scaled(innerHeight));
  if (sizable) {
    w->resize(FitScreen(w, inner));
  } else {
    w->setFixedSize(inner);
  }
  // Placed before it is shown, so that the window manager is asked to put
  // the frame, title bar and all, at that place.
  PlaceWindow(w, x, y);
  w->show();
  w->PlaceOnceFramed(x, y);
  w->ready = true;
  windows[id] = {w, area, nullptr};
  currentWindow = id;
  container = area;
  return true;
}

bool TkWindowExists(int id) {
  return windows.count(id) != 0;
}

int TkInnerWidth(int id) {
  return windows.count(id) ? Unscaled(windows[id].widget->width()) : 0;
}

int TkInnerHeight(int id) {
  return windows.count(id) ? Unscaled(windows[id].widget->height()) : 0;
}

void TkResizeWindow(int id, int innerWidth, int innerHeight) {
  if (!windows.count(id)) return;
  auto* w = static_cast<TopWindow*>(windows[id].widget);
  // The frame keeps its top-left corner, or its place once it is known.
  if (!FrameKnown(w)) w->KeepFrameAt(w->pos());
  w->resize(FitScreen(w, QSize(Scaled(innerWidth), Scaled(innerHeight))));
}

void TkSetMinInnerSize(int id, int innerWidth, int innerHeight) {
  // Never more than the screen holds: the window must fit it.
  if (!windows.count(id)) return;
  QMainWindow* w = windows[id].widget;
  w->setMinimumSize(FitScreen(w, QSize(Scaled(innerWidth), Scaled(innerHeight))));
}

bool TkSetWindowIcon(int id, const std::vector<uint8_t>& iconFile) {
  QPixmap pixmap;
  if (!windows.count(id) || !pixmap.loadFromData(iconFile.data(), uint(iconFile.size()), "ICO")) {
    return false;
  }
  windows[id].widget->setWindowIcon(QIcon(pixmap));
  return true;
}

void TkBringToFront(int id) {
  if (!windows.count(id)) return;
  QMainWindow* w = windows[id].widget;
  w->show();
  w->raise();
  w->activateWindow();
}

void TkCloseOnEscape(int id) {
  if (windows.count(id)) static_cast<TopWindow*>(windows[id].widget)->closeOnEscape = true;
}

void TkCloseWindow(int id) {
  auto it = windows.find(id);
  if (it == windows.end()) return;
  std::erase_if(controls, [&](const auto& entry) { return entry.second.window == id; });
  std::erase_if(queue, [&](const TkEvent& e) { return e.window == id; });
  if (currentWindow == id) {
    currentWindow = 0;
    container = nullptr;
  }
  delete it->second.widget;
  windows.erase(it);
}

bool TkCreateMenuBar(int window) {
  if (!windows.count(window)) return false;
  QMenuBar* bar = windows[window].widget->menuBar();
  if (!bar) return false;
  // F10 opens the first menu, as in the desktops' own programs.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), windows[window].widget);
  QObject::connect(f10, &QShortcut::activated, bar, [bar] {
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
  });
  return true;
}

static QKeySequence KeySequence(TkKey key) {
  switch (key) {
    case TkKey::Copy:
      return QKeySequence::Copy;
    case TkKey::SelectAll:
      return QKeySequence::SelectAll;
    case TkKey::Save:
      return QKeySequence::Save;
    case TkKey::Quit:
      // Qt's own key map has Ctrl+Q under X11 only, not offscreen.
      return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case TkKey::None:
      break;
  }
  return {};
}

void TkAddMenu(int window, const std::string& title) {
  if (windows.count(window))
    windows[window].menu = windows[window].widget->menuBar()->addMenu(Q(title));
}

void TkAddMenuItem(int window, int id, const std::string& text, TkKey key) {
  if (!windows.count(window) || !windows[window].menu) return;
  QAction* action = windows[window].menu->addAction(Q(text));
  action->setShortcut(KeySequence(key));
  QObject::connect(action, &QAction::triggered, [window, id] {
    Queue({TkEventKind::Menu, window, id, 0});
  });
}

void TkAddCheckMenuItem(int window, int id, const std::string& text) {
  if (!windows.count(window) || !windows[window].menu) return;
  QAction* action = windows[window].menu->addAction(Q(text));
  action->setCheckable(true);
  checkItems[id] = action;
  QObject::connect(action, &QAction::triggered, [window, id] {
    Queue({TkEventKind::Menu, window, id, 0});
  });
}

bool TkMenuItemChecked(int id) {
  auto it = checkItems.find(id);
  return it != checkItems.end() && it->second && it->second->isChecked();
}

void TkSetMenuItemChecked(int id, bool checked) {
  auto it = checkItems.find(id);
  if (it != checkItems.end() && it->second) it->second->setChecked(checked);
}

void TkAddMenuSpinBox(int window, int id, const std::string& caption, int minimum, int maximum) {
  if (!windows.count(window) || !windows[window].menu) return;
  QMenu* menu = windows[window].menu;
  auto* row = new QWidget(menu);
  auto* layout = new QHBoxLayout(row);
  // Indented as the menu's item texts are.
  layout->setContentsMargins(menu->style()->pixelMetric(QStyle::PM_MenuHMargin) + 28, 2, 8, 2);
  auto* label = new QLabel(Q(caption), row);
  auto* spin = new QSpinBox(row);
  spin->setRange(minimum, maximum);
  label->setBuddy(spin);
  // The menu gives the row the focus when the arrow keys reach it.
  row->setFocusPolicy(Qt::StrongFocus);
  row->setFocusProxy(spin);
  layout->addWidget(label);
  layout->addWidget(spin);
  // Whole before the menu first opens and lays it out.
  label->setMinimumWidth(label->sizeHint().width());
  label->resize(label->sizeHint());
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(row);
  // The item's text names it where the menu is read out.
  action->setText(Q(caption));
  menu->addAction(action);
  AddControl(id, Kind::Spin, spin, 0, 0, 0, 0);
  NameByCaption(spin, Caption(caption));
}

void TkAddMenuSeparator(int window) {
  if (windows.count(window) && windows[window].menu) windows[window].menu->addSeparator();
}

// The context menu of a control, made with its first item. It opens where
// the pointer is, or where the menu key asks; a scroll area reports the
// place in its viewport.
static QMenu* ContextMenu(Control* c) {
  if (c->contextMenu) return c->contextMenu;
  QWidget* widget = c->widget;
  auto* menu = new QMenu(widget);
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested, menu, [widget, menu](QPoint at) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    menu->popup((area ? area->viewport() : widget)->mapToGlobal(at));
  });
  c->contextMenu = menu;
  return menu;
}

void TkAddContextMenuItem(int control, int id, const std::string& text, TkKey key) {
  Control* c = Find(control);
  if (!c) return;
  QAction* action = ContextMenu(c)->addAction(Q(text));
  if (key != TkKey::None) {
    // Shown beside the item, and named to assistive technology as its key;
    // it acts only while the open menu has the focus.
    action->setShortcut(KeySequence(key));
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
  }
  const int window = c->window;
  QObject::connect(action, &QAction::triggered, [window, id] {
    Queue({TkEventKind::Menu, window, id, 0});
  });
}

void TkAddContextMenuSeparator(int control) {
  if (Control* c = Find(control)) ContextMenu(c)->addSeparator();
}

QMainWindow* TkWindowWidget(int id) {
  return windows.count(id) ? windows[id].widget : nullptr;
}
