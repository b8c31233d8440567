// The tab "Verlauf" through the window: the register field and the curves of
// each format, the plot drawn offscreen with its curves and failure marks,
// reads through the window into the plot, and the plot's clicks and saves.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QThread>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/point_list.h"
#include "commands/trend_commands.h"
#include "commands/value_formats.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/plot_view.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

using Addresses = std::vector<uint16_t>;

TEST(ParseRegisterField, TakesRangesAndSingleAddresses) {
  struct Case {
    const char* text;
    Addresses addresses;
  } cases[] = {
      {"", {}},           {"0-3, 10", {0, 1, 2, 3, 10}},     {"10 2,2 ,  7-7", {10, 2, 7}},
      {"65535", {65535}}, {"0-7", {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    Addresses addresses;
    std::string note;
    EXPECT_TRUE(ParseRegisterField(c.text, addresses, note)) << c.text << ": " << note;
    EXPECT_EQ(addresses, c.addresses) << c.text;
  }
}

// "Register:" names data points by their names, separated by commas; a
// field of addresses names none; anything else is refused.
TEST(NamedPointRows, NamesOfDataPointsOrAddresses) {
  PointRows.assign(10, PointRow{});
  const char* names[] = {"Spannung L1", "Strom, L1", "Druck", "Druck", "10",
                         "a",           "b",         "c",     "d",     "e"};
  for (size_t i = 0; i < PointRows.size(); ++i) PointRows[i].point.name = names[i];
  struct Case {
    std::string field;
    bool taken;
    std::vector<int> rows;
    std::string note;
  } cases[] = {
      {"Spannung L1", true, {0}, ""},
      {" Druck ,Spannung L1", true, {2, 3, 0}, ""},
      {"0-3, 10", true, {}, ""},
      {"10", true, {}, ""},
      {"", true, {}, ""},
      {"a, b, c, d, e, Druck", true, {5, 6, 7, 8, 9, 2, 3}, ""},
      {"a, b, c, d, e, Druck, Spannung L1, 10", false, {}, "Register: höchstens 8 Verläufe."},
      {"Strom, L1",
       false,
       {},
       "Register: „Strom, L1“ ist weder eine Angabe wie „0-3, 10“ noch eine "
       "Liste von Namen der Datenpunkte."},
  };
  for (const Case& c : cases) {
    std::vector<int> rows = {99};
    std::string note;
    EXPECT_EQ(NamedPointRows(c.field, rows, note), c.taken) << c.field;
    EXPECT_EQ(rows, c.rows) << c.field;
    if (!c.taken) {
      EXPECT_EQ(note, c.note) << c.field;
    }
  }
  PointRows.clear();
}

TEST(ParseRegisterField, RefusesWhatIsNoListOfAddresses) {
  struct Case {
    const char* text;
    const char* note;
  } cases[] = {
      {"a", "Register: „a“ ist keine Angabe wie „0-3, 10“."},
      {"3-1", "Register: „3-1“ ist keine Angabe wie „0-3, 10“."},
      {"1-", "Register: „1-“ ist keine Angabe wie „0-3, 10“."},
      {"-1", "Register: „-1“ ist keine Angabe wie „0-3, 10“."},
      {"65536", "Register: „65536“ ist keine Angabe wie „0-3, 10“."},
      {"0-8", "Register: höchstens 8 Verläufe."},
      {"0-3, 5-9", "Register: höchstens 8 Verläufe."},
  };
  for (const Case& c : cases) {
    Addresses addresses;
    std::string note;
    EXPECT_FALSE(ParseRegisterField(c.text, addresses, note)) << c.text;
    EXPECT_EQ(note, c.note) << c.text;
    EXPECT_TRUE(addresses.empty()) << c.text;
  }
}

TEST(TrendAddresses, OneCurvePerRegisterOrPerPairOfThe32BitFormats) {
  struct Case {
    Addresses asked;
    uint16_t start, count;
    ValueFormat format;
    Addresses curves;
  } cases[] = {
      {{}, 100, 10, ValueFormat::HexDecimal, {100, 101, 102, 103}},
      {{}, 100, 2, ValueFormat::Signed16, {100, 101}},
      {{}, 100, 10, ValueFormat::Float32ABCD, {100, 102, 104, 106}},
      {{}, 100, 5, ValueFormat::Int32CDAB, {100, 102}},  // the odd last register: no curve
      {{103, 100, 101, 120}, 100, 10, ValueFormat::Int32ABCD, {102, 100}},
      {{0, 65535}, 65535, 2, ValueFormat::HexDecimal, {0, 65535}},  // past 65535 to 0
      {{5}, 0, 5, ValueFormat::Binary, {}},
      {{}, 100, 11, ValueFormat::Int64HGFEDCBA, {100, 104}},  // three left: no curve
      {{107, 101}, 100, 8, ValueFormat::Float64ABCDEFGH, {104, 100}},
      {{}, 100, 3, ValueFormat::Text, {100, 101, 102}},  // a text: its registers raw
      {{}, 100, 2, ValueFormat::Bcd, {100, 101}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrendAddresses(c.asked, c.start, c.count, c.format), c.curves)
        << c.start << " " << c.count << " " << int(c.format);
  }
}

// A curve's value written as the plot's tooltip and table write it is the
// "Wert" cell of its register, to the last digit: the integers that a
// 32-bit float took for their neighbours, the largest, every float's text.
TEST(TrendValues, ThePlotWritesEachValueAsTheWertColumnDoes) {
  const struct {
    std::vector<uint16_t> registers;
    ValueFormat format;
  } cases[] = {
      {{0x0100, 0x0001}, ValueFormat::Int32ABCD},  // 16777217
      {{0x0100, 0x0003}, ValueFormat::Int32ABCD},  // 16777219
      {{0x7FFF, 0xFFFF}, ValueFormat::Int32ABCD},  // 2147483647
      {{0x0000, 0x8000}, ValueFormat::Int32CDAB},  // -2147483648
      {{0xFFFE, 0xFFFF}, ValueFormat::Int32CDAB},  // -2
      {{0x4049, 0x0FDB}, ValueFormat::Float32ABCD},
      {{0x0FDB, 0x4049}, ValueFormat::Float32CDAB},
      {{0x4950, 0xDB0F}, ValueFormat::Float32BADC},
      {{0xDB0F, 0x4950}, ValueFormat::Float32DCBA},
      {{0x5060, 0xB574}, ValueFormat::Float32ABCD},  // 1,5E+10
      {{0x0066, 0x0000}, ValueFormat::Float32ABCD},  // 9,367365E-39, subnormal
      {{0x7FC0, 0x0000}, ValueFormat::Float32ABCD},  // NaN
      {{0xFF80, 0x0000}, ValueFormat::Float32ABCD},  // -Unendlich
      {{0xFFFF}, ValueFormat::Signed16},
      {{0xFFFF}, ValueFormat::HexDecimal},
      {{0x8001}, ValueFormat::Binary},
      // 64 bits to the last digit, past the 53 bits of a double.
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, ValueFormat::UInt64ABCDEFGH},
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}, ValueFormat::UInt64ABCDEFGH},
      {{0x8000, 0x0000, 0x0000, 0x0001}, ValueFormat::Int64ABCDEFGH},
      {{0x0001, 0x0000, 0x0000, 0x0020}, ValueFormat::Int64HGFEDCBA},
      {{0xFFFF, 0xFFFF}, ValueFormat::UInt32CDAB},
      {{0x4009, 0x21FB, 0x5444, 0x2D18}, ValueFormat::Float64ABCDEFGH},  // pi to 15 digits
      {{0x7FF0, 0x0000, 0x0000, 0x0000}, ValueFormat::Float64ABCDEFGH},  // +Unendlich
      {{0x0000, 0x0000, 0x0000, 0x0100}, ValueFormat::Float64GHEFCDAB},  // 1,39067116124321E-309
      {{0x1234}, ValueFormat::Bcd},
      {{0x12A4}, ValueFormat::Bcd},  // NaN, no 12?4 to draw
  };
  for (const auto& c : cases) {
    const std::vector<TrendValue> curve = TrendValues({0}, 0, c.registers, c.format);
    ASSERT_EQ(curve.size(), 1u);
    const std::vector<std::string> wert =
        FormatValues(c.format, c.registers, int(c.registers.size()));
    const std::string expected = wert.empty() || c.format == ValueFormat::Binary
                                     ? std::to_string(c.registers[0])
                                 : wert[0] == "12?4" ? "NaN"
                                                     : wert[0];
    EXPECT_EQ(TrendValueText(TrendKindOf(c.format), curve[0]), expected)
        << c.registers[0] << " " << int(c.format);
  }
}

