// The bus search: the order of its probes, the probe itself, the run on the
// toolkit's timer and the taking over of a find.
#include "commands/bus_search.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>

#include "commands/activity_log.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/device_identity.h"
#include "commands/port_commands.h"
#include "commands/read_block.h"
#include "commands/value_formats.h"
#include "commands/value_parsing.h"
#include "modbus/frame.h"
#include "modbus/framing.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/line_options.h"
#include "serial/link_settings.h"
#include "toolkit/number_text.h"
#include "toolkit/toolkit.h"

SearchRecord Search;

// ---------------------------------------------------------------------------
// The order of the probes

namespace {

constexpr int kLowestId = 1, kHighestId = 247;

// A decimal id from 1 to 247 with blanks around it, or 0.
int IdIn(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  int id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || text[0] == '-') return 0;
  return id >= kLowestId && id <= kHighestId ? id : 0;
}

bool IsQuickId(uint8_t id) {
  return id <= 10 || id == 247;
}

}  // namespace

std::vector<uint8_t> ParseIdList(const std::string& text) {
  std::vector<uint8_t> ids;
  std::vector<bool> named(kHighestId + 1, false);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        std::string_view(text).substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t dash = item.find('-');
    const int first = IdIn(item.substr(0, dash));
    const int last = dash == std::string_view::npos ? first : IdIn(item.substr(dash + 1));
    if (first == 0 || last < first) return {};
    for (int id = first; id <= last; ++id) {
      if (!named[size_t(id)]) ids.push_back(uint8_t(id));
      named[size_t(id)] = true;
    }
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

namespace {

// The search's rates, common ones first.
constexpr int64_t kCommonRates[] = {9600, 19200, 38400, 115200, 57600, 4800, 2400, 1200};

// At each rate even parity and none with two stop bits, then odd parity at
// each rate, with each of dataBits in turn (0: the port's own).
std::vector<SerialLine> SettingsWith(std::initializer_list<int64_t> dataBits) {
  std::vector<SerialLine> all;
  for (int64_t baud : kCommonRates) {
    for (int64_t bits : dataBits) {
      all.push_back({baud, kParityEven, 1.0f, bits});
      all.push_back({baud, kParityNone, 2.0f, bits});
    }
  }
  for (int64_t baud : kCommonRates) {
    for (int64_t bits : dataBits) all.push_back({baud, kParityOdd, 1.0f, bits});
  }
  return all;
}

}  // namespace

const std::vector<SerialLine>& AllSearchSettings() {
  static const std::vector<SerialLine> settings = SettingsWith({0});
  return settings;
}

const std::vector<SerialLine>& AsciiSearchSettings() {
  static const std::vector<SerialLine> settings = SettingsWith({7, 8});
  return settings;
}

const std::vector<SerialLine>& LineSearchSettings() {
  return LineFraming() == Framing::kAscii ? AsciiSearchSettings() : AllSearchSettings();
}

std::vector<Probe> QuickPass(int settings, const std::vector<uint8_t>& ids) {
  std::vector<Probe> plan;
  for (int setting = 0; setting < settings; ++setting) {
    for (uint8_t id : ids) {
      if (IsQuickId(id)) plan.push_back({setting, id});
    }
  }
  return plan;
}

std::vector<Probe> FullPass(const std::vector<bool>& heard, const std::vector<uint8_t>& ids) {
  const bool anyHeard = std::find(heard.begin(), heard.end(), true) != heard.end();
  std::vector<Probe> plan;
  for (int setting = 0; setting < int(heard.size()); ++setting) {
    if (anyHeard && !heard[size_t(setting)]) continue;
    for (uint8_t id : ids) {
      if (!IsQuickId(id)) plan.push_back({setting, id});
    }
  }
  return plan;
}

std::string FormatText(int64_t dataBits, const SerialLine& line) {
  const LineOption* parity = OptionWithCode(kParityOptions, line.parity);
  return std::to_string(dataBits) + (parity ? parity->letter : "O") +
         (line.stopBits >= 2.0f ? "2" : "1");
}

bool HasSettings(const SerialLine& line) {
  return line.baudRate > 0;
}

int64_t DataBitsOf(const SerialLine& line) {
  return line.dataBits != 0 ? line.dataBits : SerialLineOf(PortHandle).dataBits;
}

std::string LineText(const SerialLine& line) {
  if (!HasSettings(line)) return "";
  return std::to_string(line.baudRate) + " Baud, " + FormatText(DataBitsOf(line), line);
}

// "N Anfragen, K Geräte gefunden"
static std::string CountsText(int64_t probes, size_t finds) {
  return std::to_string(probes) + " Anfragen, " + std::to_string(finds) +
         (finds == 1 ? " Gerät" : " Geräte") + " gefunden";
}

std::string SearchSummary(int64_t probes, size_t finds, int64_t elapsedMs) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", double(elapsedMs) / 1000.0);
  return "Suchlauf beendet: " + CountsText(probes, finds) + ", " + WithDecimalComma(seconds) +
         " s.";
}

