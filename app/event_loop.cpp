// Start-up, the one event loop that hands every user action to its handler,
// and shutdown.
#include "app/event_loop.h"

#include "app/command_line.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "commands/activity_log.h"
#include "commands/bus_monitor.h"
#include "commands/bus_search.h"
#include "commands/coil_commands.h"
#include "commands/command_texts.h"
#include "commands/control_ids.h"
#include "commands/cyclic_read.h"
#include "commands/device_identity.h"
#include "commands/diagnosis.h"
#include "commands/line_commands.h"
#include "commands/point_commands.h"
#include "commands/point_list.h"
#include "commands/point_rounds.h"
#include "commands/port_commands.h"
#include "commands/read_command.h"
#include "commands/recording.h"
#include "commands/result_list.h"
#include "commands/save_commands.h"
#include "commands/trend_commands.h"
#include "commands/write_commands.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"

void StartUp(int argc, char** argv) {
  TkInit(argc, argv);
  // A signal that would end the process ends the tool as closing its
  // window does; a fault still puts the port back before the process goes.
  TkCloseOnSignals(MainWindow);
  TkCleanUpOnFaults(SerialReleaseAllPorts);
  ResetLinkSettings();
  LogLateAnswers();
  // TxFrame and RxFrame are static and zero-filled: nothing to allocate.
  BuildMainWindow(PortArgument(TkArguments()));
}

static bool IsLeftClick(int type) {
  return type == kTkLeftClick || type == kTkLeftDoubleClick;
}

// The buttons that start a command of their own; each ends a cyclic read
// and a search first. ReadButton ends a cyclic read itself, SearchButton a
// search.
static bool StopsCyclicRead(int id) {
  switch (id) {
    case ScanButton:
    case OpenButton:
    case CloseButton:
    case WriteSingleButton:
    case WriteMultiButton:
    case MaskWriteButton:
    case ReadWriteButton:
    case WriteSingleCoilButton:
    case WriteMultiCoilButton:
    case SearchButton:
    case ApplyFoundButton:
    case IdentifyButton:
    case DiagnoseButton:
    case ReadPointsButton:
    case PointCyclicCheck:
    case WritePointButton:
    case ExceptionStatusButton:
    case EventCounterButton:
    case EventLogButton:
    case DiagnosticButton:
    case OwnRequestButton:
    case ReadFileButton:
    case WriteFileButton:
    case ReadFifoButton:
      return true;
    default:
      return false;
  }
}

// The controls of the tab "Datenpunkte" that send: they end the read tab's
// cyclic read and a search, not the tab's own cycle, whose next round reads
// what was written.
static bool SendsForPoints(int id) {
  return id == ReadPointsButton || id == PointCyclicCheck || id == WritePointButton;
}

// What ends the data points' cycle first: every other command that sends,
// and closing the port.
static bool StopsPointRounds(int id) {
  return id == ReadButton || (StopsCyclicRead(id) && !SendsForPoints(id));
}

// The buttons that end a search or a diagnosis first: all but SearchButton,
// which ends them itself.
static bool StopsSearch(int id) {
  return id == ReadButton || (id != SearchButton && StopsCyclicRead(id));
}

// The controls whose commands use the line: refused while the tab
// "Mithören" listens, which never sends and holds the port.
static bool UsesLine(int id) {
  return id == ReadButton || id == CyclicCheck ||
         (StopsCyclicRead(id) && id != ScanButton && id != CloseButton);
}

