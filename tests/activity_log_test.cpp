// The activity log: hex dumps, frame lines, the newest line in view.
#include "commands/activity_log.h"

#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

namespace {

TEST(HexBytes, RendersEachByteAsTwoUpperCaseDigits) {
  const uint8_t mixed[] = {0x00, 0x0A, 0xFF};
  const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  struct Case {
    const uint8_t* bytes;
    int64_t n;
    std::string text;
  } cases[] = {
      {mixed, 3, "00 0A FF"},
      {request, 8, "01 03 00 00 00 0A C5 CD"},  // 23 characters: eight pairs, seven blanks
      {request, 1, "01"},
      {request, 0, ""},
      {request, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HexBytes(c.bytes, c.n), c.text) << c.n;
}

using ActivityLogTest = ToolTest;

TEST_F(ActivityLogTest, FrameLinesNameLabelAndLength) {
  ClearLog();
  const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  LogFrame("TX", request, 8);
  LogFrame("RX", request, 0);
  EXPECT_EQ(LogTexts(),
            (std::vector<std::string>{"TX (8 B): 01 03 00 00 00 0A C5 CD", "RX (0 B): "}));
}

TEST_F(ActivityLogTest, NewestLineIsSelectedEvenAfterTheOperatorPickedAnother) {
  TkSetState(LogView, 0);
  for (int i = 0; i < 300; ++i) {
    LogLine("Zeile " + std::to_string(i));
    ASSERT_EQ(TkGetState(LogView), TkItemCount(LogView) - 1);
  }
  TkSetState(LogView, 5);
  LogLine("zuletzt");
  EXPECT_EQ(TkGetState(LogView), TkItemCount(LogView) - 1);
  EXPECT_EQ(TkItemText(LogView, TkGetState(LogView)).substr(11), "zuletzt");
}

TEST_F(ActivityLogTest, LinesKeepTheirOrderAndTextUnchanged) {
  ClearLog();
  LogLine("eins");
  LogLine("  zwei <b>&amp;</b>");
  LogLine("");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"eins", "  zwei <b>&amp;</b>", ""}));
}

}  // namespace
