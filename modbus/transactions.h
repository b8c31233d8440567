// The Modbus transactions, for registers and for bits. Each returns a result code: 0 or more on
// success, a negative code naming the failure. They never log or show anything.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/exchange.h"

// What a family's answer to the request in TxFrame must be: its length
// when normal, and for the byte-count layout the data bytes it carries.
// Where lengthOf is set, the answer's own header tells its length as its
// bytes come (AnswerEnd), and length and byteCount are taken from the
// bytes received: the length told, or all of them where it tells more.
struct ExpectedAnswer {
  int64_t length;
  int byteCount;
  int64_t (*lengthOf)(const uint8_t* bytes, int64_t n) = nullptr;
};

// What the judging below takes for n when the port went away during the
// exchange or before it, whatever the exchange returned.
constexpr int64_t kAnswerPortGone = -100;

// n is what TimedExchange returned for the request in TxFrame: the bytes
// it placed in RxFrame, or one of its failures (kExchangeBadEcho gives
// RequestEchoBad, kExchangeNoPort and kExchangeShortWrite RequestNotSent);
// or kAnswerPortGone, which gives the family's portGone. An answer judged
// faulty, but for an exception answer, leaves the line to fall quiet before
// the next request (MarkAnswerRefused).
//
// Judge the n bytes in RxFrame as family's answer to the request in TxFrame:
// 0 when it is exactly the expected answer, else the code of the first
// fault. An answer of the byte-count layout is measured first (5 bytes
// when flagged as an exception by bit 7 of its function byte, the expected
// length for any other), then its CRC, who answered, the function, and the
// byte count. An echo is checked for its CRC first, then who answered and
// the function, then its length, then the echo of the request's bytes. A
// device id answer is measured as a byte-count one, its MEI type checked
// last; a diagnostic one checked as an echo of the sub-function (and of the
// data word for 00).
// The lengths are those of RTU; the judge takes the request's framing
// (TxFraming): for MBAP each length is framed (FramedLength), the offsets
// start after the header, and the header's checks (FramingFault) take the
// place of the CRC.
int JudgeAnswer(int64_t n, const ExpectedAnswer& expected, const TransactionFamily& family);

// Called with the request's length once it stands in TxFrame and the line
// is ready for it, just before the exchange sends it (LastDiscarded then
// holds what was dropped before it), so that a caller can show it while the
// answer is awaited. Not called when the transaction refuses its arguments.
using RequestHook = BeforeWrite;

// Each transaction leaves in RxLength the bytes its exchange placed in
// RxFrame, 0 when nothing was sent, and in TxLength the length of the
// request it sent, 0 when it sent none.

// Function 03 or 04. On success values is replaced by the count registers read
// and count is returned; on failure values is left as it was.
int ReadRegisters(uint8_t functionCode, uint16_t address, uint16_t count,
                  std::vector<uint16_t>& values, RequestHook beforeSend = nullptr);
// Function 06; 1 on success.
int WriteSingleRegister(uint16_t address, uint16_t value, RequestHook beforeSend = nullptr);
// Function 16 with the first count elements of values; count on success.
int WriteMultipleRegisters(uint16_t address, const std::vector<uint16_t>& values, int count,
                           RequestHook beforeSend = nullptr);

// Function 22 on the register at address; 1 on success.
int MaskWriteRegister(uint16_t address, uint16_t andMask, uint16_t orMask,
                      RequestHook beforeSend = nullptr);
// Function 23: the first writeCount elements of written go to writeAddress,
// then readCount registers are read from readAddress. On success values is
// replaced by the registers read and readCount is returned; on failure
// values is left as it was.
int ReadWriteRegisters(uint16_t readAddress, uint16_t readCount, uint16_t writeAddress,
                       const std::vector<uint16_t>& written, int writeCount,
                       std::vector<uint16_t>& values, RequestHook beforeSend = nullptr);

