// The Qt widgets behind toolkit ids, for tests that drive the real widgets.
#pragma once

class QMainWindow;
class QMenu;
class QWidget;

QWidget* TkWidget(int id);
QMainWindow* TkWindowWidget(int id);
// A control's context menu, nullptr when it has none.
QMenu* TkContextMenu(int id);
// Widget pixels per layout pixel: 1 in the layout's own font, more for a
// larger desktop font.
double TkScale();
