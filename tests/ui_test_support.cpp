// Driving the real window in tests.
#include "tests/ui_test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "app/event_loop.h"
#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "serial/port_scan.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

std::vector<ShownBox> ShownBoxes;
bool AnswerNextNo = false;
std::vector<std::string> StatusWhenBoxShown;
std::vector<ShownSaveDialog> ShownSaveDialogs;
std::deque<std::string> SaveAnswers;
std::vector<std::string> OpenedUrls;

namespace {

// Takes the addresses that would go to the desktop's browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  void Open(const QUrl& url) { OpenedUrls.push_back(url.toString().toStdString()); }
};

UrlRecorder* recorder;
QTimer* boxCloser;

// Answers a save dialog with the next answer. The dialog is accepted from
// its own event loop, not from this timer's call: accepting may ask before
// replacing a file, and that box needs this timer to fire again.
void AnswerSaveDialog(QFileDialog* dialog) {
  const QStringList proposed = dialog->selectedFiles();
  ShownSaveDialogs.push_back({dialog->windowTitle().toStdString(),
                              dialog->directory().absolutePath().toStdString(),
                              QFileInfo(proposed.value(0)).fileName().toStdString()});
  const std::string answer = SaveAnswers.empty() ? std::string() : SaveAnswers.front();
  if (!SaveAnswers.empty()) SaveAnswers.pop_front();
  if (answer.empty()) return dialog->reject();
  dialog->selectFile(QString::fromStdString(answer));
  QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// Closes each message box as soon as it runs its own event loop, and
// answers each save dialog.
void CloseBoxes() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    if (dialog->property("answered").toBool()) return;
    dialog->setProperty("answered", true);
    return AnswerSaveDialog(dialog);
  }
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (!box) return;
  ShownBoxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
  StatusWhenBoxShown.push_back(TkGetText(StatusLabel));
  if (QAbstractButton* no = box->button(QMessageBox::No); no && AnswerNextNo) {
    AnswerNextNo = false;
    return no->click();
  }
  if (QAbstractButton* yes = box->button(QMessageBox::Yes)) return yes->click();
  box->accept();
}

}  // namespace

void StartTool(const std::string& sysRoot, const std::string& devRoot,
               const std::string& portArgument) {
  ShownBoxes.clear();
  AnswerNextNo = false;
  StatusWhenBoxShown.clear();
  ShownSaveDialogs.clear();
  SaveAnswers.clear();
  OpenedUrls.clear();
  PortScanSysRoot = sysRoot.empty() ? NoPortsFolder() : sysRoot;
  PortScanDevRoot = devRoot;
  std::string program = "varlona", port = portArgument;
  char* argv[] = {program.data(), port.data(), nullptr};
  StartUp(port.empty() ? 1 : 2, argv);
  recorder = new UrlRecorder;
  for (const char* scheme : {"http", "https"}) {
    QDesktopServices::setUrlHandler(scheme, recorder, "Open");
  }
  boxCloser = new QTimer;
  QObject::connect(boxCloser, &QTimer::timeout, CloseBoxes);
  boxCloser->start(5);
}

void StopTool() {
  for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  delete boxCloser;
  delete recorder;
  ShutDown();
}

bool Pump() {
  TkEvent event;
  while (TkPollEvent(event)) {
    if (!DispatchEvent(event)) return false;
  }
  return true;
}

void Press(int button) {
  auto* widget = qobject_cast<QAbstractButton*>(TkWidget(button));
  ASSERT_NE(widget, nullptr) << "no button " << button;
  widget->click();
  Pump();
}

bool ChooseMenuItem(const std::string& text) {
  QMenu* menu = TkWindowWidget(MainWindow)->menuBar()->actions().at(0)->menu();
  for (QAction* item : menu->actions()) {
    if (item->text().toStdString() == text) {
      item->trigger();
      return Pump();
    }
  }
  ADD_FAILURE() << "no menu item " << text;
  return true;
}

bool ChooseInfoMenuItem() {
  return ChooseMenuItem("Info...");
}

void ChooseContextMenuItem(int control, QPoint at, const std::string& caption) {
  QWidget* widget = TkWidget(control);
  ASSERT_NE(widget, nullptr) << "no control " << control;
  auto* area = qobject_cast<QAbstractScrollArea*>(widget);
  QWidget* viewport = area ? area->viewport() : widget;
  const QPoint global = viewport->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, global);
  QApplication::sendEvent(viewport, &menuEvent);
  QMenu* menu = TkContextMenu(control);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible()) << "the context menu did not open";
  QAction* chosen = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().toStdString() == caption) chosen = action;
  }
  menu->hide();
  ASSERT_NE(chosen, nullptr) << "no context menu item " << caption;
  chosen->trigger();
  Pump();
}

void Choose(int combo, const std::string& caption) {
  for (int i = 0; i < TkItemCount(combo); ++i) {
    if (TkItemText(combo, i) == caption) return TkSetState(combo, i);
  }
  ADD_FAILURE() << "no item " << caption << " in " << combo;
}

void Type(int field, const std::string& text) {
  QWidget* widget = TkWidget(field);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) widget = combo->lineEdit();
  auto* edit = qobject_cast<QLineEdit*>(widget);
  ASSERT_NE(edit, nullptr) << "no text field " << field;
  edit->setText(QString::fromStdString(text));
}

void OpenPortThroughWindow(const std::string& path) {
  Pump();
  Type(PortCombo, path);
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  TkClearItems(LogView);
}

std::vector<std::string> LogTexts() {
  std::vector<std::string> lines;
  for (int i = 0; i < TkItemCount(LogView); ++i) lines.push_back(TkItemText(LogView, i).substr(11));
  return lines;
}

std::vector<std::string> Rows(int list) {
  std::vector<std::string> rows;
  for (int i = 0; i < TkItemCount(list); ++i) rows.push_back(TkItemText(list, i));
  return rows;
}

#include "ui_test_support.moc"

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}
