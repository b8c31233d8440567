// Listening to a bus: the listening port, its input in turns of the event
// loop, the rows and log lines of what is heard, the search of the line's
// settings, and the capture file.
#include "commands/bus_monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "commands/activity_log.h"
#include "commands/bus_search.h"
#include "commands/control_ids.h"
#include "commands/heard_texts.h"
#include "commands/port_commands.h"
#include "commands/save_commands.h"
#include "modbus/frame_cutter.h"
#include "modbus/pcap_file.h"
#include "modbus/result_text.h"
#include "modbus/transaction_families.h"
#include "modbus/transaction_pairing.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"
#include "serial/wire_time.h"
#include "toolkit/toolkit.h"

namespace {

// The listening, and the search of the settings. Written only by the
// procedures below.
struct MonitorRecord {
  bool running = false;        /* listening with the top row's settings */
  bool detecting = false;      /* "Einstellungen erkennen" runs */
  SerialHandle port = kNoPort; /* the listening port, kNoPort when none */
  std::string portName{};      /* as opened */
  FrameCutter cutter{};
  TransactionPairing pairing{};
  int64_t wallOffsetMicros = 0; /* wall clock less the reads' clock */
  int64_t charMicros = 0;       /* one character's wire time */
  int64_t timeoutMs = 0;        /* the top row's timeout: how long an answer is waited for */
  std::vector<uint8_t> ids{};   /* of MonitorIdsField; empty for all */
  int64_t sinceMicros = 0; /* the reads' clock when counting began: the start or "Liste leeren" */
  int64_t busyMicros = 0;  /* wire time of the frames heard since */
  HeardCounts counts{};
  int64_t countsShownMicros = 0; /* when the counters line was written last */
  int64_t lastReadMicros = -1;   /* when the last read brought bytes; -1 none */
  // The search of the settings.
  size_t setting = 0;                    /* the one listened at, in AllSearchSettings */
  int64_t settingSinceMicros = 0;        /* since when */
  int64_t goodFrames = 0, badFrames = 0; /* at this setting */
  int64_t bursts = 0;                    /* at this setting: reads after a quiet line */
  int64_t bytesHeard = 0;                /* at every setting */
  int64_t detectStartMicros = 0;
  int64_t dwellMicros = 0; /* the most at each setting: kSweepDwellMicros, kMostDwellMicros */
};
MonitorRecord Monitor;

// How often the timer looks at the quiet line and the counters while
// listening, and while the settings are searched.
constexpr int kTurnMs = 100;
constexpr int kDetectTurnMs = 20;
constexpr int64_t kCountsEveryMicros = 250000;
// The most bytes one turn reads, so that a flood leaves the window live.
constexpr int64_t kTurnBytes = 65536;
// The search of the settings: each is listened at until three bursts of
// traffic have come, each after the line was quiet for kBurstQuietMicros
// (so that two whole ones came after the first at the traffic's rate,
// whatever its rate and speed), at least kLeastDwellMicros. The first sweep
// stays at most kSweepDwellMicros at each: a real adapter drops every byte
// at most wrong settings, so those wait the whole of it, and 24 of them,
// with the port set anew at each, must fit in 10 s; that is three polls of
// a master that polls every 100 ms. When bytes came but no setting had
// whole frames, the traffic may be slower than that, and a second sweep
// stays up to kMostDwellMicros at each.
constexpr int64_t kLeastDwellMicros = 150000;
constexpr int64_t kSweepDwellMicros = 330000;
constexpr int64_t kMostDwellMicros = 1000000;
constexpr int64_t kBurstQuietMicros = 20000;
constexpr int64_t kBurstsToDwell = 3;
// A setting is the line's when at least this many whole frames came at it
// while it was listened at, and no more frames of no shape than whole ones.
constexpr int64_t kFramesToFind = 2;

int64_t WallMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// "19200 Baud, 8E1", with the data bits of the top row.
std::string LineName(const SerialLine& line) {
  return std::to_string(line.baudRate) + " Baud, " + FormatText(LinkSettings.dataBits, line);
}

SerialLine TopRowLine() {
  return {LinkSettings.baudRate, LinkSettings.parity, LinkSettings.stopBits};
}

// The cutter and the pairing for a line of these settings, nothing heard.
void StartCutting(const SerialLine& line) {
  const int64_t dataBits = LinkSettings.dataBits;
  Monitor.charMicros = WireTimeMicros(1, line.baudRate, dataBits, line.parity, line.stopBits);
  const int64_t timeoutMicros = Monitor.timeoutMs * 1000;
  StartCutter(Monitor.cutter, Monitor.charMicros,
              FrameSilenceMicros(line.baudRate, dataBits, line.parity, line.stopBits),
              timeoutMicros, timeoutMicros);
  StartPairing(Monitor.pairing, timeoutMicros);
}

void ShowCounts() {
  const int64_t span = ElapsedMicroseconds() - Monitor.sinceMicros;
  const int busy =
      span > 0 ? int(std::min<int64_t>(100, (Monitor.busyMicros * 100 + span / 2) / span)) : 0;
  TkSetText(MonitorCountsLabel, HeardCountsText(Monitor.counts, busy));
  Monitor.countsShownMicros = ElapsedMicroseconds();
}

bool Shown(const HeardRow& row) {
  if (Monitor.ids.empty()) return true;
  if (row.status == HeardStatus::kUnknown || row.status == HeardStatus::kCrcError) return true;
  return std::find(Monitor.ids.begin(), Monitor.ids.end(), HeardSlave(row)) != Monitor.ids.end();
}

// A transaction heard: its row and its lines in the log, counted.
void Take(const HeardTransaction& transaction) {
  const std::string record =
      HeardRecord(transaction, Monitor.wallOffsetMicros, NextLogLineNumber());
  HeardRow row;
  if (!ReadHeardRecord(record, row) || !Shown(row)) return;
  CountHeard(Monitor.counts, row);
  TkAppendRow(MonitorList, record);
  LogMadeLines(HeardLogLine, HeardLogData(row, Monitor.timeoutMs),
               int(HeardLogLines(row, Monitor.timeoutMs).size()));
}

// The frames cut: while listening paired and taken, while the settings are
// searched only counted.
void TakeFrames(std::vector<HeardFrame>& frames) {
  std::vector<HeardTransaction> transactions;
  for (HeardFrame& frame : frames) {
    Monitor.busyMicros += int64_t(frame.bytes.size()) * Monitor.charMicros;
    const bool whole = frame.kind == HeardKind::kRequest || frame.kind == HeardKind::kAnswer ||
                       frame.kind == HeardKind::kException;
    ++(whole ? Monitor.goodFrames : Monitor.badFrames);
    if (Monitor.running) PairFrame(Monitor.pairing, std::move(frame), transactions);
  }
  frames.clear();
  for (const HeardTransaction& transaction : transactions) Take(transaction);
}

// What the port has brought, up to the most of one turn.
void ReadInput() {
  uint8_t buffer[4096];
  std::vector<HeardFrame> frames;
  for (int64_t taken = 0; taken < kTurnBytes;) {
    const int64_t n = SerialRead(Monitor.port, buffer, sizeof buffer);
    if (n <= 0) break;
    const int64_t now = ElapsedMicroseconds();
    if (Monitor.lastReadMicros < 0 || now - Monitor.lastReadMicros >= kBurstQuietMicros) {
      ++Monitor.bursts;
    }
    Monitor.lastReadMicros = now;
    Monitor.bytesHeard += n;
    CutBytes(Monitor.cutter, buffer, n, now, frames);
    taken += n;
  }
  TakeFrames(frames);
}

// Whatever the quiet line ends, and a request waiting past the timeout.
void EndQuiet(int64_t now) {
  std::vector<HeardFrame> frames;
  CutAtQuiet(Monitor.cutter, now, frames);
  TakeFrames(frames);
  if (!Monitor.running) return;
  std::vector<HeardTransaction> transactions;
  PairAtTime(Monitor.pairing, now, transactions);
  for (const HeardTransaction& transaction : transactions) Take(transaction);
}

// Open the port in "Port" only to listen, at line; false, with the reason
// logged and shown, when it does not open.
bool OpenListening(const SerialLine& line) {
  if (PortIsOpen()) {
    TkMessageBox("Hinweis",
                 "Der Port ist mit \u201EÖffnen\u201C geöffnet \u2013 zum Mithören zuerst "
                 "\u201ESchließen\u201C drücken.");
    return false;
  }
  const std::string text = TkGetText(MonitorIdsField);
  Monitor.ids = text.find_first_not_of(" \t") == std::string::npos ? std::vector<uint8_t>{}
                                                                   : ParseIdList(text);
  if (Monitor.ids.empty() && text.find_first_not_of(" \t") != std::string::npos) {
    TkMessageBox("Hinweis",
                 "Slave-IDs bitte als Bereiche und einzelne IDs von 1 bis 247 angeben, z. B. "
                 "1-10, 17, 247, oder leer lassen für alle.");
    return false;
  }
  RefreshLinkSettings();
  // The frames are cut by the rules of RTU alone: ASCII's would all be
  // bytes of no shape.
  if (LinkSettings.ascii) {
    TkMessageBox("Hinweis",
                 "Mithören kennt nur Modbus RTU \u2013 im Menü ist \u201EModbus ASCII\u201C "
                 "gewählt.");
    return false;
  }
  Monitor.portName = LinkSettings.portName;
  Monitor.timeoutMs = LinkSettings.receiveTimeout;
  Monitor.port = SerialOpenListening(Monitor.portName, line.baudRate, line.parity,
                                     LinkSettings.dataBits, line.stopBits);
  if (Monitor.port == kNoPort) {
    const std::string reason = OpenFailureReason(LastOpenFailure);
    LogLine("! Mithören nicht möglich: " + PrintableText(Monitor.portName));
    LogLine("    Grund: " + reason);
    TkMessageBox("Fehler", "Mithören nicht möglich.\n\n" + reason);
    return false;
  }
  // What the driver held from before belongs to no frame heard now.
  uint8_t stale[4096];
  while (SerialRead(Monitor.port, stale, sizeof stale) > 0) {
  }
  Monitor.wallOffsetMicros = WallMicros() - ElapsedMicroseconds();
  Monitor.lastReadMicros = -1;
  Monitor.bytesHeard = 0;
  StartCutting(line);
  TkWatchInput(MonitorInput, Monitor.port);
  return true;
}

void CloseListening() {
  TkStopWatch(MonitorInput);
  TkStopTimer(MonitorTimer);
  SerialClose(Monitor.port);
  Monitor.port = kNoPort;
}

// The port gone while listening: told as an open port's loss is.
bool EndIfGone() {
  if (!SerialPortGone(Monitor.port)) return false;
  StopMonitor();
  const std::string text = ResultText(ReadPortGone);
  LogLine("! " + text);
  TkShowMessageBox("Fehler", text);
  return true;
}

// ---- The search of the settings ---------------------------------------------

// Judged once the third burst has ended too: at the first read of it, the
// frames it brings are not whole yet.
bool DwellOver(int64_t now) {
  const int64_t dwelt = now - Monitor.settingSinceMicros;
  return dwelt >= Monitor.dwellMicros ||
         (dwelt >= kLeastDwellMicros && Monitor.bursts >= kBurstsToDwell &&
          now - Monitor.lastReadMicros >= kBurstQuietMicros);
}

void EndDetecting(const std::string& line) {
  Monitor.detecting = false;
  CloseListening();
  TkSetText(DetectSettingsButton, "Einstellungen erkennen");
  TkSetText(MonitorCountsLabel, line);
  LogLine(line);
}

void ListenAt(size_t setting) {
  Monitor.setting = setting;
  Monitor.settingSinceMicros = ElapsedMicroseconds();
  Monitor.goodFrames = Monitor.badFrames = Monitor.bursts = 0;
  const SerialLine& line = AllSearchSettings()[setting];
  StartCutting(line);
  TkSetText(MonitorCountsLabel, "Erkennung: " + LineName(line) + " (" +
                                    std::to_string(setting + 1) + " von " +
                                    std::to_string(AllSearchSettings().size()) + ")");
}

void DetectTurn(int64_t now) {
  const SerialLine& line = AllSearchSettings()[Monitor.setting];
  if (!DwellOver(now)) return;
  if (Monitor.goodFrames >= kFramesToFind && Monitor.goodFrames >= Monitor.badFrames) {
    TkSetState(BaudCombo, OptionIndex(kBaudOptions, line.baudRate));
    TkSetState(ParityCombo, OptionIndex(kParityOptions, line.parity));
    TkSetState(StopBitsCombo, OptionIndex(kStopBitsOptions, int64_t(line.stopBits)));
    EndDetecting("Verkehr erkannt bei " + LineName(line) + " (" +
                 GroupedNumber(Monitor.goodFrames) + " gültige Rahmen)");
    UpdateStatusLine();
    return;
  }
  if (Monitor.setting + 1 >= AllSearchSettings().size() && Monitor.bytesHeard > 0 &&
      Monitor.dwellMicros < kMostDwellMicros) {
    Monitor.dwellMicros = kMostDwellMicros;
    if (SerialSetLine(Monitor.port, AllSearchSettings()[0])) {
      ListenAt(0);
      return;
    }
  }
  if (Monitor.setting + 1 >= AllSearchSettings().size()) {
    EndDetecting(Monitor.bytesHeard == 0
                     ? "Kein Verkehr erkannt: bei keiner Einstellung kam ein Byte."
                     : "Kein Verkehr erkannt: bei keiner der " +
                           std::to_string(AllSearchSettings().size()) +
                           " Einstellungen kamen gültige Rahmen.");
    return;
  }
  const SerialLine& next = AllSearchSettings()[Monitor.setting + 1];
  if (!SerialSetLine(Monitor.port, next)) {
    // A setting the port refuses is passed over.
    Monitor.setting += 1;
    Monitor.settingSinceMicros = 0;
    return;
  }
  ListenAt(Monitor.setting + 1);
}

// ---- The capture file ---------------------------------------------------------

// The rows of a piece of the capture file: a few hundred KB.
constexpr int kCaptureRows = 4096;

// The records of the frames of MonitorList's rows first to last - 1.
void AppendCaptureRows(std::string& file, int first, int last) {
  for (int i = first; i < last; ++i) {
    // The row's frames are views into its record, which must outlive them.
    const std::string record = TkRowRecord(MonitorList, i);
    HeardRow row;
    if (!ReadHeardRecord(record, row)) continue;
    for (int f = 0; f < row.count; ++f) {
      const HeardFrameView& frame = row.frames[f];
      const PcapDirection direction =
          frame.kind == HeardKind::kRequest ? PcapDirection::kToSlave
          : frame.kind == HeardKind::kAnswer || frame.kind == HeardKind::kException
              ? PcapDirection::kFromSlave
              : PcapDirection::kUnknown;
      AppendPcapRecord(file, reinterpret_cast<const uint8_t*>(frame.bytes.data()),
                       int64_t(frame.bytes.size()), frame.startMicros, direction,
                       uint8_t(frame.bytes[0]));
    }
  }
}

}  // namespace

