// The trend plot's readings, their reduction to pixel columns and the labels
// of its axes.
#include "toolkit/trend_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "toolkit/number_text.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// How far a line looks back or ahead for the reading beside the view.
constexpr int64_t kMostLookAside = 4096;

void Widen(double& low, double& high, double value) {
  if (std::isnan(value)) return;
  if (std::isnan(low) || value < low) low = value;
  if (std::isnan(high) || value > high) high = value;
}

void AppendValue(TrendSeries& series, TrendValue value) {
  if (series.values.size % kTrendBlock == 0) {
    series.blockMin.push_back(kNone);
    series.blockMax.push_back(kNone);
  }
  series.values.Append(value);
  const double number = TrendNumber(series, value);
  Widen(series.blockMin.back(), series.blockMax.back(), number);
}

// The lowest and highest value of the curve's values from to to, the
// blocks' summaries taken where a whole block lies inside; the values of a
// part of a block lie one after the other.
void LowHigh(const TrendSeries& series, int64_t from, int64_t to, double& low, double& high) {
  low = high = kNone;
  auto values = [&](int64_t first, int64_t end) {
    const TrendValue* value = series.values.At(first);
    for (int64_t j = first; j < end; ++j) Widen(low, high, TrendNumber(series, *value++));
  };
  int64_t j = from;
  if (j % kTrendBlock != 0) {
    const int64_t blockEnd = std::min(to, (j / kTrendBlock + 1) * kTrendBlock);
    values(j, blockEnd);
    j = blockEnd;
  }
  for (; j + kTrendBlock <= to; j += kTrendBlock) {
    const size_t block = size_t(j / kTrendBlock);
    Widen(low, high, series.blockMin[block]);
    Widen(low, high, series.blockMax[block]);
  }
  if (j < to) values(j, to);
}

// A column of the curve's values from to to (indices of readings); false
// when none of them is drawn.
bool Column(const TrendSeries& series, int x, int64_t from, int64_t to, PlotColumn& column) {
  const int64_t base = series.firstRead;
  auto number = [&](int64_t i) { return TrendNumber(series, series.values[i - base]); };
  int64_t first = from, last = to - 1;
  while (first <= last && std::isnan(number(first))) ++first;
  if (first > last) return false;
  while (std::isnan(number(last))) --last;
  column.x = x;
  column.first = number(first);
  column.last = number(last);
  column.firstRead = first;
  column.lastRead = last;
  column.joins = false;
  LowHigh(series, first - base, last - base + 1, column.low, column.high);
  return true;
}

// Whether the sources of two curves differ in part k.
bool DiffersIn(const TrendSeries& a, const TrendSeries& b, size_t k) {
  const std::string none;
  return (k < a.source.size() ? a.source[k] : none) != (k < b.source.size() ? b.source[k] : none);
}

// A part of the sources is named where the curves differ in it.
void FindShownSources(TrendStore& store) {
  size_t parts = 0;
  for (const TrendSeries& series : store.series) parts = std::max(parts, series.source.size());
  store.sourceShown.assign(parts, false);
  if (store.series.empty()) return;
  const TrendSeries& first = store.series.front();
  for (size_t k = 0; k < parts; ++k) {
    for (const TrendSeries& series : store.series) {
      if (DiffersIn(first, series, k)) store.sourceShown[k] = true;
    }
  }
}

}  // namespace

void StartTrendSeries(TrendStore& store, const std::vector<std::string>& names,
                      const std::string& note, TrendKind kind,
                      const std::vector<std::string>& source) {
  store.currentFirst = store.series.size();
  for (size_t i = 0; i <= names.size(); ++i) {
    TrendSeries& series = store.series.emplace_back();
    series.roundTrip = i == names.size();
    series.name = series.roundTrip ? "Antwortzeit (ms)" : names[i];
    series.kind = series.roundTrip ? TrendKind::Float : kind;
    series.source = source;
    if (!series.roundTrip) series.note = note;
    series.firstRead = store.times.size;
  }
  FindShownSources(store);
}

void SetTrendUnits(TrendStore& store, const std::vector<std::string>& units) {
  for (size_t i = 0; i < units.size() && store.currentFirst + i < store.series.size(); ++i) {
    TrendSeries& series = store.series[store.currentFirst + i];
    if (!series.roundTrip) series.unit = units[i];
  }
}

std::string AxisUnits(const TrendStore& store, const std::vector<bool>& shown) {
  std::vector<std::string> units;
  for (size_t s = 0; s < store.series.size() && s < shown.size(); ++s) {
    const std::string& unit = store.series[s].unit;
    if (!shown[s] || unit.empty() || std::find(units.begin(), units.end(), unit) != units.end()) {
      continue;
    }
    units.push_back(unit);
  }
  std::string text;
  for (const std::string& unit : units) text += (text.empty() ? "" : ", ") + unit;
  return text;
}

std::string TrendSeriesName(const TrendStore& store, const TrendSeries& series) {
  std::string name;
  for (size_t k = 0; k < series.source.size() && k < store.sourceShown.size(); ++k) {
    if (store.sourceShown[k]) name += series.source[k] + " \u00b7 ";
  }
  return name + series.name;
}

std::string TrendLegendName(const TrendStore& store, const TrendSeries& series) {
  const std::string name = TrendSeriesName(store, series);
  return series.note.empty() ? name : name + " (" + series.note + ")";
}

