// The toolkit layer over Qt Widgets: numeric ids for windows and controls,
// and Qt's signals turned into one queue of the tool's own events.
#include "toolkit/toolkit.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "toolkit/line_list.h"
#include "toolkit/qt_text.h"
#include "toolkit/toolkit_qt.h"

namespace {

enum class Kind { Label, Button, Check, Combo, Spin, Text, Frame, Tabs, Table, Lines, Image };

struct Control {
  QWidget* widget; /* owned by its window */
  Kind kind;
  int window;                  /* id of the window it lives in */
  QRect laid;                  /* its place in layout pixels, as last given */
  QMenu* contextMenu{nullptr}; /* owned by the widget; made by the first item */
};

struct Window {
  QMainWindow* widget;
  QWidget* area; /* the control area below the menu bar */
  QMenu* menu;   /* the menu that TkAddMenuItem adds to */
};

QApplication* app;
std::map<int, Window> windows;
std::map<int, Control> controls;
std::map<int, QPixmap> images;
std::map<int, QPointer<QAction>> checkItems; /* checkable menu items by id */
int nextImage = 1;
std::deque<TkEvent> queue;
std::map<int, QTimer*> timers; /* by timer id; single-shot, owned here */
int currentWindow;             /* window of the controls created next */
QWidget* container;            /* their parent: a control area or a tab page */
/* the label made last, until the next control: the caption of that control */
QPointer<QLabel> captionLabel;

// ---- Font and scale -----------------------------------------------------

// Positions and sizes are laid out for an 11-pixel sans font with Arial's
// metrics (Liberation Sans). Where the desktop names no font of its own, that
// font is the toolkit's and the layout is drawn as given. Where the desktop
// names one, it is used as it is, and when it is larger every position and
// size grows by one factor, so that every text keeps its room.
constexpr int kLayoutFontPixels = 11;
const char kLayoutFontFamily[] = "Liberation Sans";
// The words of a German text with digits and marks, each with its width in
// the layout's font, and that font's line height: the largest of their ratios
// in another font bounds what any caption needs there, narrow letters and
// marks (where a monospaced font is widest) as well as wide ones.
struct SampleWord {
  const char* text;
  double width; /* pixels in Liberation Sans at 11 pixels */
};
constexpr SampleWord kFontSample[] = {
    {"Zwölf", 26.250},  {"Boxkämpfer", 58.625}, {"jagen", 26.875},         {"Viktor", 27.875},
    {"quer", 21.984},   {"über", 21.984},       {"den", 18.328},           {"großen", 34.812},
    {"Sylter", 28.078}, {"Deich", 28.094},      {"(0123456789):", 71.453},
};
constexpr double kLayoutLineHeight = 12.281;

double scale = 1; /* widget pixels per layout pixel: 1, or more for a larger font */

int Scaled(int value) {
  return value == kTkKeep ? value : int(std::lround(value * scale));
}

int Unscaled(int pixels) {
  return int(std::lround(pixels / scale));
}

// A place in layout pixels on the widget: its edges are scaled, so that
// controls that touch in the layout still touch and none overlaps another.
void Place(QWidget* widget, const QRect& laid) {
  const int left = Scaled(laid.x()), top = Scaled(laid.y());
  widget->setGeometry(left, top, Scaled(laid.x() + laid.width()) - left,
                      Scaled(laid.y() + laid.height()) - top);
}

// Qt's font when neither a desktop theme nor the user names one.
bool IsQtsFallbackFont(const QFont& font) {
  return font.family() == "Sans Serif" && font.pointSizeF() == 9;
}

// The factor that gives every text in this font the room that the layout
// gives it in its own font; 1 for that font and for smaller ones.
double ScaleFor(const QFont& font) {
  const QFontMetricsF metrics(font);
  double ratio = metrics.height() / kLayoutLineHeight;
  for (const SampleWord& word : kFontSample) {
    ratio = std::max(ratio, metrics.horizontalAdvance(QString::fromUtf8(word.text)) / word.width);
  }
  // The layout's own font measures within rounding of its figures.
  return ratio < 1.005 ? 1.0 : ratio;
}

// Take the desktop's font, or the layout's where the desktop names none, and
// the factor that goes with it.
void ChooseFont() {
  QFont font = QApplication::font();
  if (IsQtsFallbackFont(font)) {
    font = QFont(kLayoutFontFamily);
    font.setPixelSize(kLayoutFontPixels);
    QApplication::setFont(font);
  }
  scale = ScaleFor(font);
}

// The largest inner size whose window, with its frame, fits the screen's
// available area.
QSize FitScreen(QWidget* window, QSize inner) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return inner;
  const QSize frame = window->frameGeometry().size() - window->size();
  const QSize room = screen->availableGeometry().size() - frame;
  return inner.boundedTo(room.expandedTo(QSize(1, 1)));
}