// Function 01 (coils) or 02 (discrete inputs). On success bits is replaced by
// the count bits read, one 0 or 1 per element, and count is returned; on
// failure bits is left as it was.
int ReadBits(uint8_t functionCode, uint16_t address, uint16_t count, std::vector<uint8_t>& bits,
             RequestHook beforeSend = nullptr);
// Function 05, the coil on or off; 1 on success.
int WriteSingleCoil(uint16_t address, bool on, RequestHook beforeSend = nullptr);
// Function 15 with the first count elements of bits, each 0 or 1; count on success.
int WriteMultipleCoils(uint16_t address, const std::vector<uint8_t>& bits, int count,
                       RequestHook beforeSend = nullptr);

// ---------------------------------------------------------------------------
// Asking a device what it is and how its bus went

// The read device id codes of function 43 / MEI 14: a stream of the basic
// objects (00 vendor name, 01 product code, 02 revision), of the regular ones
// (03 to 06: vendor URL, product name, model name, application name) too.
constexpr uint8_t kDeviceIdBasic = 1;
constexpr uint8_t kDeviceIdRegular = 2;

// One answer of function 43 / MEI 14.
struct DeviceIdPage {
  uint8_t conformity = 0;   /* conformity level: 01, 02, 03, with 80 for single access */
  bool moreFollows = false; /* the stream goes on at nextObjectId */
  uint8_t nextObjectId = 0; /* the object to ask for next while moreFollows */
  std::vector<std::pair<uint8_t, std::string>> objects; /* id and value, in the answer's order */
};

// Function 43 / MEI 14 with readCode from objectId. On success page holds
// the answer and the number of objects is returned; on failure page is left
// as it was. An answer that says more follows must name a next object past
// objectId, so that following it always ends.
int ReadDeviceIdentification(uint8_t readCode, uint8_t objectId, DeviceIdPage& page,
                             RequestHook beforeSend = nullptr);
// Function 17. On success data holds the bytes after the byte count (the
// server id, the run indicator and what the device adds) and their number
// is returned; on failure data is left as it was.
int ReportServerId(std::vector<uint8_t>& data, RequestHook beforeSend = nullptr);
// Function 08 with a sub-function and its data word. On success answer holds
// the data word of the answer (a counter, or the data echoed by 00) and 1
// is returned. Sub-functions 01 (restart) and 04 (listen only) are refused
// unsent: the one restarts the device, the other silences it until then.
int Diagnostic(uint16_t subFunction, uint16_t data, uint16_t& answer,
               RequestHook beforeSend = nullptr);

// Function 08 sub-function 01, restart communications, with the event log
// cleared (data FF 00) or kept (00 00); 1 on its echo.
int RestartCommunications(bool clearLog, RequestHook beforeSend = nullptr);
// Function 08 sub-function 04, force listen only mode: sent, no answer
// awaited (the device answers none until restarted), the turnaround after
// it as after a broadcast; 1 once sent.
int ForceListenOnly(RequestHook beforeSend = nullptr);

// ---------------------------------------------------------------------------
// The serial line's own functions

// Function 07: the eight bits of the exception status; 1 on success.
int ReadExceptionStatus(uint8_t& status, RequestHook beforeSend = nullptr);
// Function 11: the status word (FFFF while a command is being worked on)
// and the event count; 1 on success.
int GetCommEventCounter(uint16_t& status, uint16_t& count, RequestHook beforeSend = nullptr);
// Function 12: the status word, the event and message counts and the
// events, newest first.
struct CommEventLog {
  uint16_t status = 0;
  uint16_t eventCount = 0;
  uint16_t messageCount = 0;
  std::vector<uint8_t> events;
};
// On success log holds the answer and the number of events is returned.
int GetCommEventLog(CommEventLog& log, RequestHook beforeSend = nullptr);

// ---------------------------------------------------------------------------
// File records and the FIFO queue