double TrendNumber(const TrendSeries& series, TrendValue value) {
  if (series.kind == TrendKind::Integer) return double(value.integer);
  if (series.kind == TrendKind::Unsigned) return double(value.natural);
  return std::isfinite(value.real) ? value.real : kNone;
}

std::string TrendValueText(TrendKind kind, TrendValue value) {
  if (kind == TrendKind::Integer) return std::to_string(value.integer);
  if (kind == TrendKind::Unsigned) return std::to_string(value.natural);
  return RealText(value.real, kind == TrendKind::Double ? 15 : 7);
}

void AddTrendReading(TrendStore& store, int64_t timeMs, const std::vector<TrendValue>& values,
                     bool breakBefore) {
  if (values.size() != store.series.size() - store.currentFirst) return;
  if (breakBefore) store.breaks.push_back(store.times.size);
  store.times.Append(timeMs);
  for (size_t i = store.currentFirst; i < store.series.size(); ++i) {
    AppendValue(store.series[i], values[i - store.currentFirst]);
  }
}

void AddTrendFailure(TrendStore& store, int64_t timeMs) {
  store.failures.push_back(timeMs);
}

void ClearTrend(TrendStore& store) {
  store = TrendStore{};
}

int64_t FirstReadingFrom(const TrendStore& store, double timeMs) {
  int64_t low = 0, high = store.times.size;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (double(store.times[middle]) < timeMs) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::vector<PlotColumn> ReduceToColumns(const TrendStore& store, const TrendSeries& series,
                                        double t0, double msPerPixel, int width) {
  std::vector<PlotColumn> columns;
  const int64_t begin = series.firstRead, end = series.firstRead + series.values.size;
  if (begin == end || width <= 0 || msPerPixel <= 0) return columns;
  const int64_t lo = std::clamp(FirstReadingFrom(store, t0), begin, end);
  const int64_t hi = std::clamp(FirstReadingFrom(store, t0 + width * msPerPixel), begin, end);
  PlotColumn column{};
  // The last reading with a value before the view.
  for (int64_t i = lo - 1; i >= std::max(begin, lo - kMostLookAside); --i) {
    if (Column(series, -1, i, i + 1, column)) {
      columns.push_back(column);
      break;
    }
  }
  int64_t from = lo;
  for (int x = 0; x < width && from < hi; ++x) {
    const int64_t to = std::min(hi, FirstReadingFrom(store, t0 + (x + 1) * msPerPixel));
    if (to > from && Column(series, x, from, to, column)) columns.push_back(column);
    from = std::max(from, to);
  }
  for (int64_t i = hi; i < std::min(end, hi + kMostLookAside); ++i) {
    if (Column(series, width, i, i + 1, column)) {
      columns.push_back(column);
      break;
    }
  }
  // A line joins two columns unless a break lies between their readings.
  for (size_t c = 1; c < columns.size(); ++c) {
    auto at = std::upper_bound(store.breaks.begin(), store.breaks.end(), columns[c - 1].lastRead);
    columns[c].joins = at == store.breaks.end() || *at > columns[c].firstRead;
  }
  return columns;
}

std::vector<AxisTick> TimeTicks(double t0, double t1, int width, int minSpacing,
                                int64_t utcOffsetSeconds) {
  static const int64_t kSteps[] = {1,     2,     5,     10,    15,     30,     60,
                                   120,   300,   600,   900,   1800,   3600,   7200,
                                   10800, 21600, 43200, 86400, 172800, 604800, 2592000};
  std::vector<AxisTick> ticks;
  if (t1 <= t0 || width <= 0) return ticks;
  const double msPerPixel = (t1 - t0) / width;
  int64_t step = kSteps[std::size(kSteps) - 1];
  for (int64_t candidate : kSteps) {
    if (double(candidate) * 1000 / msPerPixel >= minSpacing) {
      step = candidate;
      break;
    }
  }
  const int64_t offsetMs = utcOffsetSeconds * 1000, stepMs = step * 1000;
  const int64_t firstLocal = int64_t(std::ceil((t0 + double(offsetMs)) / double(stepMs))) * stepMs;
  for (int64_t local = firstLocal; double(local - offsetMs) <= t1; local += stepMs) {
    const std::time_t seconds = std::time_t(local / 1000);
    std::tm shown{};
    gmtime_r(&seconds, &shown);
    char text[16];
    const bool midnight = shown.tm_hour == 0 && shown.tm_min == 0 && shown.tm_sec == 0;
    if (step >= 86400 || midnight) {
      std::snprintf(text, sizeof text, "%02d.%02d.", shown.tm_mday, shown.tm_mon + 1);
    } else if (step < 60) {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", shown.tm_hour, shown.tm_min, shown.tm_sec);
    } else {
      std::snprintf(text, sizeof text, "%02d:%02d", shown.tm_hour, shown.tm_min);
    }
    ticks.push_back({double(local - offsetMs), text});
  }
  return ticks;
}

std::vector<AxisTick> ValueTicks(double low, double high, int height, int minSpacing) {
  std::vector<AxisTick> ticks;
  if (!(high > low) || height <= 0) return ticks;
  const double least = (high - low) * minSpacing / height;
  const double power = std::pow(10.0, std::floor(std::log10(least)));
  double step = 10 * power;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= least) {
      step = factor * power;
      break;
    }
  }
  const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
  for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; ++k) {
    const double at = k * step;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, at == 0 ? 0.0 : at);
    ticks.push_back({at, WithDecimalComma(text)});
  }
  return ticks;
}
