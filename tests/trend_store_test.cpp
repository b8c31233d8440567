// The trend plot's readings without Qt: the reduction to pixel columns keeps
// every spike and every break at every zoom, new curves leave the old ones
// alone, and the axis labels fit each span.
#include "toolkit/trend_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// 2026-12-25 07:00:00 UTC, 08:00 in Berlin.
constexpr int64_t kMorning = 1798182000000;

// 100,000 readings 1 ms apart of one curve, all 0 but a spike up at one and
// down at another.
TrendStore Flat(int64_t up, int64_t down) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0"});
  for (int64_t i = 0; i < 100000; ++i) {
    AddTrendReading(store, kMorning + i,
                    {TrendReal(i == up     ? 1000.0
                               : i == down ? -5.0
                                           : 0.0),
                     TrendReal(1.0)},
                    false);
  }
  return store;
}

TEST(ReduceToColumns, KeepsEverySpikeAtEveryZoom) {
  const TrendStore store = Flat(54321, 77777);
  struct Case {
    double t0, msPerPixel;
    int width;
  } cases[] = {
      {double(kMorning), 100000.0 / 7, 7},        // everything in a few pixels
      {double(kMorning), 100.0, 1000},            // everything, 100 readings a pixel
      {double(kMorning), 100000.0 / 1920, 1920},  // a wide window
      {kMorning + 54000.0, 1.0, 600},             // one reading a pixel, the spike up only
      {kMorning + 54300.0, 0.1, 500},             // zoomed in past the readings
  };
  for (const Case& c : cases) {
    const auto columns = ReduceToColumns(store, store.series[0], c.t0, c.msPerPixel, c.width);
    ASSERT_FALSE(columns.empty());
    EXPECT_LE(columns.size(), size_t(c.width) + 2);
    double high = -1e9, low = 1e9;
    int x = -2;
    for (const PlotColumn& column : columns) {
      EXPECT_GT(column.x, x);
      x = column.x;
      EXPECT_TRUE(column.joins || &column == &columns.front());
      if (column.x < 0 || column.x >= c.width) continue;
      high = std::max(high, column.high);
      low = std::min(low, column.low);
    }
    const double end = c.t0 + c.width * c.msPerPixel;
    auto inView = [&](int64_t i) { return kMorning + i >= c.t0 && kMorning + i < end; };
    EXPECT_EQ(high, inView(54321) ? 1000.0 : 0.0) << c.width << " " << c.msPerPixel;
    EXPECT_EQ(low, inView(77777) ? -5.0 : 0.0) << c.width << " " << c.msPerPixel;
  }
}

TEST(ReduceToColumns, TheSpikeStandsInTheColumnOfItsTime) {
  const TrendStore store = Flat(54321, -1);
  const auto columns = ReduceToColumns(store, store.series[0], double(kMorning), 100.0, 1000);
  const auto spike = std::find_if(columns.begin(), columns.end(),
                                  [](const PlotColumn& c) { return c.high == 1000.0; });
  ASSERT_NE(spike, columns.end());
  EXPECT_EQ(spike->x, 543);
  EXPECT_EQ(spike->low, 0.0);
}

// A panned view draws its line on to both edges: the last reading with a
// number before the view stands left of it (x -1), the first after it right
// of it (x = width), a reading without a number passed over.
TEST(ReduceToColumns, APannedViewLooksAsideToTheReadingsBesideIt) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0"});
  // Readings each second, 15 s without a number.
  for (int64_t s = 0; s < 20; ++s) {
    AddTrendReading(store, kMorning + s * 1000,
                    {TrendReal(s == 15 ? std::nan("") : double(s)), TrendReal(1.0)}, false);
  }
  const struct {
    double t0;
    double before, after; /* the readings beside the view */
  } cases[] = {
      {kMorning + 5500.0, 5, 12},  // 6 s to 11 s in view
      {kMorning + 8500.0, 8, 16},  // 9 s to 14 s, 15 s passed over
  };
  for (const auto& c : cases) {
    const auto columns = ReduceToColumns(store, store.series[0], c.t0, 1000.0, 6);
    ASSERT_EQ(columns.size(), 8u) << c.before;
    EXPECT_EQ(columns.front().x, -1);
    EXPECT_EQ(columns.front().first, c.before);
    EXPECT_EQ(columns.back().x, 6);
    EXPECT_EQ(columns.back().first, c.after);
    EXPECT_TRUE(columns.back().joins);
  }
}