bool MonitorRunning() {
  return Monitor.running || Monitor.detecting;
}

void MonitorCommand() {
  if (Monitor.running) {
    StopMonitor();
    return;
  }
  if (Monitor.detecting) StopMonitor();
  RefreshLinkSettings();
  if (!OpenListening(TopRowLine())) return;
  Monitor.running = true;
  if (Monitor.sinceMicros == 0) Monitor.sinceMicros = ElapsedMicroseconds();
  TkSetText(MonitorButton, "Stopp");
  LogLine("Mithören: " + PrintableText(Monitor.portName) + ", " + LineName(TopRowLine()) +
          " \u2013 es wird nichts gesendet.");
  ShowCounts();
  TkStartTimer(MonitorTimer, kTurnMs);
}

void StopMonitor() {
  if (!MonitorRunning()) return;
  if (Monitor.detecting) {
    EndDetecting("Erkennung abgebrochen.");
    return;
  }
  ReadInput();
  // What is left ends as the quiet line would end it.
  EndQuiet(ElapsedMicroseconds() + 2 * Monitor.timeoutMs * 1000 + kMostDwellMicros);
  Monitor.running = false;
  CloseListening();
  TkSetText(MonitorButton, "Start");
  ShowCounts();
  LogLine("Mithören beendet. " + TkGetText(MonitorCountsLabel));
}

