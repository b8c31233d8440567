// The fixture of the read and write commands' tests: the window on the line
// of a slave on a pseudo-terminal that holds its registers and bits in maps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "commands/control_ids.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

// 65536 holding registers, coils and discrete inputs, all 0 until set:
// reads answer from the maps, writes change them and are confirmed as a
// slave does.
class MapSlave {
 public:
  explicit MapSlave(PtySlave& line) {
    line.SetResponder([this](const std::vector<uint8_t>& request) -> std::optional<Reply> {
      const uint8_t function = request.size() > 1 ? request[1] : 0;
      if (function == 1 || function == 2 || function == 5 || function == 15) {
        std::map<uint16_t, uint8_t>& bits = function == 2 ? inputs : coils;
        return BitAnswer(
            request, [&bits](uint16_t address) { return bits[address]; },
            [this](uint16_t address, uint8_t bit) { coils[address] = bit; });
      }
      return RegisterAnswer(
          request, [this](uint16_t address) { return registers[address]; },
          [this](uint16_t address, uint16_t value) { registers[address] = value; });
    });
  }
  std::map<uint16_t, uint16_t> registers;
  std::map<uint16_t, uint8_t> coils;
  std::map<uint16_t, uint8_t> inputs;
};

// The window with the port open on a MapSlave's line.
class MapSlaveTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(line_.Ok());
    OpenPortThroughWindow(line_.Path());
  }
  // Answers shorter than expected wait out the whole receive timeout, so a
  // test that sends one shortens it first.
  void ShortenReceiveTimeout() { TkSetState(TimeoutSpin, 100); }

  PtySlave line_;
  MapSlave slave_{line_};
};