// Put the window, with its frame, in the middle of the available area, its
// top-left corner inside it.
void Centre(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize frame = window->frameGeometry().size();
  window->move(std::max(free.x(), free.x() + (free.width() - frame.width()) / 2),
               std::max(free.y(), free.y() + (free.height() - frame.height()) / 2));
}

// Label lines may be separated by CR LF; Qt breaks at the LF alone.
QString Caption(const std::string& text) {
  return Q(text).replace("\r\n", "\n");
}

void Queue(TkEvent event) {
  if (event.kind == TkEventKind::Size) {
    std::erase_if(queue, [&](const TkEvent& e) {
      return e.kind == TkEventKind::Size && e.window == event.window;
    });
  }
  queue.push_back(event);
}

// A window that hands its close and size changes to the queue; only
// TkCloseWindow really closes it.
class TopWindow : public QMainWindow {
 public:
  TopWindow(int id) : id_(id) {}
  bool ready = false;         /* built and shown: size changes count from now on */
  bool closeOnEscape = false; /* Escape asks for a close, as the close box does */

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
  int id_;
};

// An image that reports left and right single and double clicks.
class ImageLabel : public QLabel {
 public:
  ImageLabel(int window, int id, QWidget* parent) : QLabel(parent), window_(window), id_(id) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override { Report(e, kTkLeftClick, kTkRightClick); }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    Report(e, kTkLeftDoubleClick, kTkRightDoubleClick);
  }

 private:
  void Report(QMouseEvent* e, int left, int right) {
    if (e->button() == Qt::LeftButton) Queue({TkEventKind::Control, window_, id_, left});
    if (e->button() == Qt::RightButton) Queue({TkEventKind::Control, window_, id_, right});
  }
  int window_, id_;
};

// A push button that Enter and Return press as well as Space: outside a
// dialog Qt leaves them to the window.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
};

// The selected rows of a multi-column list as a spreadsheet takes them: the
// column titles, then the rows in order, cells separated by tabs.
QString RowsText(QTreeWidget* list) {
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

void ToClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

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

// The property of a label that holds its whole text while it shows a
// shortened one.
constexpr const char* kWholeText = "varlonaWholeText";

// ---- Signals ------------------------------------------------------------

// The self-pipe: the signal handler writes a byte, the event loop watches
// the other end. Made once and kept to the end of the process, so that a
// signal during shutdown still finds an open pipe.
int signalPipe[2] = {-1, -1};
int signalWindow;                /* the window whose close a signal asks for */
QSocketNotifier* signalNotifier; /* lives as long as the application object */

void NoteSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void TakeSignals() {
  char bytes[64];
  while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
  }
  // A message box holds the command that showed it; ended, it lets the
  // command finish and the loop reach the close.
  if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
  Queue({TkEventKind::Close, signalWindow, 0, 0});
}