// 2026-12-25 07:00:00 UTC.
constexpr int64_t kMorning = 1798182000000;

int CountColour(const QImage& image, QRgb colour, QRect within) {
  int n = 0;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - qRed(colour)) < 40 &&
          std::abs(pixel.green() - qGreen(colour)) < 40 &&
          std::abs(pixel.blue() - qBlue(colour)) < 40) {
        ++n;
      }
    }
  }
  return n;
}

class TrendTabTest : public ToolTest {
 protected:
  QWidget* Plot() { return TkWidget(TrendPlot); }
  QImage Drawn() {
    TkSetState(ModePanel, 4);
    Pump();
    return Plot()->grab().toImage();
  }
};

TEST_F(TrendTabTest, ThePlotDrawsItsCurvesAndARedMarkForEachFailure) {
  EXPECT_EQ(Plot()->accessibleName().toStdString(), "Verlauf");
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            "Noch keine Werte: „Lesen“ mit „Zyklisch“ starten.");
  TkSetState(TrendSpanCombo, 0);  // one minute
  Pump();
  TkPlotStartSeries(TrendPlot, {"Register 0", "Register 1"}, "", TrendKind::Integer, {});
  // 50 s of readings at 100 ms: a rising line and a square wave; failures at
  // 20 s and 40 s.
  for (int i = 0; i < 500; ++i) {
    const int64_t t = kMorning + i * 100;
    if (i == 200 || i == 400) {
      TkPlotAddFailure(TrendPlot, t);
      continue;
    }
    TkPlotAddReading(TrendPlot, t, {TrendInteger(i), TrendInteger((i / 50) % 2 ? 300 : 100)}, 2.5,
                     i == 0);
  }
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(), "Register 0: 499; Register 1: 300");
  const QImage image = Drawn();
  const QRect inside(70, 30, image.width() - 90, image.height() - 60);
  EXPECT_GT(CountColour(image, qRgb(0x1f, 0x5f, 0xbf), inside), 200);  // the first curve
  EXPECT_GT(CountColour(image, qRgb(0x2c, 0xa0, 0x2c), inside), 200);  // the second
  // The legend above the area: a square of each curve's colour.
  const QRect legend(64, 0, image.width() - 64, 24);
  EXPECT_EQ(CountColour(image, qRgb(0x1f, 0x5f, 0xbf), legend), 81);
  EXPECT_EQ(CountColour(image, qRgb(0x2c, 0xa0, 0x2c), legend), 81);
  // Two red marks at the bottom of the area, a sixth of a minute apart.
  const QRect axis(60, image.height() - 40, image.width() - 60, 25);
  EXPECT_GT(CountColour(image, qRgb(0xd0, 0x10, 0x10), axis), 20);
  std::vector<int> redColumns;
  for (int x = axis.left(); x <= axis.right(); ++x) {
    if (CountColour(image, qRgb(0xd0, 0x10, 0x10), QRect(x, axis.top(), 1, axis.height())) > 0) {
      if (redColumns.empty() || x > redColumns.back() + 3) redColumns.push_back(x);
    }
  }
  ASSERT_EQ(redColumns.size(), 2u);

  // The round trip as one more curve, in grey, on its own axis.
  EXPECT_EQ(CountColour(image, qRgb(0x70, 0x70, 0x70), inside), 0);
  TkSetState(TrendRoundTripCheck, 1);
  EXPECT_GT(CountColour(Drawn(), qRgb(0x70, 0x70, 0x70), inside), 200);

  // The wheel zooms the time axis; following the newest reading, the right
  // edge stays on it.
  const size_t all = TkPlotVisible(TrendPlot).times.size();
  EXPECT_EQ(all, 498u);
  QWheelEvent in(QPointF(300, 200), Plot()->mapToGlobal(QPointF(300, 200)), QPoint(),
                 QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  for (int i = 0; i < 4; ++i) QApplication::sendEvent(Plot(), &in);
  const TkPlotTable zoomed = TkPlotVisible(TrendPlot);
  EXPECT_NEAR(double(zoomed.times.size()), 60000 * 0.8 * 0.8 * 0.8 * 0.8 / 100, 3);
  EXPECT_EQ(zoomed.times.back(), kMorning + 499 * 100);
  // Not following, it zooms around the pointer: the time under it stays.
  TkSetState(TrendLiveCheck, 0);
  Pump();
  const double areaWidth = Plot()->width() - 64 - 48;  // the round trip's axis on the right
  auto underPointer = [&] {
    double t0, t1;
    PlotOf(TrendPlot)->View(t0, t1);
    return std::pair(t0 + (300 - 64) * (t1 - t0) / areaWidth, t1 - t0);
  };
  const auto [before, wide] = underPointer();
  QApplication::sendEvent(Plot(), &in);
  const auto [after, narrow] = underPointer();
  EXPECT_NEAR(after, before, 1);
  EXPECT_NEAR(narrow, wide * 0.8, 1);
  TkSetState(TrendLiveCheck, 1);
  Pump();

  // "Verlauf löschen" empties it.
  ChooseContextMenuItem(TrendPlot, QPoint(100, 100), "Verlauf löschen");
  const QImage cleared = Drawn();
  EXPECT_EQ(CountColour(cleared, qRgb(0x1f, 0x5f, 0xbf), inside), 0);
  EXPECT_EQ(CountColour(cleared, qRgb(0xd0, 0x10, 0x10), axis), 0);
}

