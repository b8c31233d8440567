// The three framings of the same requests and answers: RTU (slave id, PDU,
// CRC) on a serial line and through a device server, ASCII (":", slave id,
// PDU and LRC as pairs of hex digits, CR LF) there too when it is chosen,
// MBAP (transaction id, protocol id 0, length, unit id, PDU) to a Modbus
// TCP or UDP server. The request layouts of frame.h build RTU;
// FrameRequest turns one into the line's.
// Each framing is a row of the table in framing.cpp, and the functions
// below read it.
#pragma once

#include <cstdint>

#include "modbus/frame.h"
#include "modbus/transaction_families.h"
#include "serial/exchange.h"

enum class Framing { kRtu, kMbap, kAscii };

// The framing of the open line: MBAP on a modbus-tcp:// or modbus-udp://
// line, ASCII where the port was opened for it (OpenPortAscii), else RTU.
Framing LineFraming();
// The framing the request in TxFrame was built in; written by FrameRequest.
extern Framing TxFraming;
// The transaction id of the last MBAP request: one more for each, from 1.
extern uint16_t MbapTransactionId;

// The lengths below are those of a frame's bytes as the judges read them
// (RequestBytes, AnswerBytes): for ASCII the bytes its hex digits stand for.
// Bytes before the unit id (the slave id) of a frame: 0, or the header.
int64_t FrameHead(Framing framing);
// The length in a framing of a frame that takes rtuLength bytes in RTU: the
// same, the header in place of the CRC, or the LRC in its place.
int64_t FramedLength(Framing framing, int64_t rtuLength);
// Turn the RTU request of rtuLength bytes in TxFrame into framing's, in
// place, with the next transaction id for MBAP; its length on the line (in
// characters for ASCII).
int64_t FrameRequest(Framing framing, int64_t rtuLength);
// Bytes after the data of a frame: the CRC, the LRC, or none.
int64_t FrameTail(Framing framing);
// What a framing asks of the exchange beyond its answer's end: for ASCII a
// pause of the inter-character timeout (1 s, or deadlineMs where that is
// shorter) ends even an answer begun, the first character is awaited for
// deadlineMs where the caller set no shorter wait, and *deadlineMs grows by the
// wire time of the longest ASCII frame, so that a long answer at a slow rate
// is taken while its characters come; unset, the quiet line before the
// request stays half of deadlineMs. RTU and MBAP leave both as they are.
void ShapeWait(Framing framing, AnswerEnd& wait, int64_t* deadlineMs);

// The request in TxFrame and the answer in RxFrame as the judges read them,
// from the first byte of their frame: where they stand for RTU and MBAP, and
// for ASCII the bytes of their hex digits, the request's kept by
// FrameRequest and the answer's by TakeAnswer.
const uint8_t* RequestBytes();
const uint8_t* AnswerBytes();
// The n characters or bytes in RxFrame taken as the answer to the request in
// TxFrame, in its framing: the length of AnswerBytes, n itself for RTU and
// MBAP. For ASCII the frame is the last ":" before the first CR LF that
// follows one, whatever came before it, its hex digits (upper or lower case)
// decoded; characters that make no frame give 0 and *fault, the AsciiFault
// they show: no ":", no CR LF after it, a character that is no hex digit, an
// odd number of them.
int64_t TakeAnswer(int64_t n, int* fault);
// Where the slave id of the answer last taken stands in RxFrame: after the
// header for RTU and MBAP (FrameHead), for ASCII at the first of its two hex
// digits, after the ":".
int64_t AnswerIdAt();
// How the exchange finds the end of an answer in framing
// (AnswerEnd::bytesMissing): nullptr, the exchange's own rule, for RTU; for
// MBAP the header's length of the first answer that carries the request's
// transaction id, past whole answers of others.
using BytesMissingRule = int64_t (*)(const uint8_t* bytes, int64_t total, int64_t expectedLength);
BytesMissingRule AnswerEndOf(Framing framing);
// Whether a datagram of n bytes is the answer to the request in TxFrame
// (AnswerEnd::answersRequest), by the request's framing: for MBAP one with
// its transaction id, for RTU and ASCII one from its slave with its
// function (or its exception flag).
bool AnswersRequest(const uint8_t* datagram, int64_t n);

// Called for each frame dropped because it answers something else than the
// request in TxFrame (in its framing, TxFraming): an MBAP answer with
// another transaction id, or over UDP a datagram that does not answer it;
// the commands log it.
using LateAnswerHook = void (*)(const uint8_t* frame, int64_t n);
extern LateAnswerHook OnLateAnswer;
// The datagrams that the last exchange dropped (LastDroppedDatagrams),
// each told to OnLateAnswer.
void TellDroppedDatagrams();
// The whole MBAP answers of other transactions at the start of the n bytes
// of RxFrame taken out, each told to OnLateAnswer; the bytes left. RTU
// answers in a stream carry no id and are left as they are.
int64_t DropLateAnswers(int64_t n);
// The first fault in the framing of the n-byte answer (AnswerBytes) to the
// request in TxFrame, as family's code: for RTU its crcError when the CRC
// does not match, for ASCII its LRC fault, for MBAP MbapOtherTransaction,
// MbapBadProtocol or MbapBadLength; 0 when none.
int FramingFault(int64_t n, const TransactionFamily& family);