bool DispatchEvent(const TkEvent& event) {
  switch (event.kind) {
    case TkEventKind::Close:
      if (event.window != InfoWindow) {
        StopMonitor();
        StopPointRounds();
        StopCyclicRead();
        StopDiagnosis();
        StopSearch();
        return false;
      }
      TkCloseWindow(InfoWindow);
      break;
    case TkEventKind::Control:
      if (event.window == InfoWindow) {
        if (event.id == DonationImage && IsLeftClick(event.type)) OpenUrl(DonationUrl);
        break;
      }
      if (UsesLine(event.id) && RefuseWhileListening()) {
        // A check box refused stays cleared.
        if (event.id == CyclicCheck || event.id == PointCyclicCheck) TkSetState(event.id, 0);
        break;
      }
      if (StopsCyclicRead(event.id)) StopCyclicRead();
      if (StopsPointRounds(event.id)) StopPointRounds();
      if (StopsSearch(event.id)) {
        StopDiagnosis();
        StopSearch();
      }
      switch (event.id) {
        case ScanButton:
          ScanPortsCommand();
          break;
        case MonitorButton:
          MonitorCommand();
          break;
        case DetectSettingsButton:
          DetectSettingsCommand();
          break;
        case SaveCaptureButton:
          SaveCaptureCommand();
          break;
        case ClearMonitorButton:
          ClearMonitorCommand();
          break;
        case MonitorList:
          MonitorRowCommand();
          break;
        case LogView:
          MonitorLogLineCommand();
          break;
        case OpenButton:
          OpenPortCommand();
          break;
        case CloseButton:
          ClosePortCommand();
          break;
        case ReadButton:
          ReadCommand();
          break;
        case WriteSingleButton:
          WriteSingleCommand();
          break;
        case WriteMultiButton:
          WriteMultiCommand();
          break;
        case MaskWriteButton:
          MaskWriteCommand();
          break;
        case ReadWriteButton:
          ReadWriteCommand();
          break;
        case WriteSingleCoilButton:
          WriteSingleCoilCommand();
          break;
        case WriteMultiCoilButton:
          WriteMultiCoilCommand();
          break;
        case ClearLogButton:
          ClearLog();
          break;
        case FormatCombo:
          FormatCommand();
          break;
        case BaudCombo:
        case ParityCombo:
        case DataBitsCombo:
        case StopBitsCombo:
          // The status line says whether the row still shows the open line;
          // a search shows the line of its probe there until it ends.
          if (!SearchRunning()) UpdateStatusLine();
          break;
        case CyclicCheck:
          CyclicCheckCommand();
          break;
        case RecordCheck:
          RecordCheckCommand();
          break;
        case TrendSpanCombo:
          TrendSpanCommand();
          break;
        case TrendLiveCheck:
          TrendLiveCommand();
          break;
        case TrendRoundTripCheck:
          TrendRoundTripCommand();
          break;
        case TrendPlot:
          TrendPlotCommand(event.type);
          break;
        case SearchButton:
          if (DiagnosisRunning()) {
            StopDiagnosis();
          } else {
            SearchCommand();
          }
          break;
        case ApplyFoundButton:
          ApplyFoundCommand();
          break;
        case SearchResultList:
          if (event.type == kTkLeftDoubleClick) {
            StopSearch();
            ApplyFoundCommand();
          }
          break;
        case IdentifyButton:
          IdentifyCommand();
          break;
        case DiagnoseButton:
          DiagnoseCommand();
          break;
        case ExceptionStatusButton:
          ExceptionStatusCommand();
          break;
        case EventCounterButton:
          EventCounterCommand();
          break;
        case EventLogButton:
          EventLogCommand();
          break;
        case DiagnosticButton:
          DiagnosticCommand();
          break;
        case OwnRequestButton:
          OwnRequestCommand();
          break;
        case ReadFileButton:
          ReadFileCommand();
          break;
        case WriteFileButton:
          WriteFileCommand();
          break;
        case ReadFifoButton:
          ReadFifoCommand();
          break;
        case AddPointButton:
          AddPointCommand();
          break;
        case ChangePointButton:
          ChangePointCommand();
          break;
        case RemovePointsButton:
          RemovePointsCommand();
          break;
        case TakeOverReadButton:
          TakeOverReadCommand();
          break;
        case PointList:
          PointSelectedCommand();
          break;
        case PointAreaCombo:
          PointAreaCommand();
          break;
        case ReadPointsButton:
          ReadPointsCommand();
          break;
        case PointCyclicCheck:
          PointCyclicCommand();
          break;
        case WritePointButton:
          WritePointCommand();
          break;
        case OpenPointListButton:
          OpenPointListCommand();
          break;
        case SavePointListButton:
          SavePointListCommand();
          break;
        case LogSplitter:
          LayoutMainWindow();
          break;
        case LogoImage:
          if (IsLeftClick(event.type)) OpenUrl(MakerSiteUrl);
          break;
        default:
          break;
      }
      break;
    case TkEventKind::Menu:
      switch (event.id) {
        case InfoMenuItem:
          ShowInfoWindow();
          break;
        case CopyMonitorMenuItem:
          TkCopySelection(MonitorList);
          break;
        case SelectAllMonitorMenuItem:
          TkSelectAll(MonitorList);
          break;
        case SaveCaptureMenuItem:
          SaveCaptureCommand();
          break;
        case ClearMonitorMenuItem:
          ClearMonitorCommand();
          break;
        case SaveLogMenuItem:
          SaveLogCommand();
          break;
        case SaveResultsMenuItem:
          SaveResultsCommand();
          break;
        case CopyLogMenuItem:
          TkCopySelection(LogView);
          break;
        case SelectAllLogMenuItem:
          TkSelectAll(LogView);
          break;
        case ClearLogMenuItem:
          ClearLog();
          break;
        case CopyResultsMenuItem:
          TkCopySelection(ResultList);
          break;
        case SelectAllResultsMenuItem:
          TkSelectAll(ResultList);
          break;
        case QuitMenuItem:
          return DispatchEvent({TkEventKind::Close, MainWindow, 0, 0});
        case SaveTrendPngMenuItem:
          SaveTrendPngCommand();
          break;
        case SaveTrendCsvMenuItem:
          SaveTrendCsvCommand();
          break;
        case ClearTrendMenuItem:
          ClearTrendCommand();
          break;
        case CopyPointsMenuItem:
          TkCopySelection(PointList);
          break;
        case SelectAllPointsMenuItem:
          TkSelectAll(PointList);
          break;
        case RemovePointsMenuItem:
          RemovePointsCommand();
          break;
        case OpenPointListMenuItem:
          OpenPointListCommand();
          break;
        case SavePointListMenuItem:
          SavePointListCommand();
          break;
        default:
          break;
      }
      break;
    case TkEventKind::Size:
      LayoutMainWindow();
      break;
    case TkEventKind::Timer:
      if (event.id == PollTimer) PollTimerCommand();
      if (event.id == SearchTimer) SearchTimerCommand();
      if (event.id == DiagnosisTimer) DiagnosisTimerCommand();
      if (event.id == PointTimer) PointTimerCommand();
      if (event.id == PointAgeTimer) PointAgeTimerCommand();
      if (event.id == MonitorTimer) MonitorTimerCommand();
      break;
    case TkEventKind::Input:
      if (event.id == MonitorInput) MonitorInputCommand();
      break;
    case TkEventKind::None:
      break;
  }
  return true;
}

void RunEventLoop() {
  while (DispatchEvent(TkWaitEvent())) {
  }
}

void ShutDown() {
  StopMonitor();
  StopPointRounds();
  StopCyclicRead();
  StopDiagnosis();
  StopSearch();
  StopRecording();
  ClosePort();
  TkShutdown();
}
