// The Modbus transactions: build the request in TxFrame, run one exchange
// into RxFrame, judge the answer by its family's row. The checks run in a
// fixed order and the first that fails decides the code.
#include "modbus/transactions.h"

#include <algorithm>

#include "modbus/frame.h"
#include "modbus/framing.h"
#include "serial/exchange.h"
#include "serial/link_settings.h"
#include "serial/serial_port.h"

// ---------------------------------------------------------------------------
// Judging an answer

// The answer and the request from their slave id (unit id) on, past the
// MBAP header when there is one, and for ASCII the bytes of their hex digits.
static const uint8_t* AnswerFrame() {
  return AnswerBytes() + FrameHead(TxFraming);
}
static const uint8_t* RequestFrame() {
  return RequestBytes() + FrameHead(TxFraming);
}

// The bytes of the last answer judged (AnswerBytes), its framing's head and
// tail included: RxLength, but for ASCII the bytes of its hex digits.
static int64_t judgedLength = 0;

// A length of an RTU answer in the request's framing.
static int64_t Framed(int64_t rtuLength) {
  return FramedLength(TxFraming, rtuLength);
}

// Bit 7 of the function code marks an exception answer.
static bool ExceptionFlag() {
  return (AnswerFrame()[1] & 0x80) != 0;
}

// The answer comes from the slave the request in TxFrame went to, and
// answers that request's function: the same function code, or with bit 7
// set on top for an exception.
static bool FromSlaveAsked() {
  return AnswerFrame()[0] == RequestFrame()[0];
}
static bool ForFunctionAsked() {
  return (AnswerFrame()[1] & 0x7F) == RequestFrame()[1];
}

// The answer repeats the request's bytes from offset 2 up to end: address
// and value for functions 05 and 06, start address and count for 15 and 16,
// address and both masks for 22, the sub-function of 08.
static bool EchoMatches(int64_t end) {
  for (int64_t i = 2; i < end; ++i) {
    if (AnswerFrame()[i] != RequestFrame()[i]) return false;
  }
  return true;
}

// What every judge decides first: the port gone, the echo of the request
// spoilt, or nothing received. 0 when none of these.
static int ExchangeFault(int64_t n, const TransactionFamily& family) {
  if (n == kAnswerPortGone) return family.portGone;
  if (n == kExchangeBadEcho) return RequestEchoBad;
  if (n == kExchangeNoPort || n == kExchangeShortWrite) return RequestNotSent;
  if (n <= 0) return family.tooShort;
  return 0;
}

// The checks of an answer measured before anything else: its length, its
// framing (CRC or MBAP header), who answered, the function, an exception.
static int JudgeMeasuredAnswer(int64_t n, const ExpectedAnswer& expected,
                               const TransactionFamily& family) {
  if (n != Framed(ExceptionFlag() ? kExceptionAnswerLength : expected.length)) {
    return family.badLength;
  }
  if (const int fault = FramingFault(n, family)) return fault;
  if (!FromSlaveAsked()) return family.otherSlave;
  if (!ForFunctionAsked()) return family.otherFunction;
  if (ExceptionFlag()) return family.exceptionBase - AnswerFrame()[2];
  return 0;
}

static int JudgeByteCountAnswer(int64_t n, const ExpectedAnswer& expected,
                                const TransactionFamily& family) {
  if (const int fault = JudgeMeasuredAnswer(n, expected, family); fault != 0) return fault;
  if (AnswerFrame()[2] != expected.byteCount) return family.badContent;
  return 0;
}

// Function 24: a byte count of two bytes that counts the frame's data and
// holds the FIFO count and as many registers, the count no more than a
// FIFO holds.
static int JudgeFifoAnswer(int64_t n, const ExpectedAnswer& expected,
                           const TransactionFamily& family) {
  if (const int fault = JudgeMeasuredAnswer(n, expected, family); fault != 0) return fault;
  const int byteCount = GetU16(AnswerFrame() + 2);
  const int fifoCount = GetU16(AnswerFrame() + 4);
  if (n != Framed(6 + byteCount) || byteCount != 2 + 2 * fifoCount) return family.badContent;
  if (fifoCount > kMaxFifoCount) return ReadFifoTooMany;
  return 0;
}