// A minute of readings 1 ms apart, a hundred to a pixel column: the one
// reading far above the others stands as a bar from the line to the top.
TEST_F(TrendTabTest, ASpikeAmongAHundredReadingsToAColumnIsDrawn) {
  TkSetState(TrendSpanCombo, 0);  // one minute
  Pump();
  TkPlotStartSeries(TrendPlot, {"Register 0"}, "", TrendKind::Integer, {});
  for (int i = 0; i < 60000; ++i) {
    TkPlotAddReading(TrendPlot, kMorning + i, {TrendInteger(i == 31234 ? 100 : 0)}, 2.5, i == 0);
  }
  const QImage image = Drawn();
  const int height = image.height() - 24 - 22;
  int tallest = 0;
  for (int x = 70; x < image.width() - 20; ++x) {
    tallest =
        std::max(tallest, CountColour(image, qRgb(0x1f, 0x5f, 0xbf), QRect(x, 24, 1, height)));
  }
  EXPECT_GT(tallest, height * 8 / 10);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The tool on a line whose slave answers register a with a float pair at
// 0 and 1 (pi) and 100 + a elsewhere, and bit a with a % 2.
class TrendReadTest : public TrendTabTest {
 protected:
  void SetUp() override {
    TrendTabTest::SetUp();
    ASSERT_TRUE(line_.Ok());
    line_.SetResponder([](const std::vector<uint8_t>& request) {
      if (request.size() > 1 && request[1] <= 2) {
        return BitAnswer(request, [](uint16_t a) { return uint8_t(a % 2); });
      }
      return RegisterAnswer(request, [](uint16_t a) {
        return uint16_t(a == 0 ? 0x4049 : a == 1 ? 0x0FDB : 100 + a);
      });
    });
    OpenPortThroughWindow(line_.Path());
    char name[] = "/tmp/varlona-trend-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    TrendTabTest::TearDown();
    fs::remove_all(folder_);
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, Plot()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Plot(), &event);
    Pump();
  }

  PtySlave line_;
  fs::path folder_;
};

