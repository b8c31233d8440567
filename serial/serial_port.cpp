// The lines to a bus, whatever their kind: the table of line kinds, and each
// call handed on to the row of the line that the handle names.
#include "serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "serial/line_backend.h"
#include "serial/network_line.h"
#include "serial/terminal_line.h"

namespace {

// ---------------------------------------------------------------------------
// The table of line kinds

// A row for every kind that the port field can name.
const LineBackend* const kLineKinds[] = {&kTerminalLine,  &kTcpLine, &kRfc2217Line,
                                         &kModbusTcpLine, &kUdpLine, &kModbusUdpLine};

const LineBackend& RowOf(LineKind kind) {
  return **std::ranges::find_if(kLineKinds,
                                [kind](const LineBackend* row) { return row->kind == kind; });
}

// ---------------------------------------------------------------------------
// A handle that is no open line

// Its calls touch nothing and give nothing, and it is never opened. A read
// or a write on it leaves EBADF as the last error.
int NoLineError = 0;

void NoWriteTimeout(SerialHandle, int64_t, int64_t) {}

int64_t NoWrite(SerialHandle, const uint8_t*, int64_t) {
  NoLineError = EBADF;
  return 0;
}

int64_t NothingWaiting(SerialHandle) {
  return 0;
}

// The bound is waited out, so that a caller that loops on the wait never
// spins.
bool WaitOut(SerialHandle, int64_t timeoutMicros) {
  SleepMicroseconds(timeoutMicros);
  return false;
}

int64_t NoRead(SerialHandle, uint8_t*, int64_t) {
  NoLineError = EBADF;
  return 0;
}

int NoLineLastError() {
  return NoLineError;
}

SerialLine NoLineSettings(SerialHandle) {
  return {0, 0, 0.0f};
}

bool NeverGone(SerialHandle) {
  return false;
}

constexpr LineBackend kNoLine = {
    .kind = LineKind::kSerial,
    .datagrams = false,
    .open = nullptr,
    .close = NothingToRelease,
    .release = NothingToRelease,
    .setWriteTimeout = NoWriteTimeout,
    .write = NoWrite,
    .bytesWaiting = NothingWaiting,
    .wait = WaitOut,
    .read = NoRead,
    .lastError = NoLineLastError,
    .lineOf = NoLineSettings,
    .setLine = NoLineToSet,
    .gone = NeverGone,
    .wireTimeMicros = NoWireTime,
    .lineErrors = NoErrorCounts,
};

// ---------------------------------------------------------------------------
// The open lines

struct OpenLine {
  SerialHandle handle;
  const LineBackend* row; /* its kind */
};

std::vector<OpenLine> OpenLines;
// The row of the last read or write, whose back end keeps its error.
const LineBackend* LastTransfer = &kNoLine;

const LineBackend& Row(SerialHandle port) {
  for (const OpenLine& line : OpenLines) {
    if (line.handle == port) return *line.row;
  }
  return kNoLine;
}

}  // namespace

// The open of a line by its kind's row, kept in the table of open lines.
static SerialHandle OpenByRow(const std::string& name, const LineAddress& address,
                              const LineOpenSettings& settings) {
  const LineBackend& row = RowOf(address.kind);
  const SerialHandle port = row.open(name, address, settings);
  if (port != kNoPort) OpenLines.push_back({port, &row});
  return port;
}

SerialHandle SerialOpen(const std::string& name, int64_t baudRate, int64_t parity, int64_t dataBits,
                        float stopBits, int64_t flowControl, int64_t /*inputQueueSize*/,
                        int64_t /*outputQueueSize*/, bool rs485, int64_t connectTimeoutMs) {
  LastOpenFailure = {};
  return OpenByRow(name, ParseLineAddress(name),
                   {.baudRate = baudRate,
                    .parity = parity,
                    .dataBits = dataBits,
                    .stopBits = stopBits,
                    .flowControl = flowControl,
                    .rs485 = rs485,
                    .connectTimeoutMs = connectTimeoutMs});
}

SerialHandle SerialOpenListening(const std::string& name, int64_t baudRate, int64_t parity,
                                 int64_t dataBits, float stopBits) {
  LastOpenFailure = {};
  const LineAddress address = ParseLineAddress(name);
  if (address.kind != LineKind::kSerial) {
    LastOpenFailure.error = SerialOpenError::kListenNetwork;
    return kNoPort;
  }
  return OpenByRow(name, address,
                   {.baudRate = baudRate,
                    .parity = parity,
                    .dataBits = dataBits,
                    .stopBits = stopBits,
                    .flowControl = 0,
                    .rs485 = false,
                    .connectTimeoutMs = 0,
                    .listening = true});
}

LineKind SerialLineKind(SerialHandle port) {
  return Row(port).kind;
}

bool SerialCarriesDatagrams(SerialHandle port) {
  return Row(port).datagrams;
}

void SerialSetTimeouts(SerialHandle port, int64_t /*readInterval*/, int64_t /*readConstant*/,
                       int64_t /*readMultiplier*/, int64_t writeConstant, int64_t writeMultiplier) {
  Row(port).setWriteTimeout(port, writeConstant, writeMultiplier);
}

int64_t SerialBytesWaiting(SerialHandle port) {
  return Row(port).bytesWaiting(port);
}

bool SerialWaitInput(SerialHandle port, int64_t timeoutMicros) {
  return Row(port).wait(port, timeoutMicros);
}

bool SerialPortGone(SerialHandle port) {
  return Row(port).gone(port);
}

int64_t SerialWireTimeMicros(SerialHandle port, int64_t n) {
  return Row(port).wireTimeMicros(port, n);
}

SerialLine SerialLineOf(SerialHandle port) {
  return Row(port).lineOf(port);
}

bool SerialSetLine(SerialHandle port, const SerialLine& line) {
  return Row(port).setLine(port, line);
}

bool SerialLineErrors(SerialHandle port, int64_t* framing, int64_t* parity) {
  return Row(port).lineErrors(port, framing, parity);
}

int64_t SerialRead(SerialHandle port, uint8_t* buffer, int64_t n) {
  LastTransfer = &Row(port);
  return LastTransfer->read(port, buffer, n);
}

int64_t SerialWrite(SerialHandle port, const uint8_t* buffer, int64_t n) {
  LastTransfer = &Row(port);
  return LastTransfer->write(port, buffer, n);
}

int SerialLastError() {
  return LastTransfer->lastError();
}

void SerialClose(SerialHandle port) {
  Row(port).close(port);
  std::erase_if(OpenLines, [port](const OpenLine& line) { return line.handle == port; });
}

void SerialReleaseAllPorts() {
  for (const OpenLine& line : OpenLines) line.row->release(line.handle);
}

int SerialLatencyTimerMs(const std::string& name) {
  return TerminalLatencyTimerMs(name);
}
