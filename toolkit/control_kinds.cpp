// The control kinds as one table: what each kind does for the calls that
// act on any control (texts, state, items, selection, tooltip), and the
// calls themselves, which look up the row of the control's kind. A kind
// leaves out what it has not; the call then does nothing or gives 0 or "".
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVariant>
#include <algorithm>

#include "toolkit/line_list.h"
#include "toolkit/multi_column_list.h"
#include "toolkit/qt_text.h"
#include "toolkit/row_list.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

namespace {

// What a kind of control does; nullptr where it has no such thing.
struct KindRow {
  Kind kind;
  bool takesCaption = false;   /* named by the label made just before it */
  bool namedByTooltip = false; /* no caption to be read out: its tooltip says what it is */
  std::string (*getText)(QWidget*) = nullptr;
  void (*setText)(QWidget*, const std::string&) = nullptr;
  int (*getState)(QWidget*) = nullptr;
  void (*setState)(QWidget*, int) = nullptr;
  void (*addItem)(QWidget*, const std::string&) = nullptr;
  void (*clearItems)(QWidget*) = nullptr;
  int (*itemCount)(QWidget*) = nullptr;
  std::string (*itemText)(QWidget*, int) = nullptr;
  QLineEdit* (*editor)(QWidget*) = nullptr; /* where Enter is typed */
  // The selection of the lists.
  void (*selectAll)(QWidget*) = nullptr;
  void (*selectItems)(QWidget*, int first, int last) = nullptr;
  int (*selectedCount)(QWidget*) = nullptr;
  std::string (*selectionText)(QWidget*) = nullptr;
};

template <class W>
W* Of(QWidget* widget) {
  return static_cast<W*>(widget);
}

const KindRow kKinds[] = {
    {.kind = Kind::Label,
     .getText =
         [](QWidget* w) {
           const QVariant whole = w->property(kWholeText);
           return S(whole.isValid() ? whole.toString() : Of<QLabel>(w)->text());
         },
     .setText =
         [](QWidget* w, const std::string& text) {
           auto* label = Of<QLabel>(w);
           label->setProperty(kWholeText, QVariant());
           label->setAccessibleName(QString());  // before the text, as in TkSetTextEliding
           label->setText(Caption(text));
           if (label->buddy()) NameByCaption(label->buddy(), label->text());
         }},
    {.kind = Kind::Button,
     .getText = [](QWidget* w) { return S(Of<QPushButton>(w)->text()); },
     .setText =
         [](QWidget* w, const std::string& text) {
           Of<QPushButton>(w)->setText(Q(text));
           NameAfterFrame(Of<QPushButton>(w));
         }},
    {.kind = Kind::Check,
     .getText = [](QWidget* w) { return S(Of<QCheckBox>(w)->text()); },
     .getState = [](QWidget* w) { return Of<QCheckBox>(w)->isChecked() ? 1 : 0; },
     .setState = [](QWidget* w, int state) { Of<QCheckBox>(w)->setChecked(state != 0); }},
    {.kind = Kind::Combo,
     .takesCaption = true,
     .getText = [](QWidget* w) { return S(Of<QComboBox>(w)->currentText()); },
     .setText =
         [](QWidget* w, const std::string& text) {
           auto* combo = Of<QComboBox>(w);
           if (combo->isEditable()) {
             combo->setEditText(Q(text));
           } else {
             combo->setCurrentIndex(combo->findText(Q(text)));
           }
         },
     .getState = [](QWidget* w) { return Of<QComboBox>(w)->currentIndex(); },
     .setState = [](QWidget* w, int state) { Of<QComboBox>(w)->setCurrentIndex(state); },
     .addItem = [](QWidget* w, const std::string& text) { Of<QComboBox>(w)->addItem(Q(text)); },
     .clearItems = [](QWidget* w) { Of<QComboBox>(w)->clear(); },
     .itemCount = [](QWidget* w) { return Of<QComboBox>(w)->count(); },
     .itemText = [](QWidget* w, int index) { return S(Of<QComboBox>(w)->itemText(index)); },
     .editor = [](QWidget* w) { return Of<QComboBox>(w)->lineEdit(); }},
    {.kind = Kind::Spin,
     .takesCaption = true,
     .getText = [](QWidget* w) { return S(Of<QSpinBox>(w)->text()); },
     .setText = [](QWidget* w,
                   const std::string& text) { Of<QSpinBox>(w)->setValue(Q(text).toInt()); },
     .getState =
         [](QWidget* w) {
           // A value still being typed is taken; one as shown is read
           // without touching the box, which would repaint it. Only the
           // box with the focus can hold one: leaving it takes the value.
           auto* spin = Of<QSpinBox>(w);
           if (spin->hasFocus() && spin->cleanText() != QString::number(spin->value())) {
             spin->interpretText();
           }
           return spin->value();
         },
     .setState = [](QWidget* w, int state) { Of<QSpinBox>(w)->setValue(state); }},
    {.kind = Kind::Text,
     .takesCaption = true,
     .getText = [](QWidget* w) { return S(Of<QLineEdit>(w)->text()); },
     .setText = [](QWidget* w, const std::string& text) { Of<QLineEdit>(w)->setText(Q(text)); },
     .editor = [](QWidget* w) { return Of<QLineEdit>(w); }},
    {.kind = Kind::Frame,
     .getText = [](QWidget* w) { return S(Of<QGroupBox>(w)->title()); },
     .setText = [](QWidget* w, const std::string& text) { Of<QGroupBox>(w)->setTitle(Q(text)); }},
    {.kind = Kind::Tabs,
     .getState = [](QWidget* w) { return Of<QTabWidget>(w)->currentIndex(); },
     .setState = [](QWidget* w, int state) { Of<QTabWidget>(w)->setCurrentIndex(state); },
     .itemCount = [](QWidget* w) { return Of<QTabWidget>(w)->count(); },
     .itemText = [](QWidget* w, int index) { return S(Of<QTabWidget>(w)->tabText(index)); }},
    {.kind = Kind::Table,
     .getState =
         [](QWidget* w) {
           auto* list = Of<QTreeWidget>(w);
           const QModelIndex current = list->currentIndex();
           return current.isValid() && list->selectionModel()->isSelected(current) ? current.row()
                                                                                   : -1;
         },
     .setState =
         [](QWidget* w, int state) {
           auto* list = Of<QTreeWidget>(w);
           list->clearSelection();
           if (QTreeWidgetItem* item = list->topLevelItem(state)) list->setCurrentItem(item);
         },
     .addItem =
         [](QWidget* w, const std::string& text) {
           Of<QTreeWidget>(w)->addTopLevelItem(new QTreeWidgetItem(Q(text).split('\n')));
         },
     .clearItems = [](QWidget* w) { Of<QTreeWidget>(w)->clear(); },
     .itemCount = [](QWidget* w) { return Of<QTreeWidget>(w)->topLevelItemCount(); },
     .itemText = [](QWidget* w, int index) { return RowText(Of<QTreeWidget>(w), index); },
     .selectAll = [](QWidget* w) { Of<QTreeWidget>(w)->selectAll(); },
     .selectItems = [](QWidget* w, int first,
                       int last) { SelectRows(Of<QTreeWidget>(w), first, last); },
     .selectedCount =
         [](QWidget* w) {
           return int(Of<QTreeWidget>(w)->selectionModel()->selectedRows().size());
         },
     .selectionText = [](QWidget* w) { return S(RowsText(Of<QTreeWidget>(w))); }},
    {.kind = Kind::Lines,
     .getState = [](QWidget* w) { return Of<LineList>(w)->Current(); },
     .setState = [](QWidget* w, int state) { Of<LineList>(w)->Select(state); },
     .addItem = [](QWidget* w, const std::string& text) { Of<LineList>(w)->Append(text); },
     .clearItems = [](QWidget* w) { Of<LineList>(w)->Clear(); },
     .itemCount = [](QWidget* w) { return Of<LineList>(w)->Count(); },
     .itemText = [](QWidget* w, int index) { return Of<LineList>(w)->Line(index); },
     .selectAll = [](QWidget* w) { Of<LineList>(w)->SelectAll(); },
     .selectItems = [](QWidget* w, int first,
                       int last) { Of<LineList>(w)->SetSelected(first, last, true); },
     .selectedCount = [](QWidget* w) { return Of<LineList>(w)->SelectedCount(); },
     .selectionText = [](QWidget* w) { return Of<LineList>(w)->SelectedText(); }},
    {.kind = Kind::Rows,
     .getState =
         [](QWidget* w) {
           const int current = Of<RowList>(w)->Current();
           return Of<RowList>(w)->IsSelected(current) ? current : -1;
         },
     .setState = [](QWidget* w, int state) { Of<RowList>(w)->Select(state); },
     .clearItems = [](QWidget* w) { Of<RowList>(w)->Clear(); },
     .itemCount = [](QWidget* w) { return Of<RowList>(w)->Count(); },
     .itemText = [](QWidget* w, int index) { return Of<RowList>(w)->RowText(index); },
     .selectAll = [](QWidget* w) { Of<RowList>(w)->SelectAll(); },
     .selectItems = [](QWidget* w, int first,
                       int last) { Of<RowList>(w)->SetSelected(first, last, true); },
     .selectedCount = [](QWidget* w) { return Of<RowList>(w)->SelectedCount(); },
     .selectionText = [](QWidget* w) { return Of<RowList>(w)->SelectedText(); }},
    {.kind = Kind::Plot},
    {.kind = Kind::Split},
    {.kind = Kind::Progress,
     .getText = [](QWidget* w) { return S(Of<QProgressBar>(w)->format()); },
     .getState = [](QWidget* w) { return Of<QProgressBar>(w)->value(); }},
    {.kind = Kind::Image, .namedByTooltip = true},
};

const KindRow& RowOf(Kind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row;
  }
  // Every kind has its row; an image's, which has nothing, serves otherwise.
  return kKinds[std::size(kKinds) - 1];
}