std::string SearchLostSummary(int64_t probes, size_t finds) {
  return "Suchlauf abgebrochen: Port getrennt nach " + CountsText(probes, finds) + ".";
}

ProbeAnswer SearchAnswerOf(const ProbeOutcome& outcome) {
  switch (outcome.kind) {
    case ProbeKind::kAnswered:
      return ProbeAnswer::kFound;
    case ProbeKind::kException:
      // A gateway's own exceptions: its path to the bus, or no answer on it.
      return outcome.exception == 0x0A || outcome.exception == 0x0B ? ProbeAnswer::kSilent
                                                                    : ProbeAnswer::kFound;
    case ProbeKind::kHeard:
      return ProbeAnswer::kHeard;
    case ProbeKind::kSilent:
    case ProbeKind::kPortGone:
      break;
  }
  return outcome.lineErrors ? ProbeAnswer::kHeard : ProbeAnswer::kSilent;
}

// ---------------------------------------------------------------------------
// The probe

namespace {

// Whether the port's line is the one asked, whose data bits may be left to it.
bool SameLine(const SerialLine& port, const SerialLine& asked) {
  return port.baudRate == asked.baudRate && port.parity == asked.parity &&
         port.stopBits == asked.stopBits &&
         (asked.dataBits == 0 || asked.dataBits == port.dataBits);
}

const SerialLine& LineOf(const Probe& probe) {
  return Search.settings[size_t(probe.setting)];
}

// "19200 Baud, 8E1, ID 17", or "ID 17"
std::string ProbeText(const Probe& probe) {
  const std::string line = LineText(LineOf(probe));
  return (line.empty() ? "" : line + ", ") + "ID " + std::to_string(probe.id);
}

// The port at the probe's setting: false when it does not take it, nothing
// then sent or received for the probe.
bool TakeSetting(const Probe& probe) {
  if (SameLine(SerialLineOf(PortHandle), LineOf(probe)) ||
      SerialSetLine(PortHandle, LineOf(probe))) {
    return true;
  }
  TxLength = 0;
  RxLength = 0;
  return false;
}

// One read of one register or bit: the first byte awaited for the wait of
// SearchWaitSpin, the answer ended by its length or by a silence of 3.5
// characters, never the receive timeout waited out.
ProbeOutcome RunProbe(const Probe& probe) {
  // A probe that met silence leaves no answer to wait out: the line is taken
  // once it has been quiet for four characters. After bytes that were no
  // answer more of them may still come, late or at the old setting's speed,
  // and would spoil this probe's answer.
  const int64_t quietMs = Search.lastHeard ? Search.waitMs / 2 : 0;
  const ProbeOutcome outcome = ReadProbe(probe.id, Search.function, Search.address,
                                         {.deadlineMs = LinkSettings.receiveTimeout,
                                          .firstByteMs = Search.waitMs,
                                          .quietMs = quietMs});
  if (outcome.sent) ++Search.probes;
  return outcome;
}

// What a find answered: "FC03 OK", "Exception 02".
std::string AnswerText(const ProbeOutcome& outcome) {
  if (outcome.kind != ProbeKind::kException) return FunctionText(Search.function) + " OK";
  char text[32];
  std::snprintf(text, sizeof text, "Exception %02X", outcome.exception);
  return text;
}

// ---------------------------------------------------------------------------
// The run

// The probe about to go out counted as sent, so that the bar is full at the
// last one.
void ShowProgress(const Probe& probe) {
  const std::string line = ProbeText(probe);
  const size_t sent = Search.next + 1;
  TkSetProgress(SearchProgress, int(sent), int(Search.plan.size()),
                std::to_string(sent) + " von " + std::to_string(Search.plan.size()) +
                    " Anfragen \u2013 " + line);
  TkSetTextEliding(StatusLabel, "Status: Suchlauf (", PrintableText(OpenPortName),
                   (HasSettings(LineOf(probe)) ? " @ " : ", ") + line + ")");
}

std::string RowText(const SearchFind& find, const std::string& device) {
  const bool settings = HasSettings(find.line);
  return std::to_string(find.id) + "\n" + (settings ? std::to_string(find.line.baudRate) : "") +
         "\n" + (settings ? FormatText(DataBitsOf(find.line), find.line) : "") + "\n" +
         find.answer + "\n" + device;
}

// A find: its row at once, its frames and line in the log, then, in the
// operator's search, its identity in the row.
void TakeFind(const Probe& probe, const ProbeOutcome& outcome) {
  // The line as the port has it, its data bits named.
  const SearchFind find{probe.id, SerialLineOf(PortHandle), AnswerText(outcome)};
  Search.finds.push_back(find);
  const int row = TkItemCount(SearchResultList);
  TkAddItem(SearchResultList, RowText(find, ""));
  LogFrame("TX", TxFrame, TxLength);
  LogFrame("RX", RxFrame, RxLength);
  const std::string line = LineText(find.line);
  LogLine("Suchlauf: Slave " + std::to_string(find.id) + " antwortet" +
          (line.empty() ? "" : " bei " + line) + " (" + find.answer + ").");
  if (Search.whenDone) return;
  const uint8_t ownId = LinkSettings.slaveId;
  LinkSettings.slaveId = find.id;
  const std::string device = IdentifyDevice();
  LinkSettings.slaveId = ownId;
  TkSetRow(SearchResultList, row, RowText(find, device));
}

// The probes still to come at a setting the port refused are dropped, so
// that the plan counts only what goes out.
void DropRefused() {
  const auto refused = [](const Probe& probe) { return Search.refused[size_t(probe.setting)]; };
  Search.plan.erase(
      std::remove_if(Search.plan.begin() + long(Search.next), Search.plan.end(), refused),
      Search.plan.end());
}

// The next probes once the plan is done: after the quick pass the full one.
bool PlanGoesOn() {
  if (Search.next < Search.plan.size()) return true;
  if (!Search.quickPass) return false;
  Search.quickPass = false;
  const std::vector<Probe> full = FullPass(Search.heard, Search.ids);
  Search.plan.insert(Search.plan.end(), full.begin(), full.end());
  DropRefused();
  return Search.next < Search.plan.size();
}

}  // namespace