TEST(ReduceToColumns, BreaksStayAndFailuresDoNotBreak) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0"});
  // Readings each second; a failure at 5 s; a break before 10 s (a new run).
  for (int64_t s = 0; s < 20; ++s) {
    if (s == 5) {
      AddTrendFailure(store, kMorning + s * 1000);
    } else {
      AddTrendReading(store, kMorning + s * 1000, {TrendReal(double(s)), TrendReal(1.0)}, s == 10);
    }
  }
  ASSERT_EQ(store.failures, std::vector<int64_t>{kMorning + 5000});
  EXPECT_EQ(store.times.size, 19) << "a failure is a mark, no reading";
  struct Case {
    double msPerPixel;
    int width;
  } cases[] = {{100.0, 200}, {1000.0, 20}, {4000.0, 5}};
  for (const Case& c : cases) {
    const auto columns =
        ReduceToColumns(store, store.series[0], double(kMorning), c.msPerPixel, c.width);
    int unjoined = 0;
    for (size_t i = 1; i < columns.size(); ++i) {
      if (columns[i].joins) continue;
      ++unjoined;
      EXPECT_EQ(columns[i].first, 10.0) << c.width;
    }
    EXPECT_EQ(unjoined, c.width == 5 ? 0 : 1) << c.width;  // 4 s a pixel: 8 to 11 in one column
    for (const PlotColumn& column : columns) EXPECT_FALSE(std::isnan(column.first));
  }
}

TEST(ReduceToColumns, ANewBlockStartsNewCurvesAndKeepsTheOld) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0", "Register 1"});
  AddTrendReading(store, kMorning, {TrendReal(1), TrendReal(2), TrendReal(0.5)}, true);
  AddTrendReading(store, kMorning + 1000, {TrendReal(3), TrendReal(4), TrendReal(0.5)}, false);
  StartTrendSeries(store, {"Register 10"});
  AddTrendReading(store, kMorning + 2000, {TrendReal(7), TrendReal(0.6)}, true);
  ASSERT_EQ(store.series.size(), 5u);  // two and the round trip, one and the round trip
  EXPECT_EQ(store.currentFirst, 3u);
  EXPECT_EQ(store.series[1].values.size, 2);
  EXPECT_TRUE(store.series[2].roundTrip);
  EXPECT_EQ(store.series[3].name, "Register 10");
  EXPECT_EQ(store.series[3].firstRead, 2);
  const auto old = ReduceToColumns(store, store.series[1], double(kMorning), 10.0, 300);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[1].last, 4.0);
  const auto fresh = ReduceToColumns(store, store.series[3], double(kMorning), 10.0, 300);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].x, 200);
}

// The value axis names the units of the curves in view, each once; the
// round trip has its own axis and no unit here.
TEST(AxisUnits, TheUnitsOfTheCurvesShownEachOnce) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0"});
  StartTrendSeries(store, {"Spannung L1 (V)", "Strom L1 (A)", "Spannung L2 (V)", "Status"});
  SetTrendUnits(store, {"V", "A", "V", ""});
  ASSERT_EQ(store.series.size(), 7u);
  EXPECT_EQ(store.series[2].unit, "V");
  EXPECT_EQ(store.series[6].unit, "") << "the round trip";
  EXPECT_EQ(AxisUnits(store, {true, true, true, true, true, true, true}), "V, A");
  EXPECT_EQ(AxisUnits(store, {true, true, false, false, true, true, true}), "V");
  EXPECT_EQ(AxisUnits(store, {true, true, false, false, false, true, true}), "");
}

