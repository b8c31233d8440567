// The families of transactions, one row each: the functions a family serves,
// the result code it gives for each kind of fault, how its answer is judged
// and how its texts name it. The judges, the texts and the questions about
// a code (MeansPortGone, IsCrcFailure) are all read from this one table.
#pragma once

#include <cstdint>

// The result codes of the transactions. The values are part of the contract:
// they are what the transactions return and what ResultText reads, so each
// stays as it is. An exception answer gives its family's base minus the
// exception code (-256 - 2 for ILLEGAL DATA ADDRESS to a read). An answer
// is only taken when it comes from the slave asked, for the function asked,
// and a write answer only when it repeats what was written.
enum ResultCode : int {
  ReadBadCount = -10,
  ReadTooShort = -20, /* also a timeout or a failed exchange */
  ReadCrcError = -21,
  ReadBadLength = -22,
  ReadBadByteCount = -23,
  ReadOtherSlave = -24,    /* slave id at offset 0 is not the one asked */
  ReadOtherFunction = -25, /* low seven bits of offset 1 are not the function asked */
  ReadPortGone = -26,      /* the port hung up or failed: the adapter was unplugged */
  WriteSingleTooShort = -30,
  WriteSingleCrcError = -31,
  WriteSingleBadLength = -32,
  WriteSingleOtherSlave = -33,
  WriteSingleOtherFunction = -34,
  WriteSingleBadEcho = -35, /* address or value echoed differs from the request */
  WriteSinglePortGone = -36,
  WriteMultiBadCount = -40,
  WriteMultiTooShort = -41,
  WriteMultiCrcError = -42,
  WriteMultiBadLength = -43,
  WriteMultiOtherSlave = -44,
  WriteMultiOtherFunction = -45,
  WriteMultiBadEcho = -46, /* start address or count in the answer differs */
  WriteMultiPortGone = -47,
  ReadExceptionBase = -256,        /* -256 - code, down to -511 */
  WriteSingleExceptionBase = -512, /* -512 - code, down to -767 */
  WriteMultiExceptionBase = -768,  /* -768 - code, down to -1023 */
  ReadBitsBadCount = -50,
  ReadBitsTooShort = -51,
  ReadBitsCrcError = -52,
  ReadBitsBadLength = -53,
  ReadBitsBadByteCount = -54, /* byte count at offset 2 is not count / 8 rounded up */
  ReadBitsOtherSlave = -55,
  ReadBitsOtherFunction = -56,
  ReadBitsPortGone = -57,
  WriteCoilTooShort = -60,
  WriteCoilCrcError = -61,
  WriteCoilBadLength = -62,
  WriteCoilOtherSlave = -63,
  WriteCoilOtherFunction = -64,
  WriteCoilBadEcho = -65, /* address or FF 00 / 00 00 echoed differs from the request */
  WriteCoilPortGone = -66,
  WriteCoilsBadCount = -70,
  WriteCoilsTooShort = -71,
  WriteCoilsCrcError = -72,
  WriteCoilsBadLength = -73,
  WriteCoilsOtherSlave = -74,
  WriteCoilsOtherFunction = -75,
  WriteCoilsBadEcho = -76, /* start address or count in the answer differs */
  WriteCoilsPortGone = -77,
  // In every family alike: with the echo option, and a request not sent.
  RequestEchoBad = -90, /* the adapter's echo of the request is missing or altered */
  RequestNotSent = -95, /* no port, or the request did not go out whole: SerialLastError */
  // Modbus TCP, in every family alike: the MBAP header of the answer,
  // checked where an RTU answer's CRC is.
  MbapOtherTransaction = -170,     /* transaction id is not the request's */
  MbapBadProtocol = -171,          /* protocol id is not 0 */
  MbapBadLength = -172,            /* the length does not count the bytes after it */
  ReadBitsExceptionBase = -1280,   /* -1280 - code, down to -1535 */
  WriteCoilExceptionBase = -1536,  /* -1536 - code, down to -1791 */
  WriteCoilsExceptionBase = -1792, /* -1792 - code, down to -2047 */
  // Function 43 / MEI 14, read device identification.
  DeviceIdTooShort = -130,
  DeviceIdCrcError = -131,
  DeviceIdBadLength = -132, /* bytes left over after the last object, or a frame too short */
  DeviceIdOtherSlave = -133,
  DeviceIdOtherFunction = -134,
  DeviceIdPortGone = -135,
  DeviceIdBadMeiType = -136,     /* offset 2 is not 0E */
  DeviceIdBadReadCode = -137,    /* offset 3 is not the read device id code asked */
  DeviceIdObjectOverrun = -138,  /* an object's length runs past the frame */
  DeviceIdListShort = -139,      /* the frame ends before the number of objects it gives */
  DeviceIdNoProgress = -140,     /* "more follows" with a next object id not past the first */
  DeviceIdExceptionBase = -2560, /* -2560 - code, down to -2815 */
  // Function 17, report server id.
  ServerIdTooShort = -145,
  ServerIdCrcError = -146,
  ServerIdBadLength = -147, /* bytes left over after those the byte count gives */
  ServerIdOtherSlave = -148,
  ServerIdOtherFunction = -149,
  ServerIdPortGone = -150,
  ServerIdBadByteCount = -151,   /* the byte count runs past the frame */
  ServerIdExceptionBase = -2816, /* -2816 - code, down to -3071 */
  // Function 08, diagnostics.
  DiagnosticBadSubFunction = -155, /* restart (01) and listen only (04) are never sent */
  DiagnosticTooShort = -156,
  DiagnosticCrcError = -157,
  DiagnosticBadLength = -158,
  DiagnosticOtherSlave = -159,
  DiagnosticOtherFunction = -160,
  DiagnosticBadEcho = -161, /* sub-function, or the data of 00, not repeated */
  DiagnosticPortGone = -162,
  DiagnosticExceptionBase = -3072, /* -3072 - code, down to -3327 */
  // The masked write (FC 22), judged as the other writes, its echo of all
  // six bytes of address and masks.
  MaskWriteTooShort = -110,
  MaskWriteCrcError = -111,
  MaskWriteBadLength = -112,
  MaskWriteOtherSlave = -113,
  MaskWriteOtherFunction = -114,
  MaskWriteBadEcho = -115, /* address or a mask echoed differs from the request */
  MaskWritePortGone = -116,
  MaskWriteExceptionBase = -2048, /* -2048 - code, down to -2303 */
  // Read and write in one request (FC 23), judged as a read.
  ReadWriteBadReadCount = -120,  /* read count 0 or above 125; nothing was sent */
  ReadWriteBadWriteCount = -121, /* write count 0 or above 121; nothing was sent */
  ReadWriteTooShort = -122,
  ReadWriteCrcError = -123,
  ReadWriteBadLength = -124,
  ReadWriteBadByteCount = -125, /* byte count at offset 2 is not twice the read count */
  ReadWriteOtherSlave = -126,
  ReadWriteOtherFunction = -127,
  ReadWritePortGone = -128,
  ReadWriteExceptionBase = -2304, /* -2304 - code, down to -2559 */
  // A request to slave id 0 (broadcast) of a function that is no write:
  // nothing was sent, as no slave answers it.
  BroadcastRefused = -97,
  // Function 07, read exception status: the answer is the status byte.
  ExceptionStatusTooShort = -180,
  ExceptionStatusCrcError = -181,
  ExceptionStatusBadLength = -182,
  ExceptionStatusOtherSlave = -183,
  ExceptionStatusOtherFunction = -184,
  ExceptionStatusPortGone = -185,
  ExceptionStatusExceptionBase = -3328, /* -3328 - code, down to -3583 */
  // Function 11, get comm event counter: a status word and the count.
  EventCounterTooShort = -190,
  EventCounterCrcError = -191,
  EventCounterBadLength = -192,
  EventCounterOtherSlave = -193,
  EventCounterOtherFunction = -194,
  EventCounterPortGone = -195,
  EventCounterExceptionBase = -3584, /* -3584 - code, down to -3839 */
  // Function 12, get comm event log: status, counts, up to 64 events.
  EventLogTooShort = -200,
  EventLogCrcError = -201,
  EventLogBadLength = -202,
  EventLogOtherSlave = -203,
  EventLogOtherFunction = -204,
  EventLogBadByteCount = -205, /* the byte count is not 6 to 70 */
  EventLogPortGone = -206,
  EventLogExceptionBase = -3840, /* -3840 - code, down to -4095 */
  // Function 20, read file record: sub-requests of reference type 6.
  ReadFileBadCount = -210, /* sub-requests 0 or above 35, or a record of length 0; unsent */
  ReadFileTooShort = -211,
  ReadFileCrcError = -212,
  ReadFileBadLength = -213,
  ReadFileOtherSlave = -214,
  ReadFileOtherFunction = -215,
  ReadFileBadByteCount = -216, /* the byte count is not that of the records asked */
  ReadFilePortGone = -217,
  ReadFileBadSubLength = -218,   /* a sub-response's length is not 1 + twice its record's */
  ReadFileBadReference = -219,   /* a sub-response's reference type is not 6 */
  ReadFileTooLong = -208,        /* the records asked would not fit one answer; unsent */
  ReadFileExceptionBase = -4096, /* -4096 - code, down to -4351 */
  // Function 21, write file record: the answer repeats the request.
  WriteFileBadCount = -220, /* no record, a record of length 0, or too long a request; unsent */
  WriteFileTooShort = -221,
  WriteFileCrcError = -222,
  WriteFileBadLength = -223,
  WriteFileOtherSlave = -224,
  WriteFileOtherFunction = -225,
  WriteFileBadEcho = -226,
  WriteFilePortGone = -227,
  WriteFileExceptionBase = -4352, /* -4352 - code, down to -4607 */
  // Function 24, read FIFO queue: a two-byte byte count, the count, values.
  ReadFifoTooShort = -230,
  ReadFifoCrcError = -231,
  ReadFifoBadLength = -232,
  ReadFifoOtherSlave = -233,
  ReadFifoOtherFunction = -234,
  ReadFifoBadByteCount = -235, /* the byte count is not 2 + twice the FIFO count */
  ReadFifoPortGone = -236,
  ReadFifoTooMany = -237,        /* the FIFO count is above 31 */
  ReadFifoExceptionBase = -4608, /* -4608 - code, down to -4863 */
  // A request of the operator's own: a PDU typed in hex, its answer of no
  // layout known, ended by the line's silence or the MBAP length.
  OwnRequestBadPdu = -240, /* 1 to 253 bytes, function 1 to 127; unsent */
  OwnRequestTooShort = -241,
  OwnRequestCrcError = -242,
  OwnRequestBadLength = -243, /* an exception answer of another length than 5 */
  OwnRequestOtherSlave = -244,
  OwnRequestOtherFunction = -245,
  OwnRequestPortGone = -246,
  OwnRequestExceptionBase = -4864, /* -4864 - code, down to -5119 */
  // Modbus ASCII: an answer whose characters make no frame, or whose LRC
  // does not match, in each family: the family's base minus the AsciiFault.
  ReadAsciiFault = -5200, /* -5201 to -5205 */
  WriteSingleAsciiFault = -5210,
  WriteMultiAsciiFault = -5220,
  ReadBitsAsciiFault = -5230,
  WriteCoilAsciiFault = -5240,
  WriteCoilsAsciiFault = -5250,
  DeviceIdAsciiFault = -5260,
  ServerIdAsciiFault = -5270,
  DiagnosticAsciiFault = -5280,
  MaskWriteAsciiFault = -5290,
  ReadWriteAsciiFault = -5300,
  ExceptionStatusAsciiFault = -5310,
  EventCounterAsciiFault = -5320,
  EventLogAsciiFault = -5330,
  ReadFileAsciiFault = -5340,
  WriteFileAsciiFault = -5350,
  ReadFifoAsciiFault = -5360,
  OwnRequestAsciiFault = -5370,
};