// An answer of no known layout: a whole frame by its framing, from the
// slave asked, to the function asked; an exception answer of 5 bytes.
static int JudgeUnknownAnswer(int64_t n, const TransactionFamily& family) {
  if (const int fault = FramingFault(n, family)) return fault;
  if (!FromSlaveAsked()) return family.otherSlave;
  if (!ForFunctionAsked()) return family.otherFunction;
  if (!ExceptionFlag()) return 0;
  if (n != Framed(kExceptionAnswerLength)) return family.badLength;
  return family.exceptionBase - AnswerFrame()[2];
}

static int JudgeDeviceIdAnswer(int64_t n, const ExpectedAnswer& expected,
                               const TransactionFamily& family) {
  if (const int fault = JudgeMeasuredAnswer(n, expected, family); fault != 0) return fault;
  if (AnswerFrame()[2] != kMeiDeviceId) return family.badContent;
  return 0;
}

// Up to the CRC for a write; for a diagnostic its sub-function, and its
// data word too where sub-function 00 echoes it.
static int64_t EchoEnd(int64_t length, const TransactionFamily& family) {
  const bool echoesData = family.shape != AnswerShape::kSubFunction ||
                          (RequestFrame()[2] == 0 && RequestFrame()[3] == 0);
  return echoesData ? length - 2 : 4;
}

static int JudgeEchoAnswer(int64_t n, const ExpectedAnswer& expected,
                           const TransactionFamily& family) {
  if (const int fault = FramingFault(n, family)) return fault;
  if (!FromSlaveAsked()) return family.otherSlave;
  if (!ForFunctionAsked()) return family.otherFunction;
  if (n != Framed(ExceptionFlag() ? kExceptionAnswerLength : expected.length)) {
    return family.badLength;
  }
  if (ExceptionFlag()) return family.exceptionBase - AnswerFrame()[2];
  if (!EchoMatches(EchoEnd(expected.length, family))) return family.badContent;
  return 0;
}

static int JudgeBytes(int64_t n, const ExpectedAnswer& expected, const TransactionFamily& family) {
  switch (family.shape) {
    case AnswerShape::kByteCount:
      return JudgeByteCountAnswer(n, expected, family);
    case AnswerShape::kEcho:
    case AnswerShape::kSubFunction:
      return JudgeEchoAnswer(n, expected, family);
    case AnswerShape::kDeviceId:
      return JudgeDeviceIdAnswer(n, expected, family);
    case AnswerShape::kFixed:
      return JudgeMeasuredAnswer(n, expected, family);
    case AnswerShape::kFifo:
      return JudgeFifoAnswer(n, expected, family);
    case AnswerShape::kUnknown:
      return JudgeUnknownAnswer(n, family);
  }
  return family.badLength;
}

// The expected answer once its n bytes are in, for an answer whose header
// tells its length: a length told past the bytes received counts them all,
// so that the checks after the length name what runs past. The lengths are
// those of RTU, whatever the framing.
static ExpectedAnswer Measured(const ExpectedAnswer& expected, int64_t n) {
  if (!expected.lengthOf || n < Framed(kExceptionAnswerLength)) return expected;
  const int64_t received = n - Framed(0);
  const int64_t told = expected.lengthOf(AnswerFrame(), n - FrameHead(TxFraming));
  const int64_t length = told <= 0 || told > received ? received : told;
  return {.length = length, .byteCount = static_cast<int>(length - 5), .lengthOf = nullptr};
}

