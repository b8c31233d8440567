// Port discovery over a folder of candidates linked to pseudo-terminals.
#include "serial/port_scan.h"

#include <filesystem>
#include <memory>

#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "serial/link_settings.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {

// A tty class folder and a device folder. Each candidate is a class entry
// with a device behind it and a device node linked to a pseudo-terminal,
// or to nothing for a port that does not open.
class PortFolders {
 public:
  PortFolders() {
    root_ = fs::temp_directory_path() / ("varlona-scan-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys");
    fs::create_directories(root_ / "dev");
  }
  ~PortFolders() { fs::remove_all(root_); }
  // A candidate that opens; returns its device path.
  std::string Working(const std::string& name) {
    slaves_.push_back(std::make_unique<PtySlave>());
    Add(name, slaves_.back()->Path(), true);
    return Dev(name);
  }
  void Missing(const std::string& name) { Add(name, (root_ / "nothing").string(), true); }
  // An entry with no device behind it, like a virtual console.
  void Virtual(const std::string& name, const std::string& target) { Add(name, target, false); }
  std::string Sys() const { return (root_ / "sys").string(); }
  std::string DevRoot() const { return (root_ / "dev").string(); }
  std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }
  PtySlave& Slave(size_t i) { return *slaves_[i]; }

 private:
  void Add(const std::string& name, const std::string& target, bool device) {
    fs::create_directories(root_ / "sys" / name);
    if (device) fs::create_directories(root_ / "sys" / name / "device");
    fs::create_symlink(target, root_ / "dev" / name);
  }
  fs::path root_;
  std::vector<std::unique_ptr<PtySlave>> slaves_;
};

std::vector<std::string> PortList() {
  std::vector<std::string> items;
  for (int i = 0; i < TkItemCount(PortCombo); ++i) items.push_back(TkItemText(PortCombo, i));
  return items;
}

class PortScanTest : public ::testing::Test {
 protected:
  void TearDown() override { StopTool(); }
  PortFolders ports_;
};

TEST_F(PortScanTest, ListsThePortsThatOpenInNaturalOrder) {
  const std::string usb = ports_.Working("ttyUSB0");
  const std::string s10 = ports_.Working("ttyS10");
  const std::string s2 = ports_.Working("ttyS2");
  const std::string acm = ports_.Working("ttyACM0");
  ports_.Missing("ttyS0");
  ports_.Virtual("tty1", ports_.Slave(0).Path());
  StartTool(ports_.Sys(), ports_.DevRoot());

  EXPECT_EQ(PortList(), (std::vector<std::string>{acm, s2, s10, usb}));
  EXPECT_EQ(TkGetText(PortCombo), acm);
  EXPECT_EQ(LinkSettings.portName, acm);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Gefundene Ports: 4", "Bereit."}));
}

TEST_F(PortScanTest, TheOpenPortComesFirstAndStaysUndisturbed) {
  const std::string a = ports_.Working("ttyUSB0");
  const std::string b = ports_.Working("ttyUSB1");
  StartTool(ports_.Sys(), ports_.DevRoot());
  TkSetState(PortCombo, 1);
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  const SerialHandle open = PortHandle;

  TkClearItems(LogView);
  Press(ScanButton);
  EXPECT_EQ(PortList(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(TkGetText(PortCombo), b);
  EXPECT_EQ(LinkSettings.portName, b);
  EXPECT_EQ(PortHandle, open);
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{"Gefundene Ports: 2", "Portliste aktualisiert."}));
}

TEST_F(PortScanTest, TheOpenPortIsListedByItsNameEvenWhenItIsNoCandidate) {
  PtySlave other;
  ports_.Working("ttyS0");
  StartTool(ports_.Sys(), ports_.DevRoot());
  Type(PortCombo, other.Path());
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  Press(ScanButton);
  EXPECT_EQ(PortList(), (std::vector<std::string>{other.Path(), ports_.Dev("ttyS0")}));
}

TEST_F(PortScanTest, NamesDifferingInCaseOrSurroundingSpacesAreOneEntry) {
  StartTool();
  EXPECT_EQ(NormalizePortName("  /dev/TTYusb0 "), "/dev/ttyusb0");
  EXPECT_EQ(NormalizePortName("\tCOM3"), "\tcom3");
  EXPECT_EQ(NormalizePortName("   "), "");
  EXPECT_EQ(NormalizePortName("ÄÖÜ"), "äöü");
  TkAddItem(PortCombo, "COM3");
  EXPECT_TRUE(PortListContains(" com3  "));
  EXPECT_FALSE(PortListContains("COM30"));
}

// What is typed after the open is the name for the next open; the port that
// is open keeps its own name in the list and the status line.
TEST_F(PortScanTest, ANameTypedWhileAPortIsOpenDoesNotTakeItsPlace) {
  const std::string a = ports_.Working("ttyUSB0");
  const std::string b = ports_.Working("ttyUSB1");
  StartTool(ports_.Sys(), ports_.DevRoot());
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  Type(PortCombo, b);
  Press(ReadButton);
  Press(ScanButton);
  EXPECT_EQ(PortList(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Offen (" + a + " @ 9600 Baud, 8N1)");
}

TEST_F(PortScanTest, NothingFoundEmptiesTheFieldAndKeepsThePortName) {
  ports_.Missing("ttyUSB0");
  StartTool(ports_.Sys(), ports_.DevRoot());
  Type(PortCombo, "/dev/ttyUSB7");
  Press(ScanButton);
  EXPECT_EQ(TkGetText(PortCombo), "");
  EXPECT_EQ(LinkSettings.portName, "COM3");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Keine verfügbaren Ports gefunden.", "Bereit.",
                                                  "Keine verfügbaren Ports gefunden.",
                                                  "Portliste aktualisiert."}));
  ShownBoxes.clear();
  Press(OpenButton);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte einen Port wählen/eingeben."}}));
}

TEST_F(PortScanTest, AtMostSixtyFourCandidatesAreProbed) {
  for (int i = 0; i < 64; ++i) ports_.Missing("ttyS" + std::to_string(i));
  ports_.Working("ttyS64");
  StartTool(ports_.Sys(), ports_.DevRoot());
  EXPECT_EQ(TkItemCount(PortCombo), 0);
}

}  // namespace
