// The tab "Verlauf": the curves of the read block that TrendPlot draws, in
// the read tab's value format, fed by every read; the span, the following of
// the newest reading, the round trip; and the plot's clicks and its context
// menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/read_outcome.h"
#include "commands/value_formats.h"
#include "toolkit/trend_store.h"

// The most curves of one block.
constexpr int kMaxTrendSeries = 8;
// The entries of TrendSpanCombo and their spans in ms, 0 for everything.
struct TrendSpan {
  const char* caption;
  int64_t ms;
};
extern const TrendSpan kTrendSpans[5];
constexpr int kStartTrendSpan = 1; /* "10 Minuten" */

// The addresses that TrendRegistersField names: single addresses and ranges
// "a-b", separated by commas or blanks, in the order given, each once. False,
// with the note to show, for a text that is no such list.
bool ParseRegisterField(const std::string& text, std::vector<uint16_t>& addresses,
                        std::string& note);
// The first address of each curve of a block from start, count long, for
// the addresses asked for (none: the first four curves of the block): one
// per register, or one per register pair in the 32-bit formats, named by the
// pair's first address. Addresses outside the block are left out.
std::vector<uint16_t> TrendAddresses(const std::vector<uint16_t>& asked, uint16_t start,
                                     uint16_t count, ValueFormat format);
// How the curves of a format keep their values: the floats as floats,
// every other format as whole numbers.
TrendKind TrendKindOf(ValueFormat format);
// The value of each curve from a read's values, exactly as the "Wert" column
// means them: signed, a 32-bit integer or float of the pair, else the raw
// value.
std::vector<TrendValue> TrendValues(const std::vector<uint16_t>& addresses, uint16_t start,
                                    const std::vector<uint16_t>& values, ValueFormat format);

// The rows of the data points that TrendRegistersField names, by their
// names separated by commas, in its order, each name taking every row of
// that name, at most kMaxTrendSeries; empty for a field of addresses
// (ParseRegisterField) or none. False, with the note to show, for a field
// that is neither.
bool NamedPointRows(const std::string& field, std::vector<int>& rows, std::string& note);

// A read into the plot: a reading or a failure mark, new curves first when
// the block, the format or the field changed. While the field names data
// points, the reads of the read tab draw nothing.
void TrendRead(const ReadOutcome& read);
// A round of the data points into the plot, when the field names rows: a
// reading of their values scaled, or a failure mark when one of them
// failed; new curves first when the rows named changed. cyclic and roundMs
// tell whether the line goes on from the round before.
void TrendPointsRound(int64_t timeMs, int64_t logFrom, int64_t roundTripMicros, bool cyclic,
                      int64_t roundMs);
void TrendSpanCommand();
void TrendLiveCommand();
void TrendRoundTripCommand();
// A control event of TrendPlot, by its type.
void TrendPlotCommand(int type);
void SaveTrendPngCommand();
void SaveTrendCsvCommand();
void ClearTrendCommand();
// The start values of the tab's controls, and the plot's text while empty.
void ResetTrend();