// Function 20, one sub-request per element of refs: on success records
// holds the registers of each record asked, in order, and their number is
// returned; on failure records is left as it was.
int ReadFileRecords(const std::vector<FileRecordRef>& refs,
                    std::vector<std::vector<uint16_t>>& records, RequestHook beforeSend = nullptr);
// Function 21: each record of refs with its length of values, in order,
// from values; the number of records on success.
int WriteFileRecords(const std::vector<FileRecordRef>& refs, const std::vector<uint16_t>& values,
                     RequestHook beforeSend = nullptr);
// Function 24 at the FIFO pointer address: on success values holds the
// queue's registers and their count is returned.
int ReadFifoQueue(uint16_t address, std::vector<uint16_t>& values,
                  RequestHook beforeSend = nullptr);

// A request of the operator's own: the PDU (function 1 to 127 and its data,
// up to 253 bytes) to the slave id, its answer ended by the line's silence
// or the MBAP header's length and judged as a whole frame from the slave
// asked to the function asked, an exception decoded. On success the answer
// stands in RxFrame and the length of its bytes (AnswerBytes) is returned:
// RxLength but for ASCII, whose characters stand for half as many.
int OwnRequest(const std::vector<uint8_t>& pdu, RequestHook beforeSend = nullptr);

// ---------------------------------------------------------------------------
// Probes: a read of one register or bit that asks whether a slave is there,
// for the bus search and the diagnosis, which decide what comes next

// What a probe brought, as the judge of its read's family tells it.
enum class ProbeKind {
  kAnswered,  /* its answer, well formed */
  kException, /* an exception answer to its function, well formed */
  kHeard,     /* bytes that are neither */
  kSilent,    /* no byte: nothing came, or the request did not go out */
  kPortGone,  /* the port went away during the probe or before it */
};
struct ProbeOutcome {
  ProbeKind kind = ProbeKind::kSilent;
  int code = 0;            /* the read's result code: 0, the exception's, or the fault's */
  uint8_t exception = 0;   /* the exception code of kException */
  int otherId = -1;        /* bytes heard that are one whole frame by the line's framing (its CRC
                              or MBAP header), whatever its length, from another id: that id */
  bool lineErrors = false; /* the driver counted framing or parity errors during the probe */
  bool sent = false;       /* the request went out whole */
};

// How a probe's answer is awaited: until deadlineMs after the request, the
// first byte until firstByteMs where above 0; the quiet line before it as
// AnswerEnd::quietMs; beforeSend as the transactions take it. A pause of
// 3.5 characters (ProbeSilenceMicros) ends the bytes that came.
struct ProbeWait {
  int64_t deadlineMs;
  int64_t firstByteMs = 0;
  int64_t quietMs = -1;
  RequestHook beforeSend = nullptr;
};

// The pause that ends a probe's answer on a line with a wire time: 3.5
// characters, at least 2 ms.
int64_t ProbeSilenceMicros();
// A read of one register or bit with function (1 to 4) at address from
// slave id, framed for the open line and judged as the transactions judge a
// read's answer. RxLength and TxLength as the transactions leave them.
ProbeOutcome ReadProbe(uint8_t id, uint8_t function, uint16_t address, const ProbeWait& wait);
// The n bytes in RxFrame (n as JudgeAnswer takes it) judged as the answer to
// the probe in TxFrame; lineErrors and sent are the caller's to tell.
ProbeOutcome JudgeProbeAnswer(int64_t n, bool lineErrors);
// Bytes that come after the last probe's deadline, judged as its answer:
// the line watched for up to waitMicros, the bytes that came read into
// RxFrame (RxLength) as a probe takes its answer, for up to restMs after
// that wait; arrivedMicros is when the first came (ElapsedMicroseconds).
// kSilent when none came.
ProbeOutcome AwaitLateAnswer(int64_t waitMicros, int64_t restMs, int64_t& arrivedMicros);