int JudgeAnswer(int64_t n, const ExpectedAnswer& expected, const TransactionFamily& family) {
  judgedLength = 0;
  if (const int fault = ExchangeFault(n, family); fault != 0) return fault;
  int asciiFault;
  judgedLength = TakeAnswer(n, &asciiFault);
  const int fault = asciiFault != 0 ? family.asciiFault - asciiFault
                    : judgedLength < Framed(family.shortestAnswer)
                        ? family.tooShort
                        : JudgeBytes(judgedLength, Measured(expected, judgedLength), family);
  // A refused answer leaves the line to fall quiet: whatever made it wrong
  // may still be sending. An exception answer is a whole good frame.
  if (fault != 0 && !IsExceptionOf(family, fault)) MarkAnswerRefused();
  return fault;
}

// ---------------------------------------------------------------------------
// Running a request

// Before the checks of a transaction's arguments, which may refuse it unsent:
// no request, no answer.
static void NothingSentYet() {
  RxLength = 0;
  TxLength = 0;
}

// The end of the answer to a request in framing as expected tells it, with
// the lengths of the framing, in wait, shaped with *deadlineMs as the
// framing asks.
static void FrameEnd(Framing framing, const ExpectedAnswer& expected, AnswerEnd& wait,
                     int64_t* deadlineMs) {
  wait.expectedLength = expected.length > 0 ? FramedLength(framing, expected.length) : 0;
  wait.lengthOf = expected.lengthOf;
  wait.bytesMissing = AnswerEndOf(framing);
  wait.answersRequest = AnswersRequest;
  ShapeWait(framing, wait, deadlineMs);
}

// The one way a request goes to the line: the RTU request in TxFrame,
// framed for the open line, sent and its answer collected as expected and
// as wait tells (its firstByteMs, silenceMicros and quietMs; the lengths
// are the framing's), the hook seeing it just before it goes; answers to
// earlier requests are dropped. Returns what the exchange returned, or
// kAnswerPortGone; RxLength counts the exchange's own failures as nothing
// received.
static int64_t Exchange(int64_t rtuLength, const ExpectedAnswer& expected, AnswerEnd wait,
                        int64_t deadlineMs, RequestHook beforeSend) {
  const Framing framing = LineFraming();
  const int64_t requestLength = FrameRequest(framing, rtuLength);
  TxLength = requestLength;
  FrameEnd(framing, expected, wait, &deadlineMs);
  int64_t n = EndedExchange(OpenPortLine(), TxFrame, requestLength, wait, RxFrame, kRxFrameSize,
                            deadlineMs, beforeSend);
  TellDroppedDatagrams();
  if (n > 0) n = DropLateAnswers(n);
  RxLength = n > 0 ? n : 0;
  // An unplugged adapter is told as such, not as the silence or the short
  // write it also causes; the bytes that came before it went stay counted.
  return SerialPortGone(PortHandle) ? kAnswerPortGone : n;
}

// The RTU request in TxFrame sent where no answer comes: the line watched
// for the turnaround after it, whatever comes then being no answer (RxLength
// counts it, and the next request waits for a quiet line). 0 once it went,
// else the failure of the exchange.
static int SendUnanswered(const TransactionFamily& family, int64_t rtuLength,
                          RequestHook beforeSend) {
  const int64_t n =
      Exchange(rtuLength, {.length = 0, .byteCount = 0}, {}, LinkSettings.turnaroundMs, beforeSend);
  if (n < 0) return ExchangeFault(n, family);
  if (RxLength > 0) MarkAnswerRefused();
  return 0;
}

// Run the RTU request in TxFrame with the receive timeout and judge its
// answer. To slave id 0 a write of its family goes unanswered to every
// slave; any other request is refused unsent.
static int Run(const TransactionFamily& family, int64_t rtuLength, const ExpectedAnswer& expected,
               RequestHook beforeSend, AnswerEnd wait = {}) {
  if (TxFrame[0] == kBroadcastId) {
    if (family.broadcast) return SendUnanswered(family, rtuLength, beforeSend);
    NothingSentYet();
    return BroadcastRefused;
  }
  const int64_t n = Exchange(rtuLength, expected, wait, LinkSettings.receiveTimeout, beforeSend);
  return JudgeAnswer(n, expected, family);
}

