// The Qt widgets behind toolkit ids, for tests that drive the real widgets.
#pragma once

class QMainWindow;
class QWidget;

QWidget* TkWidget(int id);
QMainWindow* TkWindowWidget(int id);