void MonitorInputCommand() {
  if (!MonitorRunning()) return;
  ReadInput();
  if (EndIfGone()) return;
  if (Monitor.running && ElapsedMicroseconds() - Monitor.countsShownMicros >= kCountsEveryMicros) {
    ShowCounts();
  }
  if (Monitor.detecting) DetectTurn(ElapsedMicroseconds());
  if (MonitorRunning()) TkWatchInput(MonitorInput, Monitor.port);
}

void MonitorTimerCommand() {
  if (!MonitorRunning()) return;
  ReadInput();
  if (EndIfGone()) return;
  const int64_t now = ElapsedMicroseconds();
  EndQuiet(now);
  if (Monitor.detecting) {
    DetectTurn(now);
    if (Monitor.detecting) TkStartTimer(MonitorTimer, kDetectTurnMs);
    return;
  }
  ShowCounts();
  TkStartTimer(MonitorTimer, kTurnMs);
}

void DetectSettingsCommand() {
  if (Monitor.detecting) {
    StopMonitor();
    return;
  }
  if (Monitor.running) StopMonitor();
  RefreshLinkSettings();
  if (!OpenListening(AllSearchSettings()[0])) return;
  Monitor.detecting = true;
  Monitor.detectStartMicros = ElapsedMicroseconds();
  Monitor.dwellMicros = kSweepDwellMicros;
  TkSetText(DetectSettingsButton, "Erkennung abbrechen");
  LogLine("Einstellungen erkennen: " + PrintableText(Monitor.portName) +
          " \u2013 es wird nichts gesendet.");
  ListenAt(0);
  TkStartTimer(MonitorTimer, kDetectTurnMs);
}