namespace {

// The end of a run: the port's own line back; the operator's search ends
// with its summary, a run of the diagnosis hands on.
void EndRun(RunEnd end) {
  Search.running = false;
  TkStopTimer(SearchTimer);
  if (PortIsOpen()) SerialSetLine(PortHandle, Search.own);
  UpdateStatusLine();
  if (Search.whenDone) {
    Search.whenDone(end);
    return;
  }
  TkSetText(SearchButton, "Suchen");
  LogLine(end == RunEnd::kPortGone ? SearchLostSummary(Search.probes, Search.finds.size())
                                   : SearchSummary(Search.probes, Search.finds.size(),
                                                   ElapsedMilliseconds() - Search.startMs));
}

// The port gone: its failure as a read of the probe's function reports it,
// the run ended between the failure's line and the port's close.
void EndWithPortGone() {
  const int code = FamilyOf(Search.function).portGone;
  LogFailure(code);
  EndRun(RunEnd::kPortGone);
  ShowFailure(code);
}

// A run set up in Search from its first probe on.
void BeginRun() {
  Search.running = true;
  Search.own = SerialLineOf(PortHandle);
  Search.heard.assign(Search.settings.size(), false);
  Search.refused.assign(Search.settings.size(), false);
  Search.startMs = ElapsedMilliseconds();
  TkClearItems(SearchResultList);
  TkSetText(SearchButton, "Abbrechen");
  // A quick pass of no ids leaves the whole list to the full pass.
  if (!PlanGoesOn()) {
    EndRun(RunEnd::kCompleted);
    return;
  }
  TkStartTimer(SearchTimer, 0);
}

}  // namespace

bool SearchRunning() {
  return Search.running;
}

void StopSearch() {
  if (Search.running) EndRun(RunEnd::kStopped);
}