TEST_F(TrendReadTest, EveryReadAddsAReadingToTheCurvesOfItsFormat) {
  Type(ReadCountField, "4");
  Choose(FormatCombo, "32 Bit Gleitkomma (ABCD)");
  Press(ReadButton);
  Press(ReadButton);
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            "Register 0: 3,141593; Register 2: 9,367365E-39")
      << "one curve per register pair";
  TkPlotTable table = TkPlotVisible(TrendPlot);
  EXPECT_EQ(table.names, (std::vector<std::string>{"Register 0 (32 Bit Gleitkomma (ABCD))",
                                                   "Register 2 (32 Bit Gleitkomma (ABCD))"}));
  EXPECT_EQ(table.times.size(), 2u);

  // Another format and a field: new curves, the old ones kept.
  Choose(FormatCombo, "Hex / Dezimal");
  Type(TrendRegistersField, "3, 2");
  Press(ReadButton);
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(), "Register 3: 103; Register 2: 102");
  table = TkPlotVisible(TrendPlot);
  ASSERT_EQ(table.names.size(), 4u);
  EXPECT_EQ(table.names[2], "Register 3");
  ASSERT_EQ(table.times.size(), 3u);
  EXPECT_EQ(table.values[2 * 4 + 2].integer, 103);
  EXPECT_FALSE(table.present[2 * 4 + 0]);

  // A field that is refused: a note, and the first four drawn.
  Type(TrendRegistersField, "0-9");
  Press(ReadButton);
  Pump();
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            "Register 0: 16457; Register 1: 4059; Register 2: 102; Register 3: 103");
}