std::function<bool(std::string& piece)> CapturePieces() {
  return [row = -1](std::string& piece) mutable {
    if (row < 0) {
      piece = PcapHeader();
      row = 0;
      return true;
    }
    const int n = TkItemCount(MonitorList);
    if (row >= n) return false;
    piece.clear();
    AppendCaptureRows(piece, row, std::min(n, row + kCaptureRows));
    row = std::min(n, row + kCaptureRows);
    return true;
  };
}

void SaveCaptureCommand() {
  if (TkItemCount(MonitorList) == 0) {
    TkMessageBox("Hinweis", "Die Liste ist leer \u2013 noch nichts gehört.");
    return;
  }
  SaveThroughDialog("Mitschnitt", "Als pcap speichern", ProposedFileName("mithoeren", "pcap"),
                    "pcap-Dateien (*.pcap);;Alle Dateien (*)", CapturePieces(), -1);
}

void ClearMonitorCommand() {
  TkClearItems(MonitorList);
  Monitor.counts = {};
  Monitor.busyMicros = 0;
  Monitor.sinceMicros = ElapsedMicroseconds();
  ShowCounts();
}

void MonitorRowCommand() {
  const int selected = TkGetState(MonitorList);
  if (selected < 0) return;
  const std::string record = TkRowRecord(MonitorList, selected);
  HeardRow row;
  if (!ReadHeardRecord(record, row)) return;
  const int first = LogLineIndex(row.logLine);
  if (first < 0) return;
  const int last = first + int(HeardLogLines(row, Monitor.timeoutMs).size()) - 1;
  // A row selected alone selects its lines alone; one added to others adds them.
  if (TkSelectedCount(MonitorList) == 1) TkSetState(LogView, first);
  TkSelectItems(LogView, first, std::min(last, TkItemCount(LogView) - 1));
}

void MonitorLogLineCommand() {
  const int line = TkGetState(LogView);
  if (line < 0) return;
  const int64_t number = LogLineNumber(line);
  // The rows come in the order of their lines: the last row whose first
  // line is at or before the line is the one it may belong to.
  int low = 0, high = TkItemCount(MonitorList);
  HeardRow row;
  std::string record;
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    record = TkRowRecord(MonitorList, middle);
    if (ReadHeardRecord(record, row) && row.logLine <= number) {
      low = middle;
    } else {
      high = middle;
    }
  }
  record = TkRowRecord(MonitorList, low);
  if (!ReadHeardRecord(record, row) || row.logLine > number ||
      number >= row.logLine + int64_t(HeardLogLines(row, Monitor.timeoutMs).size())) {
    return;
  }
  TkSetState(MonitorList, low);
}

bool RefuseWhileListening() {
  if (!MonitorRunning()) return false;
  TkMessageBox("Hinweis",
               "Während des Mithörens wird nichts gesendet \u2013 zuerst im Tab "
               "\u201EMithören\u201C \u201EStopp\u201C drücken.");
  return true;
}