// What is wrong with the characters of an ASCII answer (an AsciiFault), in
// the order they are checked: a family's asciiFault minus one of them is its
// code.
constexpr int kAsciiNoStart = 1;   /* no ":" that starts a frame */
constexpr int kAsciiNoEnd = 2;     /* no CR LF after the ":": cut short, or a CR or LF lost */
constexpr int kAsciiNotHex = 3;    /* a character between them that is no hex digit */
constexpr int kAsciiOddDigits = 4; /* an odd number of hex digits */
constexpr int kAsciiLrc = 5;       /* the LRC does not match, checked where a CRC is */
constexpr int kAsciiFaultCount = 5;

// The most registers one request may carry: a read answer or a write
// request of that many fills a 255-byte frame.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;
// The same for bits, eight to a byte: a read answer of 2000 or a write
// request of 1968 fills a 255-byte frame.
constexpr int kMaxReadBits = 2000;
constexpr int kMaxWriteBits = 1968;
// Function 23 reads as many registers as a read and writes up to 121, which
// with its nine bytes of addresses and counts fill a 255-byte request.
constexpr int kMaxReadWriteWriteCount = 121;
// Function 20 carries up to 35 sub-requests of 7 bytes in its byte count of
// at most 245, and function 21 as many records as fit its 245 bytes, each
// 7 bytes and its registers; a record number runs to 9999.
constexpr int kMaxFileSubRequests = 35;
constexpr int kMaxFileBytes = 245;
constexpr int kMaxFileRecordNumber = 9999;
// A FIFO queue holds at most 31 values; an event log at most 64 events.
constexpr int kMaxFifoCount = 31;
constexpr int kMaxCommEvents = 64;
// The PDU of a request of the operator's own: function and data.
constexpr int kMaxPduLength = 253;