// The reads of another slave or another port start curves of their own,
// named by the slave or the port where more than one is plotted, in the
// legend, the description and the saved table alike.
TEST_F(TrendReadTest, TheReadsOfAnotherSlaveOrPortStartCurvesOfTheirOwn) {
  Type(ReadCountField, "2");
  Press(ReadButton);
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(), "Register 0: 16457; Register 1: 4059")
      << "one slave: no name of it";
  TkSetState(SlaveIdSpin, 3);
  Press(ReadButton);
  const TrendStore& store = PlotOf(TrendPlot)->Store();
  EXPECT_EQ(store.series.size(), 6u) << "two curves and the round trip for each slave";
  EXPECT_EQ(store.series[0].values.size, 1);
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            "Slave 3 \u00b7 Register 0: 16457; Slave 3 \u00b7 Register 1: 4059");

  PtySlave other;
  ASSERT_TRUE(other.Ok());
  other.SetResponder([](const std::vector<uint8_t>& request) {
    return RegisterAnswer(request, [](uint16_t a) { return uint16_t(7 + a); });
  });
  OpenPortThroughWindow(other.Path());
  Press(ReadButton);
  const std::string port = other.Path() + " \u00b7 Slave 3 \u00b7 ";
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            port + "Register 0: 7; " + port + "Register 1: 8");

  TkSetState(ModePanel, 4);
  Pump();
  const fs::path csv = folder_ / "werte.csv";
  SaveAnswers = {csv.string()};
  ChooseContextMenuItem(TrendPlot, QPoint(100, 100), "Als CSV speichern...");
  const std::string text = FileText(csv);
  const std::string first = line_.Path() + " \u00b7 Slave 1 \u00b7 ";
  const std::string third = line_.Path() + " \u00b7 Slave 3 \u00b7 ";
  EXPECT_TRUE(text.starts_with("Zeit;" + first + "Register 0;" + first + "Register 1;" + third +
                               "Register 0;" + third + "Register 1;" + port + "Register 0;" + port +
                               "Register 1\n"))
      << text;
  EXPECT_NE(text.find(";16457;4059;;;;\n"), std::string::npos) << text;
  EXPECT_NE(text.find(";;;;;7;8\n"), std::string::npos) << text;
}