// A read of count registers or bits with functionCode of family: when the
// expected answer came, the elements answered and count; else its fault,
// the caller's elements as they were.
template <class Element>
static int ReadList(const TransactionFamily& family, uint8_t functionCode, uint16_t address,
                    uint16_t count, const ExpectedAnswer& expected,
                    std::vector<Element> (*answered)(int), std::vector<Element>& elements,
                    RequestHook beforeSend) {
  NothingSentYet();
  if (count == 0 || count > family.maxCount) return family.badCount;
  const int length = BuildReadRequest(TxFrame, LinkSettings.slaveId, functionCode, address, count);
  if (const int fault = Run(family, length, expected, beforeSend); fault != 0) return fault;
  elements = answered(count);
  return count;
}

// A write whose answer echoes the request's first six bytes; done on success.
static int Write(const TransactionFamily& family, int length, int done, RequestHook beforeSend) {
  const int fault =
      Run(family, length, {.length = kWriteResponseLength, .byteCount = 0}, beforeSend);
  return fault != 0 ? fault : done;
}

// A count for a write of a list: within 1 to the family's most, and no more
// than the given elements, so the request is never built from memory past
// them.
static bool ListCountFits(const TransactionFamily& family, int count, size_t given) {
  return count >= 1 && count <= family.maxCount && static_cast<size_t>(count) <= given;
}

// A write of the first count elements from address with function, whose
// request build lays out: the count is checked against the family's most
// and the elements given before anything is built or sent.
template <class Element>
static int WriteList(uint8_t function, uint16_t address, const std::vector<Element>& elements,
                     int count, int (*build)(uint8_t*, uint8_t, uint16_t, const Element*, int),
                     RequestHook beforeSend) {
  NothingSentYet();
  const TransactionFamily& family = FamilyOf(function);
  if (!ListCountFits(family, count, elements.size())) return family.badCount;
  return Write(family, build(TxFrame, LinkSettings.slaveId, address, elements.data(), count), count,
               beforeSend);
}

// ---------------------------------------------------------------------------
// Registers

// The count registers from at on, high byte first.
static std::vector<uint16_t> RegistersAt(const uint8_t* at, int count) {
  std::vector<uint16_t> read(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) read[static_cast<size_t>(i)] = GetU16(at + 2 * i);
  return read;
}

// The count registers of a good read answer.
static std::vector<uint16_t> RegistersAnswered(int count) {
  return RegistersAt(AnswerFrame() + 3, count);
}

int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values, RequestHook beforeSend) {
  return ReadList(FamilyOf(3), functionCode, address, count,
                  {.length = ReadResponseLength(count), .byteCount = 2 * count}, RegistersAnswered,
                  values, beforeSend);
}

int WriteSingleRegister(uint16_t address, uint16_t value, RequestHook beforeSend) {
  return Write(FamilyOf(6), BuildWriteSingleRequest(TxFrame, LinkSettings.slaveId, address, value),
               1, beforeSend);
}

int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count,
                           RequestHook beforeSend) {
  return WriteList(16, address, values, count, BuildWriteMultipleRequest, beforeSend);
}

int MaskWriteRegister(uint16_t address, uint16_t andMask, uint16_t orMask, RequestHook beforeSend) {
  const int length = BuildMaskWriteRequest(TxFrame, LinkSettings.slaveId, address, andMask, orMask);
  const int fault =
      Run(FamilyOf(22), length, {.length = kMaskWriteLength, .byteCount = 0}, beforeSend);
  return fault != 0 ? fault : 1;
}