// The layout of a family's normal answer, and with it the judge that reads it
// (JudgeAnswer in transactions.cpp) and the text of its last check.
enum class AnswerShape {
  kByteCount,   /* slave id, function, byte count, that many data bytes, CRC */
  kEcho,        /* the request's bytes repeated up to the CRC's place, CRC */
  kDeviceId,    /* slave id, 43, MEI type 0E, read code, conformity, more follows, next
                   object id, number of objects, the objects, CRC */
  kSubFunction, /* slave id, 08, the sub-function repeated, a data word (the request's
                   own for sub-function 00), CRC */
  kFixed,       /* slave id, function, answerLength - 4 data bytes, CRC */
  kFifo,        /* slave id, 24, byte count of two bytes, FIFO count, that many
                   registers, CRC */
  kUnknown,     /* slave id, function, any data: a request of the operator's own, whose
                   answer ends by the line's silence or its MBAP length */
};

struct TransactionFamily {
  uint8_t functions[2]; /* the function codes it serves; the second 0 when it serves one */
  const char* label;    /* how its texts name it: "FC03/04" */
  AnswerShape shape;
  // The result code for each fault; 0 where the family cannot meet it.
  int badCount;      /* the count is outside 1..maxCount: refused unsent */
  int tooShort;      /* under 5 bytes: also a timeout or a failed exchange */
  int badLength;     /* not the normal answer's length, nor 5 for an exception */
  int crcError;      /* the CRC does not match */
  int otherSlave;    /* another slave id than the one asked */
  int otherFunction; /* another function than the one asked */
  int badContent;    /* the byte count (kByteCount) or the echo (kEcho) differs */
  int portGone;      /* the port went away: the adapter was unplugged */
  int exceptionBase; /* exception code c gives exceptionBase - c, down to exceptionBase - 255 */
  int asciiFault;    /* an ASCII answer's AsciiFault f gives asciiFault - f */
  // What the count of a request counts, and its most, for the text of badCount.
  const char* countNoun;
  int maxCount;
  // The byte-count and exception texts of the first family name no
  // function: they read so before there were others.
  bool unlabelledTexts = false;
  // A second count of the request, checked after the first (the registers
  // written by FC 23); badWriteCount 0 where there is none.
  int badWriteCount = 0;
  const char* writeCountNoun = "";
  int maxWriteCount = 0;
  // How long its request is: requestLength bytes, CRC included, and where
  // requestCountAt is above 0 as many more as the byte at that offset
  // counts (the values a write carries).
  int requestLength = 0;
  int requestCountAt = 0;
  // The normal answer's length where its shape does not read it from the
  // answer's own bytes (kEcho, kSubFunction, kFixed); 0 for the others, and
  // for an echo as long as its request, which then has the request's rule.
  int answerLength = 0;
  // A write that may go to every slave at once, to slave id 0: then it is
  // sent, no answer awaited, and the next request waits the turnaround.
  bool broadcast = false;
  // The shortest answer it may have, CRC included: an exception answer's 5,
  // or for an answer of no known layout a function code without data.
  int shortestAnswer = 5;
};

