// Port discovery over a folder of candidates linked to pseudo-terminals.
#include "serial/port_scan.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <memory>

#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "serial/link_settings.h"
#include "tests/port_folders.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace fs = std::filesystem;

namespace {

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

// An adapter pulled out while its port is open: the next command closes the
// port, the scan leaves it out while it is gone and lists it again once it
// is plugged back in, and it opens and answers.
TEST_F(PortScanTest, AnAdapterPulledOutAndPluggedInAgainIsListedAndOpensAgain) {
  const std::string usb = ports_.Working("ttyUSB0");
  StartTool(ports_.Sys(), ports_.DevRoot());
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  ports_.Slave(0).CloseFarEnd();
  ports_.Unplug("ttyUSB0");
  Press(ReadButton);
  EXPECT_FALSE(PortIsOpen());
  Press(ScanButton);
  EXPECT_EQ(PortList(), std::vector<std::string>{});

  EXPECT_EQ(ports_.Working("ttyUSB0"), usb);
  ports_.Slave(1).SetResponder([](const std::vector<uint8_t>& request) {
    return RegisterAnswer(request, [](uint16_t) { return uint16_t(5); });
  });
  Press(ScanButton);
  EXPECT_EQ(PortList(), std::vector<std::string>{usb});
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  Press(ReadButton);
  EXPECT_EQ(LogTexts().back().substr(0, 8), "    0x00");
}

// Linux names are case-sensitive: only blanks, tabs and line breaks around
// a name are dropped, and two names are one entry when they lead to the
// same device.
TEST_F(PortScanTest, NamesDifferingInSurroundingSpacesOrLeadingToOneDeviceAreOneEntry) {
  StartTool();
  EXPECT_EQ(NormalizePortName("  /dev/TTYusb0 "), "/dev/TTYusb0");
  EXPECT_EQ(NormalizePortName("\tCOM3\r\n"), "COM3");
  EXPECT_EQ(NormalizePortName("/dev/tty USB\t0"), "/dev/tty USB\t0");
  EXPECT_EQ(NormalizePortName("   "), "");
  EXPECT_EQ(NormalizePortName("ÄÖÜ"), "ÄÖÜ");
  TkAddItem(PortCombo, "COM3");
  EXPECT_TRUE(PortListContains(" COM3  "));
  EXPECT_FALSE(PortListContains("com3"));
  EXPECT_FALSE(PortListContains("COM30"));
  const std::string device = ports_.Working("ttyUSB0");
  TkAddItem(PortCombo, device);
  const fs::path link = fs::path(ports_.DevRoot()) / "by-hand";
  fs::create_symlink(device, link);
  EXPECT_TRUE(PortListContains(link.string()));
  EXPECT_FALSE(PortListContains(ports_.Working("ttyUSB1")));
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

// A scan that finds nothing leaves the field empty at the start, and what
// was typed before "Scannen" afterwards.
TEST_F(PortScanTest, NothingFoundKeepsTheFieldAndThePortName) {
  ports_.Missing("ttyUSB0");
  StartTool(ports_.Sys(), ports_.DevRoot());
  EXPECT_EQ(TkGetText(PortCombo), "");
  Type(PortCombo, "/dev/ttyUSB7");
  Press(ScanButton);
  EXPECT_EQ(TkGetText(PortCombo), "/dev/ttyUSB7");
  EXPECT_EQ(LinkSettings.portName, "COM3");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Keine verfügbaren Ports gefunden.", "Bereit.",
                                                  "Keine verfügbaren Ports gefunden.",
                                                  "Portliste aktualisiert."}));
  // Emptied, the field stays empty, and names no port.
  Type(PortCombo, "");
  Press(ScanButton);
  EXPECT_EQ(TkGetText(PortCombo), "");
  ShownBoxes.clear();
  Press(OpenButton);
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte einen Port wählen/eingeben."}}));
}