// A 32-bit integer past 2^24 and the largest one, in the description, the
// tooltip and the saved table to the last digit, as "Wert" shows them.
TEST_F(TrendReadTest, ThePlotKeepsEveryIntegerToTheLastDigit) {
  line_.SetResponder([](const std::vector<uint8_t>& request) {
    static const uint16_t kRegisters[] = {0x0100, 0x0001, 0x7FFF, 0xFFFF};
    return RegisterAnswer(request, [](uint16_t a) { return a < 4 ? kRegisters[a] : uint16_t(0); });
  });
  Type(ReadCountField, "4");
  Choose(FormatCombo, "32 Bit ganzzahlig (ABCD)");
  // One curve alone, in the middle of the height: its tooltip.
  Type(TrendRegistersField, "0");
  Press(ReadButton);
  TkSetState(ModePanel, 4);
  Pump();
  const QPoint at(Plot()->width() - 16, 24 + (Plot()->height() - 24 - 22) / 2 + 5);
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, Plot()->mapToGlobal(at));
  QApplication::sendEvent(Plot(), &help);
  const std::string tooltip = QToolTip::text().toStdString();
  EXPECT_TRUE(tooltip.ends_with("\nRegister 0: 16777217")) << tooltip;
  QToolTip::hideText();

  Type(TrendRegistersField, "");
  Press(ReadButton);
  EXPECT_EQ(Plot()->accessibleDescription().toStdString(),
            "Register 0: 16777217; Register 2: 2147483647");
  const fs::path csv = folder_ / "werte.csv";
  SaveAnswers = {csv.string()};
  ChooseContextMenuItem(TrendPlot, QPoint(100, 100), "Als CSV speichern...");
  const std::string text = FileText(csv);
  EXPECT_NE(text.find(";16777217;;\n"), std::string::npos) << text;
  EXPECT_NE(text.find(";;16777217;2147483647\n"), std::string::npos) << text;
}

// Another type, start or count of the block: new curves, the old ones kept.
TEST_F(TrendReadTest, EachNewReadBlockStartsNewCurves) {
  Type(ReadAddressField, "2");
  Type(ReadCountField, "2");
  Press(ReadButton);
  const struct {
    int field; /* ReadTypeCombo chosen, else a field typed */
    const char* text;
    size_t curves;
    const char* description;
  } changes[] = {
      {ReadAddressField, "3", 2, "Register 3: 103; Register 4: 104"},
      {ReadCountField, "3", 3, "Register 3: 103; Register 4: 104; Register 5: 105"},
      {ReadTypeCombo, "Input (FC 04)", 3, "Register 3: 103; Register 4: 104; Register 5: 105"},
      {ReadTypeCombo, "Coils (FC 01)", 3, "Coil 3: 1; Coil 4: 0; Coil 5: 1"},
      {ReadTypeCombo, "Discrete Inputs (FC 02)", 3, "Eingang 3: 1; Eingang 4: 0; Eingang 5: 1"},
  };
  const TrendStore& store = PlotOf(TrendPlot)->Store();
  for (const auto& change : changes) {
    SCOPED_TRACE(change.text);
    const size_t before = store.series.size();
    if (change.field == ReadTypeCombo) {
      Choose(ReadTypeCombo, change.text);
    } else {
      Type(change.field, change.text);
    }
    Press(ReadButton);
    Press(ReadButton);
    EXPECT_EQ(Plot()->accessibleDescription().toStdString(), change.description);
    EXPECT_EQ(store.currentFirst, before);
    EXPECT_EQ(store.series.size(), before + change.curves + 1);  // and the round trip
    EXPECT_EQ(store.series[before].values.size, 2);
  }
  EXPECT_EQ(store.series[0].name, "Register 2");
  EXPECT_EQ(store.series[0].values.size, 1);
}