Control* Find(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

template <class W>
W* As(int id, Kind kind) {
  Control* c = Find(id);
  return c && c->kind == kind ? static_cast<W*>(c->widget) : nullptr;
}

void NameByCaption(QWidget* input, const QString& caption) {
  input->setAccessibleName(caption);
  // Qt names a combo box on Linux by its current text and leaves the
  // caption to the label relation; the field that is typed into, which
  // takes the focus, is named by the caption too.
  auto* combo = qobject_cast<QComboBox*>(input);
  if (combo && combo->lineEdit()) combo->lineEdit()->setAccessibleName(caption);
}

// An input control takes the label made just before it in the same
// container as its caption: the label's buddy, and its accessible name.
void PairWithCaption(Kind kind, QWidget* widget) {
  const bool input = kind == Kind::Combo || kind == Kind::Spin || kind == Kind::Text;
  if (input && captionLabel && captionLabel->parentWidget() == widget->parentWidget()) {
    captionLabel->setBuddy(widget);
    NameByCaption(widget, captionLabel->text());
  }
  captionLabel = kind == Kind::Label ? static_cast<QLabel*>(widget) : nullptr;
}

template <class W>
W* Add(int id, Kind kind, W* widget, int x, int y, int width, int height) {
  const QRect laid(x, y, width, height);
  Place(widget, laid);
  widget->show();
  if (id != 0) controls[id] = {widget, kind, currentWindow, laid};
  PairWithCaption(kind, widget);
  return widget;
}

// A button drawn inside a frame is named with the frame's title after its
// caption: buttons of one caption in different frames are told apart by ear.
void NameAfterFrame(QPushButton* button) {
  for (auto* frame : button->parentWidget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    if (frame->geometry().contains(button->geometry())) {
      button->setAccessibleName(button->text() + " \u2013 " + frame->title());
      return;
    }
  }
}

}  // namespace

// ---- Start and end ------------------------------------------------------

namespace {

QtMessageHandler qtHandler; /* Qt's own, for every message after the start */
struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage> heldMessages; /* said while the platform starts */

// Qt aborts, with a core dump, when its platform cannot be started; the
// operator gets one line, naming the first thing that went wrong, and exit
// code 1 instead. Until then its messages are held back.
void EndFailedStart(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, message});
    return;
  }
  const QString cause = heldMessages.empty() ? message : heldMessages.front().text;
  std::fprintf(stderr, "Die grafische Oberfläche ließ sich nicht starten: %s\n",
               qPrintable(cause.section('\n', 0, 0)));
  std::_Exit(1);
}

}  // namespace

bool TkDisplayGiven(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Qt takes its options with one dash or two.
    for (const char* option : {"-platform", "--platform", "-display", "--display"}) {
      if (arg == option || arg.rfind(std::string(option) + "=", 0) == 0) return true;
    }
  }
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void TkInit(int argc, char** argv) {
  // QApplication keeps argc and argv for the whole run and takes its own
  // options out of them.
  static std::vector<std::string> args;
  static std::vector<char*> qtArgv;
  static int qtArgc;
  args.assign(argv, argv + std::max(argc, 0));
  if (args.empty()) args.push_back("varlona");
  qtArgv.clear();
  for (std::string& arg : args) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  qtArgc = int(args.size());
  Q_INIT_RESOURCE(resources);
  qtHandler = qInstallMessageHandler(EndFailedStart);
  app = new QApplication(qtArgc, qtArgv.data());
  qInstallMessageHandler(qtHandler);
  ChooseFont();
  for (const HeldMessage& held : heldMessages) qtHandler(held.type, {}, held.text);
  heldMessages.clear();
  // The window class on X11, as the desktop entry names it.
  QApplication::setApplicationName(VARLONA_WM_CLASS);
  // Docks and Wayland compositors find the icon and name by this desktop file.
  QGuiApplication::setDesktopFileName(VARLONA_APP_ID);
  QApplication::setQuitOnLastWindowClosed(false);
  // The window is German whatever the locale, and so are Qt's own texts in
  // it: a field's context menu, the buttons of the standard dialogs.
  auto* german = new QTranslator(app);
  if (german->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(german);
  }
}

std::vector<std::string> TkArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(S(argument));
  return arguments;
}

void TkCloseOnSignals(int window) {
  signalWindow = window;
  if (signalPipe[0] < 0) {
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  }
  delete signalNotifier;
  signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(signalNotifier, &QSocketNotifier::activated, TakeSignals);
}

void TkShutdown() {
  delete signalNotifier;
  signalNotifier = nullptr;
  while (!windows.empty()) TkCloseWindow(windows.begin()->first);
  images.clear();
  for (auto& [id, timer] : timers) delete timer;
  timers.clear();
  queue.clear();
  delete app;
  app = nullptr;
}

// ---- Windows ------------------------------------------------------------

bool TkCreateWindow(int id, int, int, int innerWidth, int innerHeight, const std::string& title,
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
    w->resize(inner);
  } else {
    w->setFixedSize(inner);
  }
  Centre(w);
  w->show();
  // The frame is known once the window is shown: a window larger than the
  // screen is made to fit it, and centred again.
  if (sizable && FitScreen(w, inner) != inner) w->resize(FitScreen(w, inner));
  Centre(w);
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
  QMainWindow* w = windows[id].widget;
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
  return windows[window].widget->menuBar() != nullptr;
}