// A machine that reserves many UART ports, whose names sort before its
// adapters', still lists the adapter.
TEST_F(PortScanTest, ReservedUartsAreDroppedBeforeTheBound) {
  for (int i = 0; i < 80; ++i) {
    const std::string name = "ttyS" + std::to_string(i);
    ports_.Missing(name);
    ports_.Attribute("class/tty/" + name + "/type", "0");
  }
  const std::string usb = ports_.Working("ttyUSB0");
  StartTool(ports_.Sys(), ports_.DevRoot());
  EXPECT_EQ(PortList(), std::vector<std::string>{usb});
}

TEST_F(PortScanTest, AtMostSixtyFourCandidatesAreProbed) {
  for (int i = 0; i < 64; ++i) ports_.Missing("ttyS" + std::to_string(i));
  ports_.Working("ttyS64");
  StartTool(ports_.Sys(), ports_.DevRoot());
  EXPECT_EQ(TkItemCount(PortCombo), 0);
}

// The three kinds of port an operator meets, laid out as the kernel lays
// them out: an FTDI USB-serial converter, a CDC-ACM board and a UART of
// the serial core, whose port devices stand between the tty and the driver.
struct Bench {
  std::string ftdi, acm, uart;   /* device paths under their kernel names */
  std::string ftdiById, acmById; /* their stable names */
};