int ReadWriteRegisters(uint16_t readAddress, uint16_t readCount, uint16_t writeAddress,
                       const std::vector<uint16_t>& written, int writeCount,
                       std::vector<uint16_t>& values, RequestHook beforeSend) {
  NothingSentYet();
  const TransactionFamily& family = FamilyOf(23);
  if (readCount == 0 || readCount > family.maxCount) return family.badCount;
  if (writeCount < 1 || writeCount > family.maxWriteCount ||
      static_cast<size_t>(writeCount) > written.size()) {
    return family.badWriteCount;
  }
  const int length = BuildReadWriteRequest(TxFrame, LinkSettings.slaveId, readAddress, readCount,
                                           writeAddress, written.data(), writeCount);
  const int fault =
      Run(family, length, {.length = ReadResponseLength(readCount), .byteCount = 2 * readCount},
          beforeSend);
  if (fault != 0) return fault;
  values = RegistersAnswered(readCount);
  return readCount;
}

// ---------------------------------------------------------------------------
// Bits: coils and discrete inputs

// The count bits of a good read answer.
static std::vector<uint8_t> BitsAnswered(int count) {
  std::vector<uint8_t> read(static_cast<size_t>(count));
  UnpackBits(AnswerFrame() + 3, count, read.data());
  return read;
}

int ReadBits(uint8_t functionCode, uint16_t address, uint16_t count, std::vector<uint8_t>& bits,
             RequestHook beforeSend) {
  return ReadList(FamilyOf(1), functionCode, address, count,
                  {.length = ReadBitsResponseLength(count), .byteCount = BitBytes(count)},
                  BitsAnswered, bits, beforeSend);
}

int WriteSingleCoil(uint16_t address, bool on, RequestHook beforeSend) {
  return Write(FamilyOf(5), BuildWriteSingleCoilRequest(TxFrame, LinkSettings.slaveId, address, on),
               1, beforeSend);
}

int WriteMultipleCoils(uint16_t address, const std::vector<uint8_t>& bits, int count,
                       RequestHook beforeSend) {
  return WriteList(15, address, bits, count, BuildWriteMultipleCoilsRequest, beforeSend);
}

// ---------------------------------------------------------------------------
// Device identification, server id and diagnostics

// The objects of the device id answer of n bytes (AnswerBytes), which
// passed the judge: 0 and page filled, else the fault.
static int ReadDeviceIdObjects(int64_t n, DeviceIdPage& page) {
  constexpr int64_t kHeader = 8;
  const uint8_t* answer = AnswerFrame();
  if (answer[3] != RequestFrame()[3]) return DeviceIdBadReadCode;
  const int64_t end = n - FrameHead(TxFraming) - FrameTail(TxFraming);
  if (end < kHeader) return DeviceIdBadLength;
  DeviceIdPage read{.conformity = answer[4],
                    .moreFollows = answer[5] == 0xFF,
                    .nextObjectId = answer[6],
                    .objects = {}};
  int64_t at = kHeader;
  for (int object = 0; object < answer[7]; ++object) {
    if (at + 2 > end) return DeviceIdListShort;
    const int64_t length = answer[at + 1];
    if (at + 2 + length > end) return DeviceIdObjectOverrun;
    read.objects.emplace_back(
        answer[at],
        std::string(reinterpret_cast<const char*>(answer + at + 2), static_cast<size_t>(length)));
    at += 2 + length;
  }
  if (read.moreFollows && read.nextObjectId <= RequestFrame()[4]) return DeviceIdNoProgress;
  page = std::move(read);
  return 0;
}

int ReadDeviceIdentification(uint8_t readCode, uint8_t objectId, DeviceIdPage& page,
                             RequestHook beforeSend) {
  const int length = BuildDeviceIdRequest(TxFrame, LinkSettings.slaveId, readCode, objectId);
  const int fault =
      Run(FamilyOf(43), length, {.length = 0, .byteCount = 0, .lengthOf = DeviceIdAnswerLength},
          beforeSend);
  if (fault != 0) return fault;
  const int objectFault = ReadDeviceIdObjects(judgedLength, page);
  return objectFault != 0 ? objectFault : static_cast<int>(page.objects.size());
}

