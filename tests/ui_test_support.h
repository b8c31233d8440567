// Driving the real window in tests: start-up, clicks, the boxes shown, the
// addresses handed to the desktop, and the log's lines.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

struct ShownBox {
  std::string title;
  std::string text;
  bool operator==(const ShownBox&) const = default;
  friend void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "{\"" << box.title << "\", \"" << box.text << "\"}";
  }
};

// Every box shown is recorded here and closed at once, with its Yes button
// when it asks (as the save dialog does before it replaces a file), with OK
// otherwise.
extern std::vector<ShownBox> ShownBoxes;
// Set, the next box that asks is answered No instead; cleared by it and by
// StartTool.
extern bool AnswerNextNo;
// The status line as it read when each of them showed.
extern std::vector<std::string> StatusWhenBoxShown;

struct ShownSaveDialog {
  std::string title;
  std::string folder; /* where it opened */
  std::string name;   /* the file name it proposed */
};

// Every save dialog shown, answered at once with the next of SaveAnswers: a
// path to choose, or "" (or none left) to cancel.
extern std::vector<ShownSaveDialog> ShownSaveDialogs;
extern std::deque<std::string> SaveAnswers;
// Every address handed to the desktop.
extern std::vector<std::string> OpenedUrls;

// An empty folder for the port scan to look in, so that no port of this
// machine takes part. Header-only: the tests that start the tool in a process
// of their own use it without the rest of this support.
inline std::string NoPortsFolder() {
  const auto path = std::filesystem::temp_directory_path() / "varlona-no-ports";
  std::filesystem::create_directories(path);
  return path.string();
}

// Start the tool as at program start, with the port scan pointed at the given
// folders, by default at an empty one so that no port of this machine takes
// part, and with a port on the command line when one is given.
void StartTool(const std::string& sysRoot = "", const std::string& devRoot = "/dev",
               const std::string& portArgument = "");
void StopTool();
// Take every queued event and dispatch it, as the event loop does; false
// when a close of the main window ended the loop.
bool Pump();
// Press a button through its widget and run the handler.
void Press(int button);
// Choose the item with this text in the main window's menu and run its
// handler; false when the loop ended.
bool ChooseMenuItem(const std::string& text);
// Choose "Info..." in the main window's menu and run its handler; false when
// the loop ended.
bool ChooseInfoMenuItem();
// Open a control's context menu with a right click at a point of it (of
// its viewport for a list), as the platform does, choose the item with this caption and run
// its handler.
void ChooseContextMenuItem(int control, QPoint at, const std::string& caption);
// Select the item of a combo box that has this caption, as an operator picks it.
void Choose(int combo, const std::string& caption);
// Set the text of a field or of the port combo as an operator types it.
void Type(int field, const std::string& text);
// Open the port on the device at path through the window, as an operator
// does, and empty the log after it: a fixture's start on a test line.
void OpenPortThroughWindow(const std::string& path);
// The log's lines without their time stamps.
std::vector<std::string> LogTexts();
// The rows of a multi-column list, cells joined by '\n'.
std::vector<std::string> Rows(int list);
// The bytes of a file, "" when it cannot be read.
std::string FileText(const std::filesystem::path& path);

// The tool started and stopped around each test.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override { StartTool(); }
  void TearDown() override { StopTool(); }
};
