// The pace of the controls that a cyclic read changes at every read: they
// paint at most every kLeastPaintGapMs while the changes keep coming.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>

#include "toolkit/toolkit_records.h"

namespace tk {

namespace {

// The property of a paced control: when its last change was let through
// to the screen, in ms of the clock below.
constexpr const char* kShownAt = "varlonaShownAt";

int64_t NowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  // Counted from 1, so that a control never shown reads as shown long ago.
  return clock.elapsed() + kLeastPaintGapMs + 1;
}

}  // namespace

void PaceChange(QWidget* widget) {
  if (!widget->updatesEnabled()) return;  // held back already; the timer paints it
  const int64_t now = NowMs();
  const int64_t since = now - widget->property(kShownAt).toLongLong();
  if (since >= kLeastPaintGapMs) {
    widget->setProperty(kShownAt, qlonglong(now));
    return;
  }
  // Enabled again, the control is painted whole, with every change since.
  widget->setUpdatesEnabled(false);
  QTimer::singleShot(int(kLeastPaintGapMs - since), widget, [widget] {
    widget->setProperty(kShownAt, qlonglong(NowMs()));
    widget->setUpdatesEnabled(true);
  });
}

void PaintNow(QWidget* widget) {
  widget->setProperty(kShownAt, qlonglong(NowMs()));
  widget->setUpdatesEnabled(true);
  // A scroll area's contents are a widget of their own.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->repaint();
  widget->repaint();
}

}  // namespace tk
