// The bus search through the window (offscreen) against the simulator with
// --line-check, two slaves at the last setting but one of the 24 (2400 8O1;
// at 1200 baud a pseudo-terminal hands the request over at once and the
// simulator answers after the request's wire time of 73 ms and its silence,
// past a 100 ms wait): id 247, which the quick pass tries, and id 246, which
// only the whole list reaches. The tool's search of every id at every setting, then, in the same
// run and at the same wait, the plain sweep of every combination (each
// setting in the search's order, each id from 1 to 247). Prints one
// "key value" line per figure: the time to each find, the probes and the
// time of the whole sweep.
#include <cstdio>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "bench/simulator_process.h"
#include "commands/activity_log.h"
#include "commands/bus_search.h"
#include "commands/control_ids.h"
#include "commands/port_commands.h"
#include "serial/line_options.h"
#include "serial/serial_port.h"
#include "tests/offscreen_qt.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int kWaitMs = 100;

// The times from the start to the find of each id, and the run's own.
struct Sweep {
  int64_t found247Micros = -1;
  int64_t found246Micros = -1;
  int64_t probes = 0;
  int64_t micros = 0;
};

void Choose(int combo, const std::string& caption) {
  for (int i = 0; i < TkItemCount(combo); ++i) {
    if (TkItemText(combo, i) == caption) TkSetState(combo, i);
  }
}

// One search started with "Suchen" and its events until it ends; the finds
// noted against start as they come.
void RunSearch(bool all, int64_t start, Sweep* sweep) {
  TkSetText(SearchIdsField, "1-247");
  TkSetState(SearchAllSettingsCheck, all ? 1 : 0);
  TkSetState(SearchStopCheck, 0);
  TkSetState(SearchWaitSpin, kWaitMs);
  DispatchEvent({TkEventKind::Control, MainWindow, SearchButton, 0});
  size_t seen = 0;
  while (SearchRunning()) {
    DispatchEvent(TkWaitEvent());
    for (; seen < Search.finds.size(); ++seen) {
      int64_t& at = Search.finds[seen].id == 247 ? sweep->found247Micros : sweep->found246Micros;
      if (at < 0) at = ElapsedMicroseconds() - start;
    }
  }
  sweep->probes += Search.probes;
  ClearLog();
}

// The tool's search: every id at the 24 settings, common ones first, with
// the quick pass.
Sweep Ours() {
  Sweep sweep;
  OpenPortCommand();
  const int64_t start = ElapsedMicroseconds();
  RunSearch(true, start, &sweep);
  sweep.micros = ElapsedMicroseconds() - start;
  ClosePortCommand();
  return sweep;
}

// Every combination in turn: the port opened at each setting, every id
// searched there.
Sweep Plain() {
  Sweep sweep;
  const int64_t start = ElapsedMicroseconds();
  for (const SerialLine& line : AllSearchSettings()) {
    Choose(BaudCombo, std::to_string(line.baudRate));
    Choose(ParityCombo, OptionWithCode(kParityOptions, line.parity)->caption);
    Choose(StopBitsCombo, line.stopBits >= 2.0f ? "2" : "1");
    OpenPortCommand();
    RunSearch(false, start, &sweep);
    ClosePortCommand();
  }
  sweep.micros = ElapsedMicroseconds() - start;
  return sweep;
}

void Print(const char* key, const Sweep& sweep) {
  std::printf("%s_found247_us %lld\n", key, (long long)sweep.found247Micros);
  std::printf("%s_found246_us %lld\n", key, (long long)sweep.found246Micros);
  std::printf("%s_probes %lld\n", key, (long long)sweep.probes);
  std::printf("%s_sweep_us %lld\n", key, (long long)sweep.micros);
  std::fflush(stdout);
}

}  // namespace

int main() {
  OffscreenQt offscreen;
  StartUp();
  SimulatorProcess simulator;
  if (!StartSimulator(VARLONA_SLAVE,
                      {"--line-check", "--baud", "2400", "--parity", "odd", "--ids", "246,247"},
                      &simulator)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  TkSetText(PortCombo, simulator.path);
  std::printf("wait_ms %d\n", kWaitMs);
  Print("ours", Ours());
  Print("plain", Plain());
  StopSimulator(&simulator);
  ShutDown();
  return 0;
}