// The newest reading is drawn in the last column and counts in the value
// axis; near a reading the tooltip tells its time and value, elsewhere it is
// the plot's own.
TEST_F(TrendReadTest, TheNewestReadingIsDrawnAtTheRightEdgeWithItsTooltip) {
  Type(ReadCountField, "1");
  Press(ReadButton);
  TkSetState(ModePanel, 4);
  Pump();
  // The newest reading's local time, day to millisecond.
  const int64_t newest = TkPlotVisible(TrendPlot).times.back();
  const std::time_t seconds = std::time_t(newest / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::vector<int> time = {local.tm_mday, local.tm_mon + 1, local.tm_hour,
                                 local.tm_min,  local.tm_sec,     int(newest % 1000)};
  // One value, in the middle of the height; the newest at the right edge.
  const int middle = 24 + (Plot()->height() - 24 - 22) / 2;
  const QImage image = Drawn();
  EXPECT_GT(
      CountColour(image, qRgb(0x1f, 0x5f, 0xbf), QRect(Plot()->width() - 20, middle - 4, 10, 8)),
      3);
  auto tooltipAt = [this](QPoint at) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, Plot()->mapToGlobal(at));
    QApplication::sendEvent(Plot(), &help);
    return QToolTip::text().toStdString();
  };
  // Near the reading: its time in the first line, told by its numbers in
  // the order of day, month, hour, minute, second and millisecond, and the
  // curve with its value in the second.
  const std::string near = tooltipAt(QPoint(Plot()->width() - 16, middle + 5));
  const size_t lineEnd = near.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << near;
  std::vector<int> told;
  const std::string first = near.substr(0, lineEnd);
  for (size_t at = first.find_first_of("0123456789"); at != std::string::npos;
       at = first.find_first_of("0123456789", at)) {
    const size_t end = first.find_first_not_of("0123456789", at);
    told.push_back(std::stoi(first.substr(at, end - at)));
    at = end;
  }
  EXPECT_EQ(told, time) << near;
  EXPECT_EQ(near.substr(lineEnd + 1), "Register 0: 16457");
  // Away from it: the plot's own.
  EXPECT_EQ(tooltipAt(QPoint(Plot()->width() - 16, middle + 60)), TkGetTooltip(TrendPlot));
  EXPECT_EQ(tooltipAt(QPoint(100, middle)), TkGetTooltip(TrendPlot));
  QToolTip::hideText();
}

// The readings of a cyclic read are one line, broken off from a read
// longer ago than three intervals and the timeout; unchanged answers are not
// logged, so a click on the newest selects the lines of the first.
TEST_F(TrendReadTest, ACyclicReadDrawsOneLineAndAClickFindsTheLoggedRead) {
  Type(ReadCountField, "2");
  TkSetState(TimeoutSpin, 200);  // reads more than 350 ms apart are not joined
  TkSetState(IntervalSpin, kMinPollInterval);
  Press(ReadButton);
  for (int i = 0; i < 60; ++i) {
    QThread::msleep(10);
    Pump();
  }
  TkSetState(CyclicCheck, 1);
  Pump();
  const size_t logged = LogTexts().size();
  Press(ReadButton);
  for (int i = 0; i < 2000 && TkPlotVisible(TrendPlot).times.size() < 6; ++i) {
    QThread::msleep(2);
    Pump();
  }
  Press(ReadButton);  // "Stopp"
  const TrendStore& store = PlotOf(TrendPlot)->Store();
  ASSERT_GE(store.times.size, 6);
  // A break before the read by hand and after the pause, none within.
  EXPECT_EQ(store.breaks, (std::vector<int64_t>{0, 1}));

  // A pixel column of 0.1 s: the cyclic read's in the last ones, the read
  // by hand 0.6 s before; the click in the last column.
  Choose(TrendSpanCombo, "1 Minute");
  TkSetState(ModePanel, 4);
  Pump();
  const QPoint newest(Plot()->width() - 13, Plot()->height() / 2);
  Mouse(QEvent::MouseButtonPress, newest, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, newest, Qt::NoButton);
  // The cyclic read logged its first read only.
  const std::vector<std::string> log = LogTexts();
  std::vector<int> sent;
  for (size_t i = logged; i < log.size(); ++i) {
    if (log[i].starts_with("TX ")) sent.push_back(int(i));
  }
  ASSERT_EQ(sent.size(), 1u);
  std::string first;
  for (int i = sent[0]; i < sent[0] + 4; ++i)
    first.append(first.empty() ? "" : "\n").append(TkItemText(LogView, i));
  EXPECT_EQ(TkSelectedCount(LogView), 4);
  EXPECT_EQ(TkSelectionText(LogView), first);
}