// To add a family: one row here with codes from a range no other row uses
// (its asciiFault at least kAsciiFaultCount away from any other code)
// (and its names in ResultCode where code or tests spell them), then a
// transaction in transactions.cpp that builds its request and hands the
// answer to JudgeAnswer with the row. An answer of a layout of its own
// needs an AnswerShape, its judge and the text of its last check.
inline constexpr TransactionFamily kTransactionFamilies[] = {
    {.functions = {3, 4},
     .label = "FC03/04",
     .shape = AnswerShape::kByteCount,
     .badCount = ReadBadCount,
     .tooShort = ReadTooShort,
     .badLength = ReadBadLength,
     .crcError = ReadCrcError,
     .otherSlave = ReadOtherSlave,
     .otherFunction = ReadOtherFunction,
     .badContent = ReadBadByteCount,
     .portGone = ReadPortGone,
     .exceptionBase = ReadExceptionBase,
     .asciiFault = ReadAsciiFault,
     .countNoun = "Register",
     .maxCount = kMaxReadCount,
     .unlabelledTexts = true,
     .requestLength = 8},
    {.functions = {6, 0},
     .label = "FC06",
     .shape = AnswerShape::kEcho,
     .badCount = 0,
     .tooShort = WriteSingleTooShort,
     .badLength = WriteSingleBadLength,
     .crcError = WriteSingleCrcError,
     .otherSlave = WriteSingleOtherSlave,
     .otherFunction = WriteSingleOtherFunction,
     .badContent = WriteSingleBadEcho,
     .portGone = WriteSinglePortGone,
     .exceptionBase = WriteSingleExceptionBase,
     .asciiFault = WriteSingleAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 8,
     .answerLength = 8,
     .broadcast = true},
    {.functions = {16, 0},
     .label = "FC16",
     .shape = AnswerShape::kEcho,
     .badCount = WriteMultiBadCount,
     .tooShort = WriteMultiTooShort,
     .badLength = WriteMultiBadLength,
     .crcError = WriteMultiCrcError,
     .otherSlave = WriteMultiOtherSlave,
     .otherFunction = WriteMultiOtherFunction,
     .badContent = WriteMultiBadEcho,
     .portGone = WriteMultiPortGone,
     .exceptionBase = WriteMultiExceptionBase,
     .asciiFault = WriteMultiAsciiFault,
     .countNoun = "Register",
     .maxCount = kMaxWriteCount,
     .requestLength = 9,
     .requestCountAt = 6,
     .answerLength = 8,
     .broadcast = true},
    {.functions = {1, 2},
     .label = "FC01/02",
     .shape = AnswerShape::kByteCount,
     .badCount = ReadBitsBadCount,
     .tooShort = ReadBitsTooShort,
     .badLength = ReadBitsBadLength,
     .crcError = ReadBitsCrcError,
     .otherSlave = ReadBitsOtherSlave,
     .otherFunction = ReadBitsOtherFunction,
     .badContent = ReadBitsBadByteCount,
     .portGone = ReadBitsPortGone,
     .exceptionBase = ReadBitsExceptionBase,
     .asciiFault = ReadBitsAsciiFault,
     .countNoun = "Bits",
     .maxCount = kMaxReadBits,
     .requestLength = 8},
    {.functions = {5, 0},
     .label = "FC05",
     .shape = AnswerShape::kEcho,
     .badCount = 0,
     .tooShort = WriteCoilTooShort,
     .badLength = WriteCoilBadLength,
     .crcError = WriteCoilCrcError,
     .otherSlave = WriteCoilOtherSlave,
     .otherFunction = WriteCoilOtherFunction,
     .badContent = WriteCoilBadEcho,
     .portGone = WriteCoilPortGone,
     .exceptionBase = WriteCoilExceptionBase,
     .asciiFault = WriteCoilAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 8,
     .answerLength = 8,
     .broadcast = true},
    {.functions = {15, 0},
     .label = "FC15",
     .shape = AnswerShape::kEcho,
     .badCount = WriteCoilsBadCount,
     .tooShort = WriteCoilsTooShort,
     .badLength = WriteCoilsBadLength,
     .crcError = WriteCoilsCrcError,
     .otherSlave = WriteCoilsOtherSlave,
     .otherFunction = WriteCoilsOtherFunction,
     .badContent = WriteCoilsBadEcho,
     .portGone = WriteCoilsPortGone,
     .exceptionBase = WriteCoilsExceptionBase,
     .asciiFault = WriteCoilsAsciiFault,
     .countNoun = "Coils",
     .maxCount = kMaxWriteBits,
     .requestLength = 9,
     .requestCountAt = 6,
     .answerLength = 8,
     .broadcast = true},
    {.functions = {43, 0},
     .label = "FC43/14",
     .shape = AnswerShape::kDeviceId,
     .badCount = 0,
     .tooShort = DeviceIdTooShort,
     .badLength = DeviceIdBadLength,
     .crcError = DeviceIdCrcError,
     .otherSlave = DeviceIdOtherSlave,
     .otherFunction = DeviceIdOtherFunction,
     .badContent = DeviceIdBadMeiType,
     .portGone = DeviceIdPortGone,
     .exceptionBase = DeviceIdExceptionBase,
     .asciiFault = DeviceIdAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 7},
    {.functions = {17, 0},
     .label = "FC17",
     .shape = AnswerShape::kByteCount,
     .badCount = 0,
     .tooShort = ServerIdTooShort,
     .badLength = ServerIdBadLength,
     .crcError = ServerIdCrcError,
     .otherSlave = ServerIdOtherSlave,
     .otherFunction = ServerIdOtherFunction,
     .badContent = ServerIdBadByteCount,
     .portGone = ServerIdPortGone,
     .exceptionBase = ServerIdExceptionBase,
     .asciiFault = ServerIdAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 4},
    {.functions = {8, 0},
     .label = "FC08",
     .shape = AnswerShape::kSubFunction,
     .badCount = 0,
     .tooShort = DiagnosticTooShort,
     .badLength = DiagnosticBadLength,
     .crcError = DiagnosticCrcError,
     .otherSlave = DiagnosticOtherSlave,
     .otherFunction = DiagnosticOtherFunction,
     .badContent = DiagnosticBadEcho,
     .portGone = DiagnosticPortGone,
     .exceptionBase = DiagnosticExceptionBase,
     .asciiFault = DiagnosticAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 8,
     .answerLength = 8},
    {.functions = {22, 0},
     .label = "FC22",
     .shape = AnswerShape::kEcho,
     .badCount = 0,
     .tooShort = MaskWriteTooShort,
     .badLength = MaskWriteBadLength,
     .crcError = MaskWriteCrcError,
     .otherSlave = MaskWriteOtherSlave,
     .otherFunction = MaskWriteOtherFunction,
     .badContent = MaskWriteBadEcho,
     .portGone = MaskWritePortGone,
     .exceptionBase = MaskWriteExceptionBase,
     .asciiFault = MaskWriteAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 10,
     .answerLength = 10,
     .broadcast = true},
    {.functions = {23, 0},
     .label = "FC23",
     .shape = AnswerShape::kByteCount,
     .badCount = ReadWriteBadReadCount,
     .tooShort = ReadWriteTooShort,
     .badLength = ReadWriteBadLength,
     .crcError = ReadWriteCrcError,
     .otherSlave = ReadWriteOtherSlave,
     .otherFunction = ReadWriteOtherFunction,
     .badContent = ReadWriteBadByteCount,
     .portGone = ReadWritePortGone,
     .exceptionBase = ReadWriteExceptionBase,
     .asciiFault = ReadWriteAsciiFault,
     .countNoun = "zu lesender Register",
     .maxCount = kMaxReadCount,
     .badWriteCount = ReadWriteBadWriteCount,
     .writeCountNoun = "zu schreibender Register",
     .maxWriteCount = kMaxReadWriteWriteCount,
     .requestLength = 13,
     .requestCountAt = 10},
    {.functions = {7, 0},
     .label = "FC07",
     .shape = AnswerShape::kFixed,
     .badCount = 0,
     .tooShort = ExceptionStatusTooShort,
     .badLength = ExceptionStatusBadLength,
     .crcError = ExceptionStatusCrcError,
     .otherSlave = ExceptionStatusOtherSlave,
     .otherFunction = ExceptionStatusOtherFunction,
     .badContent = 0,
     .portGone = ExceptionStatusPortGone,
     .exceptionBase = ExceptionStatusExceptionBase,
     .asciiFault = ExceptionStatusAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 4,
     .answerLength = 5},
    {.functions = {11, 0},
     .label = "FC11",
     .shape = AnswerShape::kFixed,
     .badCount = 0,
     .tooShort = EventCounterTooShort,
     .badLength = EventCounterBadLength,
     .crcError = EventCounterCrcError,
     .otherSlave = EventCounterOtherSlave,
     .otherFunction = EventCounterOtherFunction,
     .badContent = 0,
     .portGone = EventCounterPortGone,
     .exceptionBase = EventCounterExceptionBase,
     .asciiFault = EventCounterAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 4,
     .answerLength = 8},
    {.functions = {12, 0},
     .label = "FC12",
     .shape = AnswerShape::kByteCount,
     .badCount = 0,
     .tooShort = EventLogTooShort,
     .badLength = EventLogBadLength,
     .crcError = EventLogCrcError,
     .otherSlave = EventLogOtherSlave,
     .otherFunction = EventLogOtherFunction,
     .badContent = EventLogBadByteCount,
     .portGone = EventLogPortGone,
     .exceptionBase = EventLogExceptionBase,
     .asciiFault = EventLogAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 4},
    {.functions = {20, 0},
     .label = "FC20",
     .shape = AnswerShape::kByteCount,
     .badCount = ReadFileBadCount,
     .tooShort = ReadFileTooShort,
     .badLength = ReadFileBadLength,
     .crcError = ReadFileCrcError,
     .otherSlave = ReadFileOtherSlave,
     .otherFunction = ReadFileOtherFunction,
     .badContent = ReadFileBadByteCount,
     .portGone = ReadFilePortGone,
     .exceptionBase = ReadFileExceptionBase,
     .asciiFault = ReadFileAsciiFault,
     .countNoun = "Teilanfragen",
     .maxCount = kMaxFileSubRequests,
     .requestLength = 5,
     .requestCountAt = 2},
    {.functions = {21, 0},
     .label = "FC21",
     .shape = AnswerShape::kEcho,
     .badCount = WriteFileBadCount,
     .tooShort = WriteFileTooShort,
     .badLength = WriteFileBadLength,
     .crcError = WriteFileCrcError,
     .otherSlave = WriteFileOtherSlave,
     .otherFunction = WriteFileOtherFunction,
     .badContent = WriteFileBadEcho,
     .portGone = WriteFilePortGone,
     .exceptionBase = WriteFileExceptionBase,
     .asciiFault = WriteFileAsciiFault,
     .countNoun = "Datensätze",
     .maxCount = kMaxFileSubRequests,
     .requestLength = 5,
     .requestCountAt = 2},
    {.functions = {24, 0},
     .label = "FC24",
     .shape = AnswerShape::kFifo,
     .badCount = 0,
     .tooShort = ReadFifoTooShort,
     .badLength = ReadFifoBadLength,
     .crcError = ReadFifoCrcError,
     .otherSlave = ReadFifoOtherSlave,
     .otherFunction = ReadFifoOtherFunction,
     .badContent = ReadFifoBadByteCount,
     .portGone = ReadFifoPortGone,
     .exceptionBase = ReadFifoExceptionBase,
     .asciiFault = ReadFifoAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .requestLength = 6},
    // Serves no function: every other row's request has the layout of its
    // function, this one the layout the operator typed.
    {.functions = {0, 0},
     .label = "Eigene Anfrage",
     .shape = AnswerShape::kUnknown,
     .badCount = 0,
     .tooShort = OwnRequestTooShort,
     .badLength = OwnRequestBadLength,
     .crcError = OwnRequestCrcError,
     .otherSlave = OwnRequestOtherSlave,
     .otherFunction = OwnRequestOtherFunction,
     .badContent = 0,
     .portGone = OwnRequestPortGone,
     .exceptionBase = OwnRequestExceptionBase,
     .asciiFault = OwnRequestAsciiFault,
     .countNoun = "",
     .maxCount = 1,
     .shortestAnswer = 4},
};

