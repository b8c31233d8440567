// The records the files of toolkit/ share, and the few helpers every one of
// them uses: the windows and controls by id, where the controls created
// next go, the queue of the tool's events, and the layout's scale. Only the
// toolkit's own files include this.
#pragma once

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <deque>
#include <map>
#include <string>

#include "toolkit/toolkit.h"

class QMainWindow;
class QPushButton;

namespace tk {

// Every kind of control; control_kinds.cpp has one row for each.
enum class Kind {
  Label,
  Button,
  Check,
  Combo,
  Spin,
  Text,
  Frame,
  Tabs,
  Table,
  Lines,
  Rows,
  Plot,
  Image,
  Progress,
  Split
};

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

// Written by windows.cpp (windows, and the controls of a closed window) and
// controls.cpp (controls, container).
extern std::map<int, Window> windows;
extern std::map<int, Control> controls;
extern int currentWindow;  /* window of the controls created next */
extern QWidget* container; /* their parent: a control area or a tab page */

// Whether a control of the kind takes the label made just before it as its
// caption (control_kinds.cpp).
bool TakesCaption(Kind kind);

extern std::map<int, QPixmap> images; /* decoded images by handle (controls.cpp) */

// Register a widget made in container as control id of kind (0: not looked
// up again), placed at x, y, width, height of the layout, and shown; the
// label made just before it becomes its caption where its kind takes one.
void AddControl(int id, Kind kind, QWidget* widget, int x, int y, int width, int height);

// The control of an id, nullptr when there is none.
Control* Find(int id);
// The widget of an id when it is a control of that kind.
template <class W>
W* As(int id, Kind kind) {
  Control* c = Find(id);
  return c && c->kind == kind ? static_cast<W*>(c->widget) : nullptr;
}

// Grow a tab page to its controls again, after one moved (controls.cpp).
void FitPage(QWidget* page);

// ---- The event queue (event_queue.cpp) ----------------------------------

extern std::deque<TkEvent> queue;
// Queue an event; a size event replaces one of its window still queued, and
// the event of a split handle one of the same handle.
void Queue(TkEvent event);
// At shutdown: no more signals are watched, every timer goes, the queue is
// emptied.
void StopEvents();

// ---- Font and scale (font_scale.cpp) ------------------------------------

extern double scale; /* widget pixels per layout pixel: 1, or more for a larger font */
// Take the desktop's font, or the layout's where the desktop names none,
// and the scale that goes with it.
void ChooseFont();
int Scaled(int value);
int Unscaled(int pixels);
// Put a widget at a place given in layout pixels.
void Place(QWidget* widget, const QRect& laid);

// ---- Texts and names (controls.cpp) -------------------------------------

// A label's text: lines may be separated by CR LF; Qt breaks at the LF alone.
QString Caption(const std::string& text);
// Name an input control by its caption, for assistive technology.
void NameByCaption(QWidget* input, const QString& caption);
// Name a button inside a frame after its caption and the frame's title.
void NameAfterFrame(QPushButton* button);
// The property of a label that holds its whole text while it shows a
// shortened one.
constexpr const char* kWholeText = "varlonaWholeText";
// The properties of such a label that keep its last measuring: the shape of
// its text and its width, and the middle as shown then.
constexpr const char* kShapeKey = "varlonaShapeKey";
constexpr const char* kShownMiddle = "varlonaShownMiddle";

// ---- The pace of fast changes (paint_pace.cpp) ----------------------------

// A change of a control that a cyclic read changes at every read: let
// through to the screen at once when the control was last shown at least
// kLeastPaintGapMs ago, else held back, with every change after it, until
// that time is up. Numbers that change twenty times a second cannot be read
// anyway; painting them four times a second spares most of the paints.
constexpr int64_t kLeastPaintGapMs = 250;
void PaceChange(QWidget* widget);
// Paint a control now, held back or not.
void PaintNow(QWidget* widget);

// ---- Dialogs and the clipboard (dialogs.cpp) ----------------------------

// The text to the clipboard, and to the primary selection where the
// platform has one (X11).
void ToClipboard(const QString& text);
// The failure of a save or an append that errno error means (append_file.cpp).
TkSaveResult SaveFailure(int error);

}  // namespace tk