void TkAddMenu(int window, const std::string& title) {
  if (windows.count(window))
    windows[window].menu = windows[window].widget->menuBar()->addMenu(Q(title));
}

void TkAddMenuItem(int window, int id, const std::string& text) {
  if (!windows.count(window) || !windows[window].menu) return;
  QAction* action = windows[window].menu->addAction(Q(text));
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
    action->setShortcut(key == TkKey::Copy ? QKeySequence::Copy : QKeySequence::SelectAll);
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

// ---- Controls -----------------------------------------------------------

void TkLabel(int x, int y, int width, int height, const std::string& text, bool centred) {
  TkLabelWithId(0, x, y, width, height, text, centred);
}

void TkLabelWithId(int id, int x, int y, int width, int height, const std::string& text,
                   bool centred) {
  if (!container) return;
  auto* label = new QLabel(container);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  label->setText(Caption(text));
  Add(id, Kind::Label, label, x, y, width, height);
}

void TkButton(int id, int x, int y, int width, int height, const std::string& text) {
  if (!container) return;
  auto* button = new PushButton(Q(text), container);
  int window = currentWindow;
  QObject::connect(button, &QPushButton::clicked, [window, id] {
    Queue({TkEventKind::Control, window, id, 0});
  });
  Add(id, Kind::Button, button, x, y, width, height);
  NameAfterFrame(button);
}

void TkSetEnterButton(int field, int button) {
  Control* c = Find(field);
  auto* target = As<QPushButton>(button, Kind::Button);
  if (!c || !target) return;
  QLineEdit* edit = c->kind == Kind::Text ? static_cast<QLineEdit*>(c->widget) : nullptr;
  if (c->kind == Kind::Combo) edit = static_cast<QComboBox*>(c->widget)->lineEdit();
  if (edit) QObject::connect(edit, &QLineEdit::returnPressed, target, &QPushButton::click);
}

void TkComboBox(int id, int x, int y, int width, int height, bool editable) {
  if (!container) return;
  auto* combo = new QComboBox(container);
  combo->setEditable(editable);
  if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
  Add(id, Kind::Combo, combo, x, y, width, height);
}

void TkSpinBox(int id, int x, int y, int width, int height, int minimum, int maximum) {
  if (!container) return;
  auto* spin = new QSpinBox(container);
  spin->setRange(minimum, maximum);
  Add(id, Kind::Spin, spin, x, y, width, height);
}

void TkSetSpinSuffix(int id, const std::string& suffix) {
  if (auto* spin = As<QSpinBox>(id, Kind::Spin)) spin->setSuffix(Q(suffix));
}

void TkCheckBox(int id, int x, int y, int width, int height, const std::string& caption) {
  if (!container) return;
  auto* check = new QCheckBox(Q(caption), container);
  int window = currentWindow;
  QObject::connect(check, &QCheckBox::toggled, [window, id] {
    Queue({TkEventKind::Control, window, id, 0});
  });
  Add(id, Kind::Check, check, x, y, width, height);
}

void TkReportSelection(int id) {
  auto* combo = As<QComboBox>(id, Kind::Combo);
  if (!combo) return;
  int window = Find(id)->window;
  QObject::connect(combo, &QComboBox::currentIndexChanged, [window, id] {
    Queue({TkEventKind::Control, window, id, 0});
  });
}

void TkTextField(int id, int x, int y, int width, int height, const std::string& text) {
  if (!container) return;
  Add(id, Kind::Text, new QLineEdit(Q(text), container), x, y, width, height);
}

void TkFrame(int x, int y, int width, int height, const std::string& title) {
  if (!container) return;
  auto* frame = Add(0, Kind::Frame, new QGroupBox(Q(title), container), x, y, width, height);
  frame->lower();
}

void TkTabPanel(int id, int x, int y, int width, int height) {
  if (!container) return;
  Add(id, Kind::Tabs, new QTabWidget(container), x, y, width, height);
}

void TkAddTab(int panel, const std::string& title) {
  auto* tabs = As<QTabWidget>(panel, Kind::Tabs);
  if (!tabs) return;
  auto* page = new QWidget;
  tabs->addTab(page, Q(title));
  // Lay the panel out now, so that the page has its place before controls
  // measure themselves against the window.
  QResizeEvent relayout(tabs->size(), tabs->size());
  QApplication::sendEvent(tabs, &relayout);
  container = page;
}

void TkEndTabPanel() {
  if (windows.count(currentWindow)) container = windows[currentWindow].area;
}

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
  Add(id, Kind::Table, list, x, y, width, height);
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
  const QStringList cells = Q(text).split('\n');
  for (int i = 0; i < std::max(int(cells.size()), list->columnCount()); ++i) {
    item->setText(i, i < cells.size() ? cells[i] : QString());
  }
}

