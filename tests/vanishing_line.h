// The far end of a line that goes away when a test says so, as an adapter
// pulled out or a device server that dies: a pseudo-terminal whose master
// end is closed, or the simulator serving RFC 2217 on the loopback, killed.
// The event loop stepped up to a moment of a command that runs on a timer,
// so that the line can go between two of its turns, and what the window
// shows once the line's going ended such a command.
#pragma once

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "commands/control_ids.h"
#include "modbus/result_text.h"
#include "modbus/transaction_families.h"
#include "serial/link_settings.h"
#include "tests/pty_slave.h"
#include "tests/simulator_process.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

class VanishingLine {
 public:
  // A pseudo-terminal with a scripted slave, Pty().
  VanishingLine() : pty_(std::make_unique<PtySlave>()) {}
  // The simulator with these options and "--rfc2217 0".
  explicit VanishingLine(std::vector<std::string> simulatorArgs) {
    simulatorArgs.insert(simulatorArgs.begin(), {"--rfc2217", "0"});
    simulator_ = std::make_unique<Simulator>(simulatorArgs);
  }
  ~VanishingLine() {
    if (vanishing_.joinable()) vanishing_.join();
  }
  VanishingLine(const VanishingLine&) = delete;
  VanishingLine& operator=(const VanishingLine&) = delete;

  // The name the tool opens: /dev/pts/N or rfc2217://127.0.0.1:PORT.
  std::string Path() const { return pty_ ? pty_->Path() : simulator_->Path(); }
  PtySlave* Pty() { return pty_.get(); }
  // Gone now, once this returns.
  void Vanish() {
    if (pty_) {
      pty_->CloseFarEnd();
    } else {
      simulator_->Stop(SIGKILL);
    }
  }
  // Gone afterMs from now, while the test's thread waits in the tool.
  void VanishAfter(int64_t afterMs) {
    if (pty_) {
      pty_->CloseFarEndAfter(afterMs);
      return;
    }
    vanishing_ = std::thread([this, afterMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      simulator_->Stop(SIGKILL);
    });
  }

 private:
  std::unique_ptr<PtySlave> pty_;
  std::unique_ptr<Simulator> simulator_;
  std::thread vanishing_;
};

// Events dispatched one by one, as the event loop takes them, until done
// holds; false when it does not within timeoutMs.
inline bool DispatchUntil(const std::function<bool()>& done, int64_t timeoutMs = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    TkEvent event;
    if (TkPollEvent(event)) {
      DispatchEvent(event);
    } else {
      QThread::msleep(1);
    }
  }
  return true;
}

// A command ended by the line's going, as a read that meets it fails: the
// failure's line, then the command's own last line, lastLine, then the port
// closed before the box showed. No setting was called refused, and no line
// begins with finished, which a command that ran to its end logs.
inline void ExpectEndedByPortGone(const std::string& lastLine, const std::string& finished) {
  using Lines = std::vector<std::string>;
  const Lines log = LogTexts();
  const std::string gone = ResultText(ReadPortGone);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Lines(log.end() - 3, log.end()), (Lines{"! " + gone, lastLine, "Port geschlossen."}));
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Fehler", gone}}));
  EXPECT_EQ(StatusWhenBoxShown, (Lines{"Status: Port geschlossen"}));
  for (const std::string& head : {std::string("Suchlauf: Der Port nimmt"), finished}) {
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& line) { return line.rfind(head, 0) == 0; }),
              0)
        << head;
  }
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(TkGetText(StatusLabel), "Status: Port geschlossen");
  EXPECT_EQ(TkGetText(SearchButton), "Suchen");
}