// The control of id and the row of its kind, when it exists.
struct Found {
  QWidget* widget = nullptr;
  const KindRow* row = nullptr;
};
Found Look(int id) {
  Control* c = Find(id);
  return c ? Found{c->widget, &RowOf(c->kind)} : Found{};
}

}  // namespace

bool tk::TakesCaption(Kind kind) {
  return RowOf(kind).takesCaption;
}

// ---- Texts, state and items ---------------------------------------------

void TkAddItem(int id, const std::string& text) {
  if (const Found f = Look(id); f.row && f.row->addItem) f.row->addItem(f.widget, text);
}

void TkClearItems(int id) {
  if (const Found f = Look(id); f.row && f.row->clearItems) f.row->clearItems(f.widget);
}

int TkItemCount(int id) {
  const Found f = Look(id);
  return f.row && f.row->itemCount ? f.row->itemCount(f.widget) : 0;
}

std::string TkItemText(int id, int index) {
  const Found f = Look(id);
  return f.row && f.row->itemText ? f.row->itemText(f.widget, index) : std::string();
}

int TkGetState(int id) {
  const Found f = Look(id);
  return f.row && f.row->getState ? f.row->getState(f.widget) : 0;
}

void TkSetState(int id, int state) {
  if (const Found f = Look(id); f.row && f.row->setState) f.row->setState(f.widget, state);
}