TEST(TimeTicks, FitEachSpanOnRoundLocalTimes) {
  const int64_t berlin = 3600;
  const double end = kMorning + 15 * 60000.0 + 2137;  // 08:15:02.137 local
  struct Case {
    double span;
    const char* first; /* label */
    const char* second;
  } cases[] = {
      {60e3, "08:14:10", "08:14:20"},      // 1 minute: every 10 s
      {600e3, "08:06", "08:08"},           // 10 minutes: every 2 minutes
      {3600e3, "07:20", "07:30"},          // 1 hour: every 10 minutes
      {8 * 3600e3, "01:00", "02:00"},      // 8 hours: every hour
      {24 * 3600e3, "09:00", "12:00"},     // a day: every 3 hours, midnight by its date
      {14 * 86400e3, "13.12.", "15.12."},  // two weeks: every other day
  };
  for (const Case& c : cases) {
    const auto ticks = TimeTicks(end - c.span, end, 600, 70, berlin);
    ASSERT_GE(ticks.size(), 3u) << c.span;
    EXPECT_EQ(ticks[0].label, c.first) << c.span;
    EXPECT_EQ(ticks[1].label, c.second) << c.span;
    const double pixels = (ticks[1].at - ticks[0].at) * 600 / c.span;
    EXPECT_GE(pixels, 70) << c.span;
    EXPECT_LT(pixels, 3 * 70) << c.span;
    for (const AxisTick& tick : ticks) {
      EXPECT_GE(tick.at, end - c.span);
      EXPECT_LE(tick.at, end);
    }
  }
  const auto day = TimeTicks(end - 24 * 3600e3, end, 600, 70, berlin);
  EXPECT_TRUE(
      std::any_of(day.begin(), day.end(), [](const AxisTick& t) { return t.label == "25.12."; }));
  // The same instant in New York's winter.
  EXPECT_EQ(TimeTicks(end - 60e3, end, 600, 70, -5 * 3600)[0].label, "02:14:10");
}

TEST(ValueTicks, RoundStepsWithADecimalComma) {
  struct Case {
    double low, high;
    int height;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 100, 300, {"0", "20", "40", "60", "80", "100"}},
      {-0.5, 0.5, 200, {"-0,4", "-0,2", "0,0", "0,2", "0,4"}},
      {12.31, 12.36, 150, {"12,32", "12,34", "12,36"}},
      {0, 65535, 400, {"0", "10000", "20000", "30000", "40000", "50000", "60000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const AxisTick& tick : ValueTicks(c.low, c.high, c.height, 40))
      labels.push_back(tick.label);
    EXPECT_EQ(labels, c.labels) << c.low << ".." << c.high;
  }
}

// The integers past 2^24 that a 32-bit float took for one, and the largest
// of 32 and 64 bits: kept and written to the last digit; the floats as the
// read tab writes them.
TEST(TrendValueText, TheValuesAreKeptAndWrittenAsRead) {
  const int64_t integers[] = {16777217, 16777219,  2147483647, -2147483648LL,
                              65535,    INT64_MAX, INT64_MIN};
  TrendStore store;
  StartTrendSeries(store, {"Register 0"}, "", TrendKind::Integer);
  for (size_t i = 0; i < std::size(integers); ++i) {
    AddTrendReading(store, kMorning + int64_t(i) * 1000,
                    {TrendInteger(integers[i]), TrendReal(1.0)}, false);
  }
  const TrendSeries& curve = store.series[0];
  for (size_t i = 0; i < std::size(integers); ++i) {
    EXPECT_EQ(TrendValueText(curve.kind, curve.values[int64_t(i)]), std::to_string(integers[i]));
  }
  // One reading a column: the columns draw them apart.
  const auto columns = ReduceToColumns(store, curve, double(kMorning), 1000.0, 2);
  ASSERT_EQ(columns.size(), 3u);  // and the reading right of the view
  EXPECT_EQ(columns[0].first, 16777217.0);
  EXPECT_EQ(columns[1].first, 16777219.0);

  const struct {
    double value;
    const char* text;
  } floats[] = {
      {double(3.14159274f), "3,141593"},
      {1.5e10, "1,5E+10"},
      {double(9.367365e-39f), "9,367365E-39"},
      {-0.5, "-0,5"},
      {NAN, "NaN"},
      {INFINITY, "+Unendlich"},
      {-INFINITY, "-Unendlich"},
  };
  for (const auto& f : floats) {
    EXPECT_EQ(TrendValueText(TrendKind::Float, TrendReal(f.value)), f.text);
  }
}

// What is no number is kept and written, but not drawn, nor counted in the
// value axis.
TEST(ReduceToColumns, DrawsNoNaNNorInfinity) {
  TrendStore store;
  StartTrendSeries(store, {"Register 0"});
  const double values[] = {1.0, NAN, INFINITY, 3.0, -INFINITY};
  for (size_t i = 0; i < std::size(values); ++i) {
    AddTrendReading(store, kMorning + int64_t(i), {TrendReal(values[i]), TrendReal(1.0)}, false);
  }
  const auto columns = ReduceToColumns(store, store.series[0], double(kMorning), 5.0, 1);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].low, 1.0);
  EXPECT_EQ(columns[0].high, 3.0);
  EXPECT_EQ(columns[0].last, 3.0);
  EXPECT_TRUE(std::isinf(store.series[0].values[2].real));
}