Bench BuildBench(PortFolders& ports) {
  Bench bench;
  const std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/";
  ports.Attribute(usb + "1-1/idVendor", "0403");
  ports.Attribute(usb + "1-1/idProduct", "6001");
  ports.Attribute(usb + "1-1/manufacturer", "FTDI");
  ports.Attribute(usb + "1-1/product", "FT232R USB UART");
  ports.Attribute(usb + "1-1/serial", "A50285BI");
  ports.Bound(usb + "1-1", "usb", "usb");
  ports.Bound(usb + "1-1/1-1:1.0", "usb", "ftdi_sio");
  ports.Bound(usb + "1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  bench.ftdi = ports.Port("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0");
  bench.ftdiById = ports.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

  ports.Attribute(usb + "1-2/idVendor", "2341");
  ports.Attribute(usb + "1-2/idProduct", "0043");
  ports.Attribute(usb + "1-2/manufacturer", "Arduino (www.arduino.cc)");
  ports.Attribute(usb + "1-2/serial", "7563331323335171E0E1");
  ports.Bound(usb + "1-2", "usb", "usb");
  ports.Bound(usb + "1-2/1-2:1.0", "usb", "cdc_acm");
  bench.acm = ports.Port("ttyACM0", usb + "1-2/1-2:1.0");
  bench.acmById =
      ports.ById("usb-Arduino__www.arduino.cc__0043_7563331323335171E0E1-if00", "ttyACM0");

  const std::string uart = "devices/platform/serial8250/";
  ports.Bound(uart, "platform", "serial8250");
  ports.Bound(uart + "serial8250:0", "serial-base", "ctrl");
  ports.Bound(uart + "serial8250:0/serial8250:0.0", "serial-base", "port");
  ports.Bound(uart + "serial8250:0/serial8250:0.1", "serial-base", "port");
  bench.uart = ports.Port("ttyS0", uart + "serial8250:0/serial8250:0.0");
  ports.Attribute("class/tty/ttyS0/type", "4");
  // A port the driver reserves where no chip answered.
  ports.Port("ttyS1", uart + "serial8250:0/serial8250:0.1");
  ports.Attribute("class/tty/ttyS1/type", "0");
  return bench;
}

std::string AccessibleDescription(int index) {
  auto* combo = qobject_cast<QComboBox*>(TkWidget(PortCombo));
  return combo->itemData(index, Qt::AccessibleDescriptionRole).toString().toStdString();
}

TEST_F(PortScanTest, EachPortIsListedOnceUnderItsKernelNameAndSaysWhatItIs) {
  const Bench bench = BuildBench(ports_);
  StartTool(ports_.Sys(), ports_.DevRoot());
  struct Row {
    std::string name, tooltip;
  } rows[] = {
      {bench.acm,
       "Arduino (www.arduino.cc)\nSeriennummer: 7563331323335171E0E1\nUSB-ID: 2341:0043\n"
       "Treiber: cdc_acm\nFester Name: " +
           bench.acmById},
      {bench.uart, "Treiber: serial8250"},
      {bench.ftdi,
       "FTDI FT232R USB UART\nSeriennummer: A50285BI\nUSB-ID: 0403:6001\nTreiber: ftdi_sio\n"
       "Fester Name: " +
           bench.ftdiById},
  };
  ASSERT_EQ(TkItemCount(PortCombo), int(std::size(rows)));
  for (int i = 0; i < TkItemCount(PortCombo); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(TkItemText(PortCombo, i), rows[i].name);
    EXPECT_EQ(TkItemTooltip(PortCombo, i), rows[i].tooltip);
    EXPECT_EQ(AccessibleDescription(i), rows[i].tooltip);
  }
}

// A stable name typed into the field opens the adapter; the open port is
// then listed by that name, with what it is, and its kernel name, held by
// this program's lock, is not listed a second time.
TEST_F(PortScanTest, AStableNameOpensAndIsTheOpenPortsEntry) {
  const Bench bench = BuildBench(ports_);
  StartTool(ports_.Sys(), ports_.DevRoot());
  Type(PortCombo, bench.ftdiById);
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  EXPECT_EQ(LogTexts().back(), "Port geöffnet: " + bench.ftdiById);
  // The status line holds the whole name and shows it shortened in its
  // middle, the line settings at its end whole.
  const std::string status = "Status: Offen (" + bench.ftdiById + " @ 9600 Baud, 8N1)";
  EXPECT_EQ(TkGetText(StatusLabel), status);
  auto* label = qobject_cast<QLabel*>(TkWidget(StatusLabel));
  const QString shown = label->text();
  EXPECT_TRUE(shown.startsWith("Status: Offen (")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("-port0 @ 9600 Baud, 8N1)")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
  EXPECT_EQ(label->accessibleName().toStdString(), status);
  Press(ScanButton);
  EXPECT_EQ(PortList(), (std::vector<std::string>{bench.ftdiById, bench.acm, bench.uart}));
  EXPECT_EQ(TkItemTooltip(PortCombo, 0),
            "FTDI FT232R USB UART\nSeriennummer: A50285BI\nUSB-ID: 0403:6001\nTreiber: ftdi_sio\n"
            "Fester Name: " +
                bench.ftdiById);
}

TEST_F(PortScanTest, APortHeldByAnotherProgramsLockIsLeftOutOneHeldByItsExclusiveFlagIsNot) {
  const std::string locked = ports_.Working("ttyUSB0");
  const std::string exclusive = ports_.Working("ttyUSB1");
  const std::string free = ports_.Working("ttyUSB2");
  // Another program's hold, here through descriptors of this process: the
  // scan reads the lock table, whoever holds the lock.
  const int lockHolder = open(locked.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(flock(lockHolder, LOCK_EX | LOCK_NB), 0);
  const int exclusiveHolder = open(exclusive.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(ioctl(exclusiveHolder, TIOCEXCL), 0);

  StartTool(ports_.Sys(), ports_.DevRoot());
  EXPECT_EQ(PortList(), (std::vector<std::string>{exclusive, free}));
  Press(OpenButton);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(LogTexts().back(),
            "    Grund: belegt \u2013 ein anderes Programm hat den Port geöffnet.");

  close(lockHolder);
  Press(ScanButton);
  EXPECT_EQ(PortList(), (std::vector<std::string>{locked, exclusive, free}));
  close(exclusiveHolder);
}

// Opening a tty raises DTR and RTS, which resets many boards: the scan at
// start-up and on "Scannen" looks at sysfs and the device nodes only.
TEST_F(PortScanTest, TheScanOpensNoDevice) {
  BuildBench(ports_);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (size_t i = 0; i < ports_.Slaves(); ++i) {
    ASSERT_GE(inotify_add_watch(watch, ports_.Slave(i).Path().c_str(), IN_OPEN), 0);
  }
  StartTool(ports_.Sys(), ports_.DevRoot());
  Press(ScanButton);
  ASSERT_EQ(TkItemCount(PortCombo), 3);
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "a device was opened";

  // The watch sees an open.
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  EXPECT_GT(read(watch, events, sizeof events), 0);
  close(watch);
}

}  // namespace