int ReportServerId(std::vector<uint8_t>& data, RequestHook beforeSend) {
  const int length = BuildReportServerIdRequest(TxFrame, LinkSettings.slaveId);
  const int fault =
      Run(FamilyOf(17), length, {.length = 0, .byteCount = 0, .lengthOf = ByteCountAnswerLength},
          beforeSend);
  if (fault != 0) return fault;
  const uint8_t* answerEnd = AnswerBytes() + judgedLength - FrameTail(TxFraming);
  data.assign(AnswerFrame() + 3, answerEnd);
  return static_cast<int>(data.size());
}

int Diagnostic(uint16_t subFunction, uint16_t data, uint16_t& answer, RequestHook beforeSend) {
  NothingSentYet();
  if (subFunction == 1 || subFunction == 4) return DiagnosticBadSubFunction;
  const int length = BuildDiagnosticRequest(TxFrame, LinkSettings.slaveId, subFunction, data);
  const int fault =
      Run(FamilyOf(8), length, {.length = kWriteResponseLength, .byteCount = 0}, beforeSend);
  if (fault != 0) return fault;
  answer = GetU16(AnswerFrame() + 4);
  return 1;
}

int RestartCommunications(bool clearLog, RequestHook beforeSend) {
  const int length =
      BuildDiagnosticRequest(TxFrame, LinkSettings.slaveId, 1, clearLog ? 0xFF00 : 0x0000);
  const int fault =
      Run(FamilyOf(8), length, {.length = kWriteResponseLength, .byteCount = 0}, beforeSend);
  return fault != 0 ? fault : 1;
}

int ForceListenOnly(RequestHook beforeSend) {
  NothingSentYet();
  if (LinkSettings.slaveId == kBroadcastId) return BroadcastRefused;
  const int length = BuildDiagnosticRequest(TxFrame, LinkSettings.slaveId, 4, 0);
  const int fault = SendUnanswered(FamilyOf(8), length, beforeSend);
  return fault != 0 ? fault : 1;
}

// ---------------------------------------------------------------------------
// The serial line's own functions: 07, 11, 12

// A function without data whose answer of family's fixed length or byte
// count comes back; 0 when it came, else the fault.
static int RunBare(uint8_t function, const ExpectedAnswer& expected, RequestHook beforeSend) {
  const int length = BuildBareRequest(TxFrame, LinkSettings.slaveId, function);
  return Run(FamilyOf(function), length, expected, beforeSend);
}

int ReadExceptionStatus(uint8_t& status, RequestHook beforeSend) {
  const int fault = RunBare(7, {.length = FamilyOf(7).answerLength, .byteCount = 0}, beforeSend);
  if (fault != 0) return fault;
  status = AnswerFrame()[2];
  return 1;
}

int GetCommEventCounter(uint16_t& status, uint16_t& count, RequestHook beforeSend) {
  const int fault = RunBare(11, {.length = FamilyOf(11).answerLength, .byteCount = 0}, beforeSend);
  if (fault != 0) return fault;
  status = GetU16(AnswerFrame() + 2);
  count = GetU16(AnswerFrame() + 4);
  return 1;
}

int GetCommEventLog(CommEventLog& log, RequestHook beforeSend) {
  const int fault =
      RunBare(12, {.length = 0, .byteCount = 0, .lengthOf = ByteCountAnswerLength}, beforeSend);
  if (fault != 0) return fault;
  // Status, event count and message count, then the events.
  constexpr int kCounts = 6;
  const uint8_t* answer = AnswerFrame();
  if (answer[2] < kCounts || answer[2] > kCounts + kMaxCommEvents) return EventLogBadByteCount;
  log = {.status = GetU16(answer + 3),
         .eventCount = GetU16(answer + 5),
         .messageCount = GetU16(answer + 7),
         .events = std::vector<uint8_t>(answer + 3 + kCounts, answer + 3 + answer[2])};
  return static_cast<int>(log.events.size());
}

// ---------------------------------------------------------------------------
// File records and the FIFO queue: 20, 21, 24

