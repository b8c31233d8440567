// The controls: each kind made in the current container and registered by
// its id, the captions that name the inputs, the decoded images.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "toolkit/line_list.h"
#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

std::map<int, Control> tk::controls;
std::map<int, QPixmap> tk::images;

namespace {

int nextImage = 1;
/* the label made last, until the next control: the caption of that control */
QPointer<QLabel> captionLabel;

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

// What a control reports when it is used: a control event of its window.
auto ControlEvent(int window, int id) {
  return [window, id] { Queue({TkEventKind::Control, window, id, 0}); };
}

// An input control takes the label made just before it in the same
// container as its caption: the label's buddy, and its accessible name.
void PairWithCaption(Kind kind, QWidget* widget) {
  if (TakesCaption(kind) && captionLabel &&
      captionLabel->parentWidget() == widget->parentWidget()) {
    captionLabel->setBuddy(widget);
    NameByCaption(widget, captionLabel->text());
  }
  captionLabel = kind == Kind::Label ? static_cast<QLabel*>(widget) : nullptr;
}

}  // namespace

Control* tk::Find(int id) {
  auto it = controls.find(id);
  return it == controls.end() ? nullptr : &it->second;
}

// Label lines may be separated by CR LF; Qt breaks at the LF alone.
QString tk::Caption(const std::string& text) {
  return Q(text).replace("\r\n", "\n");
}

void tk::NameByCaption(QWidget* input, const QString& caption) {
  input->setAccessibleName(caption);
  // Qt names a combo box on Linux by its current text and leaves the
  // caption to the label relation; the field that is typed into, which
  // takes the focus, is named by the caption too.
  auto* combo = qobject_cast<QComboBox*>(input);
  if (combo && combo->lineEdit()) combo->lineEdit()->setAccessibleName(caption);
}

void tk::AddControl(int id, Kind kind, QWidget* widget, int x, int y, int width, int height) {
  const QRect laid(x, y, width, height);
  Place(widget, laid);
  widget->show();
  if (id != 0) controls[id] = {widget, kind, currentWindow, laid};
  PairWithCaption(kind, widget);
}

// A button drawn inside a frame is named with the frame's title after its
// caption: buttons of one caption in different frames are told apart by ear.
void tk::NameAfterFrame(QPushButton* button) {
  for (auto* frame : button->parentWidget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
    if (frame->geometry().contains(button->geometry())) {
      button->setAccessibleName(button->text() + " \u2013 " + frame->title());
      return;
    }
  }
}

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
  AddControl(id, Kind::Label, label, x, y, width, height);
}

void TkButton(int id, int x, int y, int width, int height, const std::string& text) {
  if (!container) return;
  auto* button = new PushButton(Q(text), container);
  QObject::connect(button, &QPushButton::clicked, ControlEvent(currentWindow, id));
  AddControl(id, Kind::Button, button, x, y, width, height);
  NameAfterFrame(button);
}

void TkComboBox(int id, int x, int y, int width, int height, bool editable) {
  if (!container) return;
  auto* combo = new QComboBox(container);
  combo->setEditable(editable);
  if (editable) {
    // The text typed stays as typed: Qt's default completer fills in an
    // item that begins like it, and puts the current item back over a
    // selected text on Enter; its matching without case would also take an
    // item for a name that differs from it in case alone when the field
    // loses the focus.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
  }
  AddControl(id, Kind::Combo, combo, x, y, width, height);
}

void TkSpinBox(int id, int x, int y, int width, int height, int minimum, int maximum) {
  if (!container) return;
  auto* spin = new QSpinBox(container);
  spin->setRange(minimum, maximum);
  AddControl(id, Kind::Spin, spin, x, y, width, height);
}

void TkSetSpinSuffix(int id, const std::string& suffix) {
  if (auto* spin = As<QSpinBox>(id, Kind::Spin)) spin->setSuffix(Q(suffix));
}

void TkCheckBox(int id, int x, int y, int width, int height, const std::string& caption) {
  if (!container) return;
  auto* check = new QCheckBox(Q(caption), container);
  QObject::connect(check, &QCheckBox::toggled, ControlEvent(currentWindow, id));
  AddControl(id, Kind::Check, check, x, y, width, height);
}