void TkSetCellBold(int id, int row, int column, bool bold) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  if (!item || column < 0) return;
  QFont font = item->font(column);
  font.setBold(bold);
  item->setFont(column, font);
}

bool TkCellBold(int id, int row, int column) {
  auto* list = As<QTreeWidget>(id, Kind::Table);
  QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
  return item && column >= 0 && item->font(column).bold();
}

void TkLineList(int id, int x, int y, int width, int height) {
  if (!container) return;
  Add(id, Kind::Lines, new LineList(container), x, y, width, height);
}

int TkDecodeImage(const std::vector<uint8_t>& bytes) {
  QPixmap pixmap;
  if (!pixmap.loadFromData(bytes.data(), uint(bytes.size()))) return 0;
  images[nextImage] = pixmap;
  return nextImage++;
}

int TkImageWidth(int image) {
  return images.count(image) ? images[image].width() : 0;
}

int TkImageHeight(int image) {
  return images.count(image) ? images[image].height() : 0;
}

void TkReleaseImage(int image) {
  images.erase(image);
}

void TkImageControl(int id, int x, int y, int width, int height, int image) {
  if (!container || !images.count(image)) return;
  auto* label = new ImageLabel(currentWindow, id, container);
  // A picture grows with the layout, drawn smoothly at its new size.
  const QPixmap& picture = images[image];
  label->setPixmap(scale == 1 ? picture
                              : picture.scaled(Scaled(picture.width()), Scaled(picture.height()),
                                               Qt::KeepAspectRatio, Qt::SmoothTransformation));
  label->setCursor(Qt::PointingHandCursor);
  Add(id, Kind::Image, label, x, y, width, height);
}

// ---- On a control -------------------------------------------------------

void TkAddItem(int id, const std::string& text) {
  Control* c = Find(id);
  if (!c) return;
  switch (c->kind) {
    case Kind::Combo:
      static_cast<QComboBox*>(c->widget)->addItem(Q(text));
      break;
    case Kind::Lines:
      static_cast<LineList*>(c->widget)->Append(text);
      break;
    case Kind::Table: {
      auto* list = static_cast<QTreeWidget*>(c->widget);
      list->addTopLevelItem(new QTreeWidgetItem(Q(text).split('\n')));
      break;
    }
    default:
      break;
  }
}

void TkClearItems(int id) {
  Control* c = Find(id);
  if (!c) return;
  switch (c->kind) {
    case Kind::Combo:
      static_cast<QComboBox*>(c->widget)->clear();
      break;
    case Kind::Lines:
      static_cast<LineList*>(c->widget)->Clear();
      break;
    case Kind::Table:
      static_cast<QTreeWidget*>(c->widget)->clear();
      break;
    default:
      break;
  }
}

int TkItemCount(int id) {
  Control* c = Find(id);
  if (!c) return 0;
  switch (c->kind) {
    case Kind::Combo:
      return static_cast<QComboBox*>(c->widget)->count();
    case Kind::Lines:
      return static_cast<LineList*>(c->widget)->Count();
    case Kind::Table:
      return static_cast<QTreeWidget*>(c->widget)->topLevelItemCount();
    case Kind::Tabs:
      return static_cast<QTabWidget*>(c->widget)->count();
    default:
      return 0;
  }
}