// Sub-requests within one request, each of a record 1 or more long with a
// record number up to 9999.
static bool FileRefsFit(const std::vector<FileRecordRef>& refs) {
  if (refs.empty() || refs.size() > size_t(kMaxFileSubRequests)) return false;
  return std::all_of(refs.begin(), refs.end(), [](const FileRecordRef& ref) {
    return ref.length >= 1 && ref.record <= kMaxFileRecordNumber;
  });
}

// The registers of each record of the answer of n bytes that passed the
// judge, each sub-response of the length and reference type asked: 0 and
// records filled, else the fault.
static int ReadFileSubResponses(const std::vector<FileRecordRef>& refs,
                                std::vector<std::vector<uint16_t>>& records) {
  std::vector<std::vector<uint16_t>> read;
  const uint8_t* at = AnswerFrame() + 3;
  for (const FileRecordRef& ref : refs) {
    if (at[0] != 1 + 2 * ref.length) return ReadFileBadSubLength;
    if (at[1] != kFileReferenceType) return ReadFileBadReference;
    read.push_back(RegistersAt(at + 2, ref.length));
    at += 2 + 2 * ref.length;
  }
  records = std::move(read);
  return 0;
}

int ReadFileRecords(const std::vector<FileRecordRef>& refs,
                    std::vector<std::vector<uint16_t>>& records, RequestHook beforeSend) {
  NothingSentYet();
  const TransactionFamily& family = FamilyOf(20);
  if (!FileRefsFit(refs)) return family.badCount;
  const int bytes = ReadFileAnswerBytes(refs.data(), int(refs.size()));
  if (bytes > kMaxFileBytes) return ReadFileTooLong;
  const int length =
      BuildReadFileRequest(TxFrame, LinkSettings.slaveId, refs.data(), int(refs.size()));
  if (const int fault = Run(family, length, {.length = 5 + bytes, .byteCount = bytes}, beforeSend);
      fault != 0) {
    return fault;
  }
  if (const int fault = ReadFileSubResponses(refs, records); fault != 0) return fault;
  return int(records.size());
}

int WriteFileRecords(const std::vector<FileRecordRef>& refs, const std::vector<uint16_t>& values,
                     RequestHook beforeSend) {
  NothingSentYet();
  const TransactionFamily& family = FamilyOf(21);
  size_t registers = 0;
  for (const FileRecordRef& ref : refs) registers += ref.length;
  if (!FileRefsFit(refs) || registers != values.size() ||
      7 * refs.size() + 2 * registers > size_t(kMaxFileBytes)) {
    return family.badCount;
  }
  const int length = BuildWriteFileRequest(TxFrame, LinkSettings.slaveId, refs.data(),
                                           int(refs.size()), values.data());
  const int fault = Run(family, length, {.length = length, .byteCount = 0}, beforeSend);
  return fault != 0 ? fault : int(refs.size());
}

int ReadFifoQueue(uint16_t address, std::vector<uint16_t>& values, RequestHook beforeSend) {
  const int length = BuildReadFifoRequest(TxFrame, LinkSettings.slaveId, address);
  const int fault = Run(FamilyOf(24), length,
                        {.length = 0, .byteCount = 0, .lengthOf = FifoAnswerLength}, beforeSend);
  if (fault != 0) return fault;
  const int count = GetU16(AnswerFrame() + 4);
  values = RegistersAt(AnswerFrame() + 6, count);
  return count;
}

// ---------------------------------------------------------------------------
// A request of the operator's own

int OwnRequest(const std::vector<uint8_t>& pdu, RequestHook beforeSend) {
  NothingSentYet();
  const TransactionFamily& family = OwnRequestFamily();
  if (pdu.empty() || pdu.size() > size_t(kMaxPduLength) || pdu[0] == 0 || pdu[0] > 127) {
    return OwnRequestBadPdu;
  }
  // Its answer's end is the line's silence, or the MBAP header's length.
  const int length = BuildOwnRequest(TxFrame, LinkSettings.slaveId, pdu.data(), int(pdu.size()));
  const int fault = Run(family, length, {.length = 0, .byteCount = 0}, beforeSend,
                        {.silenceMicros = ProbeSilenceMicros(), .pauseEndsAnswer = true});
  return fault != 0 ? fault : int(judgedLength);
}