TEST_F(TrendReadTest, AClickSelectsTheLogLinesOfThatRead) {
  Type(ReadCountField, "2");
  Press(ReadButton);
  Press(ReadButton);
  TkSetState(ModePanel, 4);
  Pump();
  // Following the newest reading, it stands at the right edge.
  const QPoint newest(Plot()->width() - 14, Plot()->height() / 2);
  Mouse(QEvent::MouseButtonPress, newest, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, newest, Qt::NoButton);
  const std::string selected = TkSelectionText(LogView);
  EXPECT_EQ(TkSelectedCount(LogView), 4) << selected;  // TX, RX, the summary, the registers
  EXPECT_NE(selected.find("TX (8 B)"), std::string::npos) << selected;
  EXPECT_NE(selected.find("OK: FC03"), std::string::npos) << selected;

  // "Log löschen" takes the lines: a click then selects nothing.
  Press(ClearLogButton);
  Mouse(QEvent::MouseButtonPress, newest, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, newest, Qt::NoButton);
  EXPECT_EQ(TkSelectedCount(LogView), 0);
  EXPECT_EQ(TkPlotVisible(TrendPlot).times.size(), 2u) << "the log's clearing leaves the plot";
}

TEST_F(TrendReadTest, DraggingStopsTheFollowingAndADoubleClickShowsAll) {
  Press(ReadButton);
  TkSetState(ModePanel, 4);
  Pump();
  ASSERT_EQ(TkGetState(TrendLiveCheck), 1);
  const QPoint from(300, 200);
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(QEvent::MouseMove, from + QPoint(60, 0), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, from + QPoint(60, 0), Qt::NoButton);
  EXPECT_EQ(TkGetState(TrendLiveCheck), 0);
  // Dragged to the right, the newest reading left the view.
  EXPECT_TRUE(TkPlotVisible(TrendPlot).times.empty());

  QMouseEvent twice(QEvent::MouseButtonDblClick, from, Plot()->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Plot(), &twice);
  Pump();
  EXPECT_EQ(TkItemText(TrendSpanCombo, TkGetState(TrendSpanCombo)), "Alles");
  EXPECT_EQ(TkGetState(TrendLiveCheck), 1);
  EXPECT_EQ(TkPlotVisible(TrendPlot).times.size(), 1u);
  double t0, t1;
  PlotOf(TrendPlot)->View(t0, t1);
  const int64_t reading = PlotOf(TrendPlot)->Store().times[0];
  EXPECT_LE(t0, double(reading));
  EXPECT_LT(double(reading), t1) << "the view ends before t1";
}

TEST_F(TrendReadTest, TheContextMenuSavesThePlotAsPngAndItsReadingsAsCsv) {
  Type(ReadCountField, "4");
  Press(ReadButton);
  Press(ReadButton);
  TkSetState(ModePanel, 4);
  Pump();
  const fs::path png = folder_ / "bild.png", csv = folder_ / "werte.csv";
  SaveAnswers = {png.string(), csv.string()};
  ChooseContextMenuItem(TrendPlot, QPoint(100, 100), "Als PNG speichern...");
  ChooseContextMenuItem(TrendPlot, QPoint(100, 100), "Als CSV speichern...");
  ASSERT_EQ(ShownSaveDialogs.size(), 2u);
  EXPECT_EQ(ShownSaveDialogs[0].title, "Verlauf als PNG speichern");
  EXPECT_EQ(FileText(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
  const std::string text = FileText(csv);
  EXPECT_TRUE(text.starts_with("Zeit;Register 0;Register 1;Register 2;Register 3\n")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_NE(text.find(";16457;4059;102;103\n"), std::string::npos) << text;
  const std::vector<std::string> log = LogTexts();
  EXPECT_EQ(log.back(), "Verlauf gespeichert: " + csv.string() + " (2 Zeilen)");
  EXPECT_EQ(log[log.size() - 2], "Verlauf gespeichert: " + png.string());
}

}  // namespace
