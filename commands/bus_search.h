// The bus search of the tab "Suchlauf": slave ids and line settings tried
// in their order, one probe per event of the toolkit's timer, each find a
// row of SearchResultList with its identity; "Übernehmen" takes a find over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial/serial_port.h"

struct ProbeOutcome;

// SearchWaitSpin: the wait for the first byte of an answer, in ms.
constexpr int kMinSearchWait = 20;
constexpr int kMaxSearchWait = 2000;
constexpr int kStartSearchWait = 100;

// The ids of a text such as "1-10, 17, 247": ids and ranges from 1 to 247,
// separated by commas, blanks around each; every id once, in the order first
// named. Empty for any other text (nothing, a range that runs backwards, an
// id out of range, anything but digits, dashes, commas and blanks).
std::vector<uint8_t> ParseIdList(const std::string& text);

// The 24 settings of a search of all baud rates and parities, common ones
// first, at the port's data bits (dataBits 0). No parity goes out with two
// stop bits, which a slave set to one reads as well.
const std::vector<SerialLine>& AllSearchSettings();
// The same at 7 and at 8 data bits, 48 settings, for Modbus ASCII, whose
// devices often use 7: 7E1, 7N2 and 7O1 beside 8E1, 8N2 and 8O1.
const std::vector<SerialLine>& AsciiSearchSettings();
// The settings a search of the open line tries: for ASCII those of
// AsciiSearchSettings, else AllSearchSettings.
const std::vector<SerialLine>& LineSearchSettings();

// One probe: a setting (an index into the settings searched) and an id.
struct Probe {
  int setting;
  uint8_t id;
};
// The quick pass: at each of settings settings, the ids of ids that are 1
// to 10 or 247, in their order.
std::vector<Probe> QuickPass(int settings, const std::vector<uint8_t>& ids);
// The full pass after it: the whole list at each setting where the quick
// pass found or heard something, in the order of the settings; at every
// setting when it heard nothing at all. The ids the quick pass tried are
// left out.
std::vector<Probe> FullPass(const std::vector<bool>& heard, const std::vector<uint8_t>& ids);

// What the bytes of a probe tell.
enum class ProbeAnswer {
  kSilent, /* nothing came, or a gateway said that nothing came */
  kHeard,  /* bytes that are no find, or line errors: something talks */
  kFound,  /* the id probed answered */
};
// What a probe's outcome is to the search: a find is its answer, well
// formed, or an exception to its function, but for a gateway's 0A and 0B;
// any other bytes are heard, as are line errors.
ProbeAnswer SearchAnswerOf(const ProbeOutcome& outcome);

// A find: the id, the line it answered at, what it answered ("FC03 OK",
// "Exception 02").
struct SearchFind {
  uint8_t id;
  SerialLine line;
  std::string answer;
};

// How a run of probes ended: through its plan or at the first find, by
// StopSearch, or because the port went away during a probe or between two.
enum class RunEnd { kCompleted, kStopped, kPortGone };

// The running search. Written only by the procedures below.
struct SearchRecord {
  bool running;
  std::vector<SerialLine> settings; /* searched: the 24, or the port's own alone */
  std::vector<uint8_t> ids;         /* of SearchIdsField, in its order */
  std::vector<Probe> plan;          /* the probes in order; the full pass added to it */
  size_t next;                      /* the next probe of plan */
  bool quickPass;                   /* plan holds the quick pass alone so far */
  std::vector<bool> heard;          /* per setting: something answered or talked */
  std::vector<bool> refused;        /* per setting: the port did not take it */
  bool lastHeard;                   /* the probe before brought bytes that were no find */
  SerialLine own;                   /* the port's line at the start, put back at the end */
  uint8_t function;                 /* of "Typ": 3, 4, 1 or 2 */
  uint16_t address;                 /* of "Startadresse" */
  int waitMs;                       /* SearchWaitSpin */
  bool stopAtFirst;                 /* SearchStopCheck */
  int64_t probes;                   /* sent whole, the identification requests left out */
  std::vector<SearchFind> finds;    /* one per row of SearchResultList */
  int64_t startMs;
  void (*whenDone)(RunEnd end); /* a run of the diagnosis: called at its end */
};
extern SearchRecord Search;

// "8E1": data bits, parity letter, stop bits.
std::string FormatText(int64_t dataBits, const SerialLine& line);
// The data bits of a line: its own, or where it leaves them to the port
// (0), the open port's.
int64_t DataBitsOf(const SerialLine& line);
// A line without settings of its own (over the network, but for RFC 2217)
// is searched for ids alone, and its texts name none.
bool HasSettings(const SerialLine& line);
// "19200 Baud, 8E1", with the line's data bits (DataBitsOf); "" for a line
// without settings.
std::string LineText(const SerialLine& line);
// "Suchlauf beendet: N Anfragen, K Geräte gefunden, T s."
std::string SearchSummary(int64_t probes, size_t finds, int64_t elapsedMs);
// "Suchlauf abgebrochen: Port getrennt nach N Anfragen, K Geräte gefunden."
std::string SearchLostSummary(int64_t probes, size_t finds);

// The handler of SearchButton: a search started, or the one running ended.
void SearchCommand();
// End a running search with its summary line and put the port's line back;
// nothing when none runs.
void StopSearch();
bool SearchRunning();
// The handler of the search timer: one probe, then the next turn.
void SearchTimerCommand();
// A port that went away ends a search as a read that meets it fails: the
// failure's line in the log, then the search's own last line, then the
// port closed and the box.
//
// A run of probes for the diagnosis: plan at settings, each probe waiting
// waitMs, on the search timer as a search's, ending at the first find. Its
// finds get their rows and log lines, without their identity, and it logs
// no summary; done is called at its end, the port's line put back. For a
// port gone, done comes after the failure's line and before the port is
// closed, so that the diagnosis logs its own last line between them. Each
// probe reads what the read tab's "Typ" and "Startadresse" name.
void StartProbeRun(const std::vector<SerialLine>& settings, const std::vector<Probe>& plan,
                   int waitMs, void (*done)(RunEnd end));
// The handler of ApplyFoundButton and of a double click on a row: the row's
// settings into the controls, and the port reopened with them when open.
void ApplyFoundCommand();