std::string TkItemText(int id, int index) {
  Control* c = Find(id);
  if (!c) return {};
  switch (c->kind) {
    case Kind::Combo:
      return S(static_cast<QComboBox*>(c->widget)->itemText(index));
    case Kind::Lines:
      return static_cast<LineList*>(c->widget)->Line(index);
    case Kind::Tabs:
      return S(static_cast<QTabWidget*>(c->widget)->tabText(index));
    case Kind::Table: {
      auto* list = static_cast<QTreeWidget*>(c->widget);
      QTreeWidgetItem* item = list->topLevelItem(index);
      if (!item) return {};
      // The columns shown: a row keeps the texts of columns dropped since.
      QStringList cells;
      for (int i = 0; i < list->columnCount(); ++i) cells << item->text(i);
      return S(cells.join('\n'));
    }
    default:
      return {};
  }
}

int TkGetState(int id) {
  Control* c = Find(id);
  if (!c) return 0;
  switch (c->kind) {
    case Kind::Combo:
      return static_cast<QComboBox*>(c->widget)->currentIndex();
    case Kind::Lines:
      return static_cast<LineList*>(c->widget)->Current();
    case Kind::Tabs:
      return static_cast<QTabWidget*>(c->widget)->currentIndex();
    case Kind::Spin: {
      auto* spin = static_cast<QSpinBox*>(c->widget);
      spin->interpretText();  // take a value still being typed
      return spin->value();
    }
    case Kind::Check:
      return static_cast<QCheckBox*>(c->widget)->isChecked() ? 1 : 0;
    default:
      return 0;
  }
}

void TkSetState(int id, int state) {
  Control* c = Find(id);
  if (!c) return;
  switch (c->kind) {
    case Kind::Combo:
      static_cast<QComboBox*>(c->widget)->setCurrentIndex(state);
      break;
    case Kind::Lines:
      static_cast<LineList*>(c->widget)->Select(state);
      break;
    case Kind::Tabs:
      static_cast<QTabWidget*>(c->widget)->setCurrentIndex(state);
      break;
    case Kind::Spin:
      static_cast<QSpinBox*>(c->widget)->setValue(state);
      break;
    case Kind::Check:
      static_cast<QCheckBox*>(c->widget)->setChecked(state != 0);
      break;
    default:
      break;
  }
}

std::string TkGetText(int id) {
  Control* c = Find(id);
  if (!c) return {};
  switch (c->kind) {
    case Kind::Label: {
      const QVariant whole = c->widget->property(kWholeText);
      return S(whole.isValid() ? whole.toString() : static_cast<QLabel*>(c->widget)->text());
    }
    case Kind::Button:
      return S(static_cast<QPushButton*>(c->widget)->text());
    case Kind::Check:
      return S(static_cast<QCheckBox*>(c->widget)->text());
    case Kind::Combo:
      return S(static_cast<QComboBox*>(c->widget)->currentText());
    case Kind::Spin:
      return S(static_cast<QSpinBox*>(c->widget)->text());
    case Kind::Text:
      return S(static_cast<QLineEdit*>(c->widget)->text());
    case Kind::Frame:
      return S(static_cast<QGroupBox*>(c->widget)->title());
    default:
      return {};
  }
}

void TkSetText(int id, const std::string& text) {
  Control* c = Find(id);
  if (!c) return;
  switch (c->kind) {
    case Kind::Label: {
      auto* label = static_cast<QLabel*>(c->widget);
      label->setProperty(kWholeText, QVariant());
      label->setAccessibleName(QString());  // before the text, as in TkSetTextEliding
      label->setText(Caption(text));
      if (label->buddy()) NameByCaption(label->buddy(), label->text());
      break;
    }
    case Kind::Button:
      static_cast<QPushButton*>(c->widget)->setText(Q(text));
      NameAfterFrame(static_cast<QPushButton*>(c->widget));
      break;
    case Kind::Combo: {
      auto* combo = static_cast<QComboBox*>(c->widget);
      if (combo->isEditable()) {
        combo->setEditText(Q(text));
      } else {
        combo->setCurrentIndex(combo->findText(Q(text)));
      }
      break;
    }
    case Kind::Spin:
      static_cast<QSpinBox*>(c->widget)->setValue(Q(text).toInt());
      break;
    case Kind::Text:
      static_cast<QLineEdit*>(c->widget)->setText(Q(text));
      break;
    case Kind::Frame:
      static_cast<QGroupBox*>(c->widget)->setTitle(Q(text));
      break;
    default:
      break;
  }
}