std::string TkGetText(int id) {
  const Found f = Look(id);
  return f.row && f.row->getText ? f.row->getText(f.widget) : std::string();
}

void TkSetText(int id, const std::string& text) {
  if (const Found f = Look(id); f.row && f.row->setText) f.row->setText(f.widget, text);
}

void TkSetEnterButton(int field, int button) {
  const Found f = Look(field);
  auto* target = As<QPushButton>(button, Kind::Button);
  QLineEdit* edit = f.row && f.row->editor ? f.row->editor(f.widget) : nullptr;
  if (edit && target)
    QObject::connect(edit, &QLineEdit::returnPressed, target, &QPushButton::click);
}

void TkSetTooltip(int id, const std::string& text) {
  const Found f = Look(id);
  if (!f.row) return;
  f.widget->setToolTip(Q(text));
  if (f.row->namedByTooltip) f.widget->setAccessibleName(Q(text));
}

void TkSetAccessibleName(int id, const std::string& name) {
  if (Control* c = Find(id)) c->widget->setAccessibleName(Q(name));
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
  if (auto* list = As<QTreeWidget>(id, Kind::Table)) {
    QTreeWidgetItem* item = list->topLevelItem(index);
    return item ? S(item->toolTip(0)) : std::string();
  }
  auto* combo = As<QComboBox>(id, Kind::Combo);
  return combo ? S(combo->itemData(index, Qt::ToolTipRole).toString()) : std::string();
}