void TkProgressBar(int id, int x, int y, int width, int height) {
  if (!container) return;
  auto* bar = new QProgressBar(container);
  bar->setRange(0, 1);
  bar->setValue(0);
  bar->setFormat(QString());
  bar->setTextVisible(true);
  AddControl(id, Kind::Progress, bar, x, y, width, height);
}

void TkSetProgress(int id, int value, int maximum, const std::string& text) {
  auto* bar = As<QProgressBar>(id, Kind::Progress);
  if (!bar) return;
  const int most = std::max(maximum, 1);
  bar->setRange(0, most);
  bar->setValue(std::clamp(value, 0, most));
  bar->setFormat(Q(text));
  bar->setAccessibleDescription(Q(text));
}

void TkReportSelection(int id) {
  if (auto* lines = As<LineList>(id, Kind::Lines)) {
    lines->ReportTo(Find(id)->window, id);
    return;
  }
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) {
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, ControlEvent(Find(id)->window, id));
    return;
  }
  auto* combo = As<QComboBox>(id, Kind::Combo);
  if (!combo) return;
  QObject::connect(combo, &QComboBox::currentIndexChanged, ControlEvent(Find(id)->window, id));
}

void TkEnableControl(int id, bool enabled) {
  if (Control* c = Find(id)) c->widget->setEnabled(enabled);
}

void TkTextField(int id, int x, int y, int width, int height, const std::string& text) {
  if (!container) return;
  AddControl(id, Kind::Text, new QLineEdit(Q(text), container), x, y, width, height);
}

void TkFrame(int x, int y, int width, int height, const std::string& title) {
  if (!container) return;
  auto* frame = new QGroupBox(Q(title), container);
  AddControl(0, Kind::Frame, frame, x, y, width, height);
  frame->lower();
}

void TkTabPanel(int id, int x, int y, int width, int height) {
  if (!container) return;
  AddControl(id, Kind::Tabs, new QTabWidget(container), x, y, width, height);
}

// A page's scroll area, nullptr for a widget that is no page.
static QScrollArea* AreaOfPage(QWidget* page) {
  QWidget* viewport = page ? page->parentWidget() : nullptr;
  return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

// A page is made at least as large as its controls, below them the margin
// they keep to its top: a scroll bar where they do not fit, none where they
// do. A page that scrolls only sideways keeps the panel's height.
void tk::FitPage(QWidget* page) {
  if (!AreaOfPage(page)) return;
  const QRect used = page->childrenRect();
  page->setMinimumSize(used.right() + 1, used.bottom() + 1 + used.top());
}

void TkAddTab(int panel, const std::string& title, bool scrolls) {
  auto* tabs = As<QTabWidget>(panel, Kind::Tabs);
  if (!tabs) return;
  FitPage(container);
  // Every page scrolls sideways where the panel is narrower than its
  // controls.
  auto* page = new QWidget;
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  area->setWidgetResizable(true);
  if (!scrolls) area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(page);
  tabs->addTab(area, Q(title));
  // Lay the panel out now, so that the page has its place before controls
  // measure themselves against the window.
  QResizeEvent relayout(tabs->size(), tabs->size());
  QApplication::sendEvent(tabs, &relayout);
  container = page;
}

void TkEndTabPanel() {
  FitPage(container);
  if (windows.count(currentWindow)) container = windows[currentWindow].area;
}

int TkTabBarWidth(int panel) {
  auto* tabs = As<QTabWidget>(panel, Kind::Tabs);
  return tabs ? int(std::ceil(tabs->tabBar()->sizeHint().width() / scale)) : 0;
}

int TkPageScrollBarHeight(int id) {
  Control* c = Find(id);
  QScrollArea* area = c ? AreaOfPage(c->widget->parentWidget()) : nullptr;
  if (!area) return 0;
  // A page not shown has not been given its size: every page has the room
  // of the stack that shows them.
  if (area->widget()->minimumWidth() <= area->parentWidget()->width()) return 0;
  return int(std::ceil(area->horizontalScrollBar()->sizeHint().height() / scale));
}

void TkLineList(int id, int x, int y, int width, int height) {
  if (!container) return;
  AddControl(id, Kind::Lines, new LineList(container), x, y, width, height);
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
  AddControl(id, Kind::Image, label, x, y, width, height);
}
