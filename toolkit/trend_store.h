// The readings of the trend plot over time, and what drawing them takes: the
// points reduced to pixel columns and the labels of both axes. Plain C++
// without Qt, so that the plot control draws from it and the tests check it
// alone. Adding a reading costs the same however many there are: every
// column grows in chunks that never move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/chunked_column.h"

// A curve's values as they were read: the texts of its tooltip and of a
// saved table give them exactly, as the read tab writes them; only the
// drawing takes them as doubles.
enum class TrendKind : uint8_t {
  Integer,  /* whole numbers, exact to 64 bits; written in full */
  Float,    /* floating-point numbers, NaN and infinities too; written with 7 significant digits */
  Unsigned, /* whole numbers of 64 bits without a sign; written in full */
  Double,   /* as Float, written with 15 significant digits */
};
// One value of a curve; the curve's kind tells which member holds it.
union TrendValue {
  int64_t integer;
  uint64_t natural; /* of an Unsigned curve */
  double real;      /* of a Float or a Double curve */
};
inline TrendValue TrendInteger(int64_t value) {
  TrendValue v;
  v.integer = value;
  return v;
}
inline TrendValue TrendNatural(uint64_t value) {
  TrendValue v;
  v.natural = value;
  return v;
}
inline TrendValue TrendReal(double value) {
  TrendValue v;
  v.real = value;
  return v;
}

// The values of one curve summarised per block, so that a column of pixels
// over many readings is reduced in few steps.
constexpr int64_t kTrendBlock = ChunkedColumn<TrendValue>::kFirst;

// One curve: a value for every reading from its first on.
struct TrendSeries {
  std::string name;                /* "Register 0", as the legend names it after its source */
  std::string note;                /* after the name in the legend and in a saved table */
  std::vector<std::string> source; /* where it was read, coarsest first: port, slave */
  TrendKind kind = TrendKind::Float;
  std::string unit;                 /* of its values, named at the value axis; "" for none */
  bool roundTrip = false;           /* the round trip in ms, drawn on its own axis */
  int64_t firstRead = 0;            /* index of the reading of its first value */
  ChunkedColumn<TrendValue> values; /* one per reading since firstRead */
  std::vector<double> blockMin;     /* per kTrendBlock values, of those drawn; NaN when none is */
  std::vector<double> blockMax;
};

// Every reading of the plot: its time, the curves of each read block one
// after the other, the failed reads and where the line breaks.
struct TrendStore {
  ChunkedColumn<int64_t> times;    /* ms since 1970 of each good reading, rising */
  std::vector<int64_t> breaks;     /* readings with no line from the one before */
  std::vector<int64_t> failures;   /* times of the failed reads, rising; no readings */
  std::vector<TrendSeries> series; /* oldest first; the current block's at the end */
  size_t currentFirst = 0;         /* index of the current block's first curve */
  std::vector<bool> sourceShown;   /* per part of the sources: it differs between curves */
};

// New curves for the readings from now on, one per name, of the kind and
// the source given, each with the note; the round trip curve comes last.
// The curves before stay as they are.
void StartTrendSeries(TrendStore& store, const std::vector<std::string>& names,
                      const std::string& note = "", TrendKind kind = TrendKind::Float,
                      const std::vector<std::string>& source = {});
// The units of the current curves, one per name given at their start.
void SetTrendUnits(TrendStore& store, const std::vector<std::string>& units);
// What the value axis names: the units of the curves shown (shown[s] for
// store.series[s]), each once, in their order, joined by ", ".
std::string AxisUnits(const TrendStore& store, const std::vector<bool>& shown);
// A curve's name after the parts of its source that tell it from other
// curves: "Slave 3 · Register 0", or "Register 0" while every curve is of
// one slave.
std::string TrendSeriesName(const TrendStore& store, const TrendSeries& series);
// That with its note in brackets, as a legend shows it.
std::string TrendLegendName(const TrendStore& store, const TrendSeries& series);
// A value as a double for the drawing: NaN for one not drawn (NaN, infinite).
double TrendNumber(const TrendSeries& series, TrendValue value);
// A value as the read tab writes it: "16777217", "3,141593", "1,5E+10",
// "NaN", "+Unendlich".
std::string TrendValueText(TrendKind kind, TrendValue value);
// A good reading: one value per curve of the current block, the round trip
// last; a reading with another number of values is left out. breakBefore:
// no line from the reading before.
void AddTrendReading(TrendStore& store, int64_t timeMs, const std::vector<TrendValue>& values,
                     bool breakBefore);
// A failed read: a mark at its time, and no values.
void AddTrendFailure(TrendStore& store, int64_t timeMs);
void ClearTrend(TrendStore& store);
// The index of the first reading at or after timeMs (size when none).
int64_t FirstReadingFrom(const TrendStore& store, double timeMs);

// What a column of pixels draws of a curve: the readings that fall into it,
// by their first, last, lowest and highest value.
struct PlotColumn {
  int x; /* -1 and width for the readings just outside, so that lines leave the edges */
  double first, last, low, high;
  int64_t firstRead, lastRead; /* readings of first and last */
  bool joins;                  /* a line from the column before's last value to this one's first */
};
// The readings of a curve with times in [t0, t0 + width * msPerPixel)
// reduced to at most one column per pixel, with the nearest reading on
// either side outside.
std::vector<PlotColumn> ReduceToColumns(const TrendStore& store, const TrendSeries& series,
                                        double t0, double msPerPixel, int width);

struct AxisTick {
  double at; /* time in ms since 1970, or value */
  std::string label;
};
// Time ticks between t0 and t1 for an axis of width pixels at a local time
// utcOffsetSeconds from UTC, at least minSpacing pixels apart, on round local
// times: "08:15:02" below a minute apart, "08:15" below a day, and the date
// "25.12." at local midnight and for a day or more.
std::vector<AxisTick> TimeTicks(double t0, double t1, int width, int minSpacing,
                                int64_t utcOffsetSeconds);
// Value ticks at 1, 2 or 5 times a power of ten from low to high on an axis
// of height pixels, at least minSpacing apart, with a decimal comma.
std::vector<AxisTick> ValueTicks(double low, double high, int height, int minSpacing);