// ---------------------------------------------------------------------------
// Probes

namespace {

// The shortest pause that ends a probe's answer.
constexpr int64_t kLeastSilenceMicros = 2000;

// The framing and parity errors the driver has counted on the open port;
// false where it counts none.
bool LineErrorCount(int64_t& count) {
  int64_t framing = 0, parity = 0;
  if (!SerialLineErrors(PortHandle, &framing, &parity)) return false;
  count = framing + parity;
  return true;
}

// The answer to a probe of function: one register or one bit.
ExpectedAnswer ProbeAnswer(uint8_t function) {
  return {.length = ReadAnswerLength(function, 1), .byteCount = ReadsBits(function) ? 1 : 2};
}

// The id of the answer last judged for family where it is one whole frame
// by its framing from another slave than the one asked; else -1.
int OtherIdOf(const TransactionFamily& family) {
  if (judgedLength < Framed(kExceptionAnswerLength) || FramingFault(judgedLength, family) != 0) {
    return -1;
  }
  return FromSlaveAsked() ? -1 : AnswerFrame()[0];
}

}  // namespace

int64_t ProbeSilenceMicros() {
  return std::max(kLeastSilenceMicros, SerialWireTimeMicros(PortHandle, 7) / 2);
}

ProbeOutcome JudgeProbeAnswer(int64_t n, bool lineErrors) {
  const TransactionFamily& family = FamilyOf(RequestFrame()[1]);
  const int code = JudgeAnswer(n, ProbeAnswer(RequestFrame()[1]), family);
  ProbeOutcome outcome{.code = code, .lineErrors = lineErrors};
  if (n == kAnswerPortGone) {
    outcome.kind = ProbeKind::kPortGone;
  } else if (code == 0) {
    outcome.kind = ProbeKind::kAnswered;
  } else if (IsExceptionOf(family, code)) {
    outcome.kind = ProbeKind::kException;
    outcome.exception = uint8_t(family.exceptionBase - code);
  } else if (n > 0) {
    outcome.kind = ProbeKind::kHeard;
    outcome.otherId = OtherIdOf(family);
  }
  return outcome;
}

ProbeOutcome ReadProbe(uint8_t id, uint8_t function, uint16_t address, const ProbeWait& wait) {
  int64_t errorsBefore = 0, errorsAfter = 0;
  const bool counted = LineErrorCount(errorsBefore);
  const int length = BuildReadRequest(TxFrame, id, function, address, uint16_t{1});
  const int64_t n = Exchange(length, ProbeAnswer(function),
                             {.firstByteMs = wait.firstByteMs,
                              .silenceMicros = ProbeSilenceMicros(),
                              .quietMs = wait.quietMs},
                             wait.deadlineMs, wait.beforeSend);
  const bool lineErrors = counted && LineErrorCount(errorsAfter) && errorsAfter > errorsBefore;
  ProbeOutcome outcome = JudgeProbeAnswer(n, lineErrors);
  outcome.sent = LastSentBytes == TxLength;
  return outcome;
}

ProbeOutcome AwaitLateAnswer(int64_t waitMicros, int64_t restMs, int64_t& arrivedMicros) {
  AnswerEnd end{.silenceMicros = ProbeSilenceMicros()};
  FrameEnd(TxFraming, ProbeAnswer(RequestFrame()[1]), end, &restMs);
  int64_t n = AwaitAnswer(PortHandle, TxFrame, end, RxFrame, kRxFrameSize, waitMicros,
                          waitMicros + restMs * 1000, arrivedMicros);
  if (n > 0) n = DropLateAnswers(n);
  // Bytes that came before the port went are the failure's to show.
  RxLength = n;
  return JudgeProbeAnswer(SerialPortGone(PortHandle) ? kAnswerPortGone : n, false);
}