void TkSetTooltip(int id, const std::string& text) {
  Control* c = Find(id);
  if (!c) return;
  c->widget->setToolTip(Q(text));
  // A picture has no caption to be read out: its tooltip says what it is.
  if (c->kind == Kind::Image) c->widget->setAccessibleName(Q(text));
}

std::string TkGetTooltip(int id) {
  Control* c = Find(id);
  return c ? S(c->widget->toolTip()) : std::string();
}

void TkSetItemTooltip(int id, int index, const std::string& text) {
  auto* combo = As<QComboBox>(id, Kind::Combo);
  if (!combo || index < 0 || index >= combo->count()) return;
  combo->setItemData(index, Q(text), Qt::ToolTipRole);
  combo->setItemData(index, Q(text), Qt::AccessibleDescriptionRole);
}

std::string TkItemTooltip(int id, int index) {
  auto* combo = As<QComboBox>(id, Kind::Combo);
  return combo ? S(combo->itemData(index, Qt::ToolTipRole).toString()) : std::string();
}

void TkSetTextEliding(int id, const std::string& head, const std::string& middle,
                      const std::string& tail) {
  auto* label = As<QLabel>(id, Kind::Label);
  if (!label) return;
  const QString whole = Q(head + middle + tail);
  const QFontMetrics metrics(label->font());
  const int room = label->width() - metrics.horizontalAdvance(Q(head + tail));
  QString shown = whole;
  if (metrics.horizontalAdvance(whole) > label->width()) {
    shown = Q(head) + metrics.elidedText(Q(middle), Qt::ElideMiddle, std::max(room, 0)) + Q(tail);
  }
  // The name first: the label tells assistive technology of the change
  // when its text is set, and reports its name as of then.
  label->setProperty(kWholeText, whole);
  label->setAccessibleName(whole);
  label->setText(shown);
}

bool TkControlExists(int id) {
  return Find(id) != nullptr;
}

int TkX(int id) {
  Control* c = Find(id);
  return c ? c->laid.x() : 0;
}

int TkY(int id) {
  Control* c = Find(id);
  return c ? c->laid.y() : 0;
}

static QPoint InArea(int id) {
  Control* c = Find(id);
  if (!c || !windows.count(c->window)) return {};
  return c->widget->mapTo(windows[c->window].area, QPoint(0, 0));
}

int TkWindowX(int id) {
  return Unscaled(InArea(id).x());
}

int TkWindowY(int id) {
  return Unscaled(InArea(id).y());
}

int TkWidth(int id) {
  Control* c = Find(id);
  return c ? c->laid.width() : 0;
}

int TkHeight(int id) {
  Control* c = Find(id);
  return c ? c->laid.height() : 0;
}

void TkMoveControl(int id, int x, int y, int width, int height) {
  Control* c = Find(id);
  if (!c) return;
  QRect& laid = c->laid;
  laid = QRect(x == kTkKeep ? laid.x() : x, y == kTkKeep ? laid.y() : y,
               width == kTkKeep ? laid.width() : width, height == kTkKeep ? laid.height() : height);
  Place(c->widget, laid);
}

void TkSelectAll(int id) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) lines->SelectAll();
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) list->selectAll();
}

void TkSelectItems(int id, int first, int last) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) lines->SetSelected(first, last, true);
  auto* list = As<QTreeWidget>(id, Kind::Table);
  if (!list) return;
  first = std::max(first, 0);
  last = std::min(last, list->topLevelItemCount() - 1);
  if (first > last) return;
  const QItemSelection rows(list->model()->index(first, 0),
                            list->model()->index(last, list->columnCount() - 1));
  list->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int TkSelectedCount(int id) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) return lines->SelectedCount();
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) {
    return int(list->selectionModel()->selectedRows().size());
  }
  return 0;
}

std::string TkSelectionText(int id) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) return lines->SelectedText();
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) return S(RowsText(list));
  return {};
}

void TkCopySelection(int id) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) lines->CopySelection();
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) {
    const QString text = RowsText(list);
    if (!text.isEmpty()) ToClipboard(text);
  }
}

void TkPaintNow(int id) {
  if (Control* c = Find(id)) c->widget->repaint();
}

// ---- Events and the rest ------------------------------------------------