// The text with each digit as 0: digits take one width in the fonts the
// window is drawn with, so texts of one shape need the same room.
static QString Shape(const std::string& text) {
  QString shape = Q(text);
  for (QChar& c : shape) {
    if (c.isDigit()) c = u'0';
  }
  return shape;
}

void TkSetTextEliding(int id, const std::string& head, const std::string& middle,
                      const std::string& tail) {
  auto* label = As<QLabel>(id, Kind::Label);
  if (!label) return;
  const QString whole = Q(head + middle + tail);
  // A counter's text changes on every read; it is measured again only when
  // its shape, its middle, the label's width or its font changed.
  const QString key = Shape(head) + u'\n' + Q(middle) + u'\n' + Shape(tail) + u'\n' +
                      QString::number(label->width()) + u'\n' + label->font().key();
  QString shownMiddle = Q(middle);
  if (label->property(kShapeKey).toString() == key) {
    shownMiddle = label->property(kShownMiddle).toString();
  } else {
    const QFontMetrics metrics(label->font());
    const int room = label->width() - metrics.horizontalAdvance(Q(head + tail));
    if (metrics.horizontalAdvance(whole) > label->width()) {
      shownMiddle = metrics.elidedText(Q(middle), Qt::ElideMiddle, std::max(room, 0));
    }
    label->setProperty(kShapeKey, key);
    label->setProperty(kShownMiddle, shownMiddle);
  }
  const QString shown = Q(head) + shownMiddle + Q(tail);
  // The name first: the label tells assistive technology of the change
  // when its text is set, and reports its name as of then.
  label->setProperty(kWholeText, whole);
  label->setAccessibleName(whole);
  label->setText(shown);
}

// ---- Place ---------------------------------------------------------------

bool TkControlExists(int id) {
  return Find(id) != nullptr;
}

// Where a control was laid out; an empty place at 0, 0 for no control.
static QRect Laid(int id) {
  const Control* c = Find(id);
  return c ? c->laid : QRect();
}

int TkX(int id) {
  return Laid(id).x();
}

int TkY(int id) {
  return Laid(id).y();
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
  return Laid(id).width();
}

int TkHeight(int id) {
  return Laid(id).height();
}

void TkShowControl(int id, bool shown) {
  if (Control* c = Find(id)) c->widget->setVisible(shown);
}

void TkMoveControl(int id, int x, int y, int width, int height) {
  Control* c = Find(id);
  if (!c) return;
  QRect& laid = c->laid;
  laid = QRect(x == kTkKeep ? laid.x() : x, y == kTkKeep ? laid.y() : y,
               width == kTkKeep ? laid.width() : width, height == kTkKeep ? laid.height() : height);
  Place(c->widget, laid);
  FitPage(c->widget->parentWidget());
}

void TkPaintNow(int id) {
  if (Control* c = Find(id)) PaintNow(c->widget);
}

// ---- Selection -------------------------------------------------------------

void TkSelectAll(int id) {
  if (const Found f = Look(id); f.row && f.row->selectAll) f.row->selectAll(f.widget);
}

void TkSelectItems(int id, int first, int last) {
  if (const Found f = Look(id); f.row && f.row->selectItems) {
    f.row->selectItems(f.widget, first, last);
  }
}

int TkSelectedCount(int id) {
  const Found f = Look(id);
  return f.row && f.row->selectedCount ? f.row->selectedCount(f.widget) : 0;
}

std::string TkSelectionText(int id) {
  const Found f = Look(id);
  return f.row && f.row->selectionText ? f.row->selectionText(f.widget) : std::string();
}

void TkCopySelection(int id) {
  if (TkSelectedCount(id) > 0) ToClipboard(Q(TkSelectionText(id)));
}

// ---- For the tests ---------------------------------------------------------

QWidget* TkWidget(int id) {
  Control* c = Find(id);
  return c ? c->widget : nullptr;
}

QMenu* TkContextMenu(int id) {
  Control* c = Find(id);
  return c ? c->contextMenu : nullptr;
}