// The curves of each port and slave apart, named by what tells them apart.
TEST(TrendSeriesName, NamesThePortAndTheSlaveWhereTheCurvesDiffer) {
  struct Case {
    std::vector<std::vector<std::string>> sources; /* one block of "Register 0" each */
    std::vector<std::string> names;
  } cases[] = {
      {{{"/dev/pts/1", "Slave 1"}}, {"Register 0"}},
      {{{"/dev/pts/1", "Slave 1"}, {"/dev/pts/1", "Slave 1"}}, {"Register 0", "Register 0"}},
      {{{"/dev/pts/1", "Slave 1"}, {"/dev/pts/1", "Slave 3"}},
       {"Slave 1 \u00b7 Register 0", "Slave 3 \u00b7 Register 0"}},
      {{{"/dev/pts/1", "Slave 1"}, {"tcp://127.0.0.1:502", "Slave 1"}},
       {"/dev/pts/1 \u00b7 Register 0", "tcp://127.0.0.1:502 \u00b7 Register 0"}},
      {{{"/dev/pts/1", "Slave 1"}, {"tcp://127.0.0.1:502", "Slave 3"}},
       {"/dev/pts/1 \u00b7 Slave 1 \u00b7 Register 0",
        "tcp://127.0.0.1:502 \u00b7 Slave 3 \u00b7 Register 0"}},
  };
  for (const Case& c : cases) {
    TrendStore store;
    for (const auto& source : c.sources) {
      StartTrendSeries(store, {"Register 0"}, "", TrendKind::Integer, source);
    }
    std::vector<std::string> names;
    for (const TrendSeries& series : store.series) {
      if (!series.roundTrip) names.push_back(TrendSeriesName(store, series));
    }
    EXPECT_EQ(names, c.names) << c.sources.size();
  }
  TrendStore store;
  StartTrendSeries(store, {"Register 0"}, "32 Bit Gleitkomma (ABCD)", TrendKind::Float,
                   {"/dev/pts/1", "Slave 3"});
  StartTrendSeries(store, {"Register 0"}, "", TrendKind::Integer, {"/dev/pts/1", "Slave 4"});
  EXPECT_EQ(TrendLegendName(store, store.series[0]),
            "Slave 3 \u00b7 Register 0 (32 Bit Gleitkomma (ABCD))");
  EXPECT_EQ(TrendSeriesName(store, store.series[1]), "Slave 3 \u00b7 Antwortzeit (ms)");
}

}  // namespace

namespace {

TEST(ChunkedColumn, KeepsEveryValueAcrossTheGrowingAndTheFixedChunks) {
  ChunkedColumn<int64_t> column;
  const int64_t n = ChunkedColumn<int64_t>::kInGrowing + 3 * ChunkedColumn<int64_t>::kChunk + 5;
  for (int64_t i = 0; i < n; ++i) column.Append(i * 7);
  ASSERT_EQ(column.size, n);
  for (int64_t i = 0; i < n; i += 1 + i / 1000) ASSERT_EQ(column[i], i * 7) << i;
  EXPECT_EQ(column[n - 1], (n - 1) * 7);
  EXPECT_EQ(column.chunks.size(), size_t(ChunkedColumn<int64_t>::kGrowing + 4));
}

}  // namespace
