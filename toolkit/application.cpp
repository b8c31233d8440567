// The start and the end of the toolkit: the application object, Qt's
// messages while the platform starts, the German translation of Qt's own
// texts.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/qt_text.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_records.h"

using namespace tk;

namespace {

QApplication* app;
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

void TkShutdown() {
  StopEvents();
  while (!windows.empty()) TkCloseWindow(windows.begin()->first);
  images.clear();
  delete app;
  app = nullptr;
}