void SearchTimerCommand() {
  if (!Search.running) return;
  if (!PortIsOpen()) {
    StopSearch();
    return;
  }
  const Probe probe = Search.plan[Search.next];
  ShowProgress(probe);
  const bool taken = TakeSetting(probe);
  // A line that went away takes no setting either: it is asked before the
  // setting is called refused.
  if (!taken && !SerialPortGone(PortHandle)) {
    LogLine("Suchlauf: Der Port nimmt " + std::to_string(LineOf(probe).baudRate) + " Baud, " +
            FormatText(DataBitsOf(LineOf(probe)), LineOf(probe)) + " nicht an.");
    Search.refused[size_t(probe.setting)] = true;
    DropRefused();
    if (!PlanGoesOn()) {
      EndRun(RunEnd::kCompleted);
      return;
    }
    TkStartTimer(SearchTimer, 0);
    return;
  }
  const ProbeOutcome outcome = taken ? RunProbe(probe) : ProbeOutcome{.kind = ProbeKind::kPortGone};
  ++Search.next;
  if (SerialPortGone(PortHandle)) {
    EndWithPortGone();
    return;
  }
  const ProbeAnswer answer = SearchAnswerOf(outcome);
  Search.lastHeard = answer == ProbeAnswer::kHeard;
  if (answer != ProbeAnswer::kSilent) Search.heard[size_t(probe.setting)] = true;
  if (answer == ProbeAnswer::kFound) TakeFind(probe, outcome);
  if ((answer == ProbeAnswer::kFound && Search.stopAtFirst) || !PlanGoesOn()) {
    EndRun(RunEnd::kCompleted);
    return;
  }
  // The window takes its events before the next probe.
  TkStartTimer(SearchTimer, 0);
}

void SearchCommand() {
  if (Search.running) {
    StopSearch();
    return;
  }
  if (RefuseWithoutPort()) return;
  const std::vector<uint8_t> ids = ParseIdList(TkGetText(SearchIdsField));
  if (ids.empty()) {
    TkMessageBox("Hinweis",
                 "Slave-IDs bitte als Bereiche und einzelne IDs von 1 bis 247 angeben, z. B. "
                 "1-10, 17, 247.");
    return;
  }
  if (RefuseNumber(TkGetText(ReadAddressField), "Startadresse", 0, kHighestAddress)) return;
  RefreshLinkSettings();
  const bool all = TkGetState(SearchAllSettingsCheck) != 0;
  Search = SearchRecord{};
  const SerialLine own = SerialLineOf(PortHandle);
  Search.settings = all && HasSettings(own) ? LineSearchSettings() : std::vector<SerialLine>{own};
  Search.ids = ids;
  Search.quickPass = Search.settings.size() > 1;
  Search.plan =
      Search.quickPass ? QuickPass(int(Search.settings.size()), ids) : std::vector<Probe>{};
  if (!Search.quickPass) {
    for (uint8_t id : ids) Search.plan.push_back({0, id});
  }
  Search.function = ChosenReadFunction();
  Search.address = ParseU16(TkGetText(ReadAddressField));
  Search.waitMs = TkGetState(SearchWaitSpin);
  Search.stopAtFirst = TkGetState(SearchStopCheck) != 0;
  BeginRun();
}

void StartProbeRun(const std::vector<SerialLine>& settings, const std::vector<Probe>& plan,
                   int waitMs, void (*done)(RunEnd end)) {
  Search = SearchRecord{};
  Search.settings = settings;
  Search.plan = plan;
  Search.function = ChosenReadFunction();
  Search.address = ParseU16(TkGetText(ReadAddressField));
  Search.waitMs = waitMs;
  Search.stopAtFirst = true;
  Search.whenDone = done;
  BeginRun();
}

void ApplyFoundCommand() {
  const int row = TkGetState(SearchResultList);
  if (row < 0 || size_t(row) >= Search.finds.size()) {
    TkMessageBox("Hinweis", "Bitte zuerst eine Zeile der Liste wählen.");
    return;
  }
  const SearchFind& find = Search.finds[size_t(row)];
  if (HasSettings(find.line)) {
    TkSetState(BaudCombo, OptionIndex(kBaudOptions, find.line.baudRate));
    TkSetState(ParityCombo, OptionIndex(kParityOptions, find.line.parity));
    TkSetState(DataBitsCombo, OptionIndex(kDataBitsOptions, find.line.dataBits));
    TkSetState(StopBitsCombo, OptionIndex(kStopBitsOptions, int64_t(find.line.stopBits)));
  }
  TkSetState(SlaveIdSpin, find.id);
  if (PortIsOpen()) OpenPortCommand();
}