TkEvent TkWaitEvent() {
  while (queue.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  TkEvent event = queue.front();
  queue.pop_front();
  return event;
}

bool TkPollEvent(TkEvent& event) {
  QCoreApplication::processEvents();
  if (queue.empty()) return false;
  event = queue.front();
  queue.pop_front();
  return true;
}

void TkStartTimer(int id, int ms) {
  QTimer*& timer = timers[id];
  if (!timer) {
    timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [id] { Queue({TkEventKind::Timer, 0, id, 0}); });
  }
  std::erase_if(queue,
                [&](const TkEvent& e) { return e.kind == TkEventKind::Timer && e.id == id; });
  timer->start(std::max(ms, 0));
}

void TkStopTimer(int id) {
  auto it = timers.find(id);
  if (it != timers.end()) it->second->stop();
  std::erase_if(queue,
                [&](const TkEvent& e) { return e.kind == TkEventKind::Timer && e.id == id; });
}

bool TkTimerRunning(int id) {
  auto it = timers.find(id);
  return it != timers.end() && it->second->isActive();
}

// The window a dialog belongs to.
static QWidget* DialogParent() {
  QWidget* parent = QApplication::activeWindow();
  if (!parent && windows.count(currentWindow)) parent = windows[currentWindow].widget;
  return parent;
}

void TkMessageBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TkShowMessageBox(const std::string& title, const std::string& text) {
  auto* box =
      new QMessageBox(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, DialogParent());
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

bool TkAskYesNo(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No,
                  DialogParent());
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

std::string TkChooseSaveFile(const std::string& title, const std::string& name,
                             const std::string& filter, bool askReplace) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(DialogParent(), Q(title), QDir(folder).filePath(Q(name)), Q(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QFileInfo(Q(name)).suffix());
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !askReplace);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return S(dialog.selectedFiles().first());
}

// Why the temporary file beside path could not be made: a file of our own
// is made in the same folder, and the system's answer tells.
static TkSaveResult WhyNotCreated(const QFileInfo& target, const QString& qtReason) {
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists() || !folder.isDir()) return {TkSaveError::NoFolder, {}};
  const std::string path = S(target.absoluteFilePath());
  if (target.exists() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return {TkSaveError::ReadOnlyFile, {}};
  }
  std::string probe = S(folder.absoluteFilePath()) + "/.varlona-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    return {TkSaveError::Failed, S(qtReason)};
  }
  switch (errno) {
    case EACCES:
    case EPERM:
      return {TkSaveError::NoPermission, {}};
    case EROFS:
      return {TkSaveError::ReadOnlyMedium, {}};
    case ENOSPC:
    case EDQUOT:
      return {TkSaveError::DiskFull, {}};
    default:
      return {TkSaveError::Failed, S(qtReason)};
  }
}

TkSaveResult TkSaveFile(const std::string& path, const std::string& bytes) {
  const QFileInfo target(Q(path));
  if (target.isDir()) return {TkSaveError::IsFolder, {}};
  QSaveFile file(target.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) return WhyNotCreated(target, file.errorString());
  // A short write is no error to Qt (a file size limit gives one, and the
  // commit would then rename half a file over the old one): it is checked
  // here, and the temporary file dropped.
  const bool whole = file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
  if (whole && file.commit()) return {};
  const QFileDevice::FileError error = file.error();
  const std::string detail = error == QFileDevice::NoError ? "" : S(file.errorString());
  file.cancelWriting();
  if (error == QFileDevice::ResourceError) return {TkSaveError::DiskFull, {}};
  return {TkSaveError::Failed, detail};
}

void TkOpenUrl(const std::string& url) {
  QDesktopServices::openUrl(QUrl(Q(url)));
}

std::vector<uint8_t> TkResource(const std::string& name) {
  QFile file(":/" + Q(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string TkLowerCase(const std::string& text) {
  return S(Q(text).toLower());
}

// ---- For the tests ------------------------------------------------------

QWidget* TkWidget(int id) {
  Control* c = Find(id);
  return c ? c->widget : nullptr;
}

QMenu* TkContextMenu(int id) {
  Control* c = Find(id);
  return c ? c->contextMenu : nullptr;
}

QMainWindow* TkWindowWidget(int id) {
  return windows.count(id) ? windows[id].widget : nullptr;
}

double TkScale() {
  return scale;
}
