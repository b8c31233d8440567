// The process's command line and the desktop conventions at start-up: Qt's
// own options reach the application object, the tool ignores everything
// else, and the desktop file name names the installed desktop entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "commands/control_ids.h"
#include "serial/link_settings.h"
#include "serial/port_scan.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

// Start as main does with the given command line.
void StartWith(std::vector<std::string> args) {
  PortScanSysRoot = NoPortsFolder();
  PortScanDevRoot = "/dev";
  static std::vector<std::string> kept;
  static std::vector<char*> argv;
  kept = std::move(args);
  argv.clear();
  for (std::string& a : kept) argv.push_back(a.data());
  argv.push_back(nullptr);
  StartUp(int(kept.size()), argv.data());
}

// In a child process: Qt keeps the options in statics that outlive the
// application object, so they would leak into the next test.
TEST(StartUpCommandLine, QtOptionsReachTheApplication) {
  EXPECT_EXIT(
      {
        StartWith({"varlona", "-reverse", "-style", "windows"});
        std::string style =
            QApplication::style() ? QApplication::style()->name().toStdString() : "";
        std::fprintf(stderr, "right-to-left %d, style %s, main window %d\n",
                     int(QGuiApplication::isRightToLeft()), style.c_str(),
                     int(TkWindowExists(MainWindow)));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "right-to-left 1, style windows, main window 1");
}

TEST(StartUpCommandLine, OtherArgumentsAreIgnored) {
  StartWith({"varlona", "--port", "/dev/ttyUSB0", "x"});
  EXPECT_FALSE(QGuiApplication::isRightToLeft());
  EXPECT_TRUE(TkWindowExists(MainWindow));
  ShutDown();
}

// The first argument that is no option is the port, put into "Port" and
// not opened; the value of a Qt option is not taken for it.
TEST(StartUpCommandLine, TheFirstArgumentThatIsNoOptionFillsThePortField) {
  struct Case {
    std::vector<std::string> args;
    const char* port;
  };
  for (const Case& c : {Case{{"varlona", "/dev/ttyUSB7"}, "/dev/ttyUSB7"},
                        Case{{"varlona", "-style", "fusion", "/dev/ttyS3", "x"}, "/dev/ttyS3"},
                        Case{{"varlona", "--port", "/dev/ttyACM1"}, "/dev/ttyACM1"},
                        Case{{"varlona", "-reverse"}, ""}}) {
    EXPECT_EXIT(
        {
          StartWith(c.args);
          std::fprintf(stderr, "port [%s], open %d\n", TkGetText(PortCombo).c_str(),
                       int(PortIsOpen()));
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "port \\[" + std::string(c.port) + "\\], open 0");
  }
}

TEST(StartUpCommandLine, TheDesktopFileNameIsTheApplicationId) {
  StartWith({});
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), VARLONA_APP_ID);
  ShutDown();
}

}  // namespace