// The row that serves function; every function a transaction sends has one.
const TransactionFamily& FamilyOf(uint8_t function);
// The row of the requests of the operator's own, which serves no function.
const TransactionFamily& OwnRequestFamily();
// The same for any function: nullptr for one that no row serves.
const TransactionFamily* FamilyServing(uint8_t function);
// The whole length, CRC included, of a request or of a normal answer of
// family that begins with bytes[0,n-1], as far as those bytes tell it; 0
// while they do not tell it yet. An answer's byte count or device id
// objects are read from its bytes, an echo's length from the row.
int64_t RequestLengthOf(const TransactionFamily& family, const uint8_t* bytes, int64_t n);
int64_t AnswerLengthOf(const TransactionFamily& family, const uint8_t* bytes, int64_t n);
// The row one of whose codes (or exception range) code is; nullptr for a
// code of no family (success, RequestEchoBad, unknown numbers).
const TransactionFamily* FamilyOfCode(int64_t code);
// True when code is an exception answer of family: the exception code is
// then family.exceptionBase - code.
bool IsExceptionOf(const TransactionFamily& family, int64_t code);

// True for the code of every family that means the port went away during
// the transaction or before it (the adapter unplugged): the port is then
// of no more use and is best closed.
bool MeansPortGone(int64_t code);
// True when code is an ASCII fault of family: the AsciiFault is then
// family.asciiFault - code.
bool IsAsciiFaultOf(const TransactionFamily& family, int64_t code);
// True for every family's CRC failure, and for the ASCII faults that wrong
// line settings make of the characters: all but an answer without its end.
bool IsCrcFailure(int64_t code);
