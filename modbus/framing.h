// The two framings of the same requests and answers: RTU (slave id, PDU,
// CRC) on a serial line and through a device server, MBAP (transaction id,
// protocol id 0, length, unit id, PDU) to a Modbus TCP or UDP server. The
// request layouts of frame.h build RTU; FrameRequest turns one into the
// line's.
// Each framing is a row of the table in framing.cpp, and the functions
// below read it.
#pragma once

#include <cstdint>

#include "modbus/frame.h"
#include "serial/exchange.h"

enum class Framing { kRtu, kMbap };

// The framing of the open line: MBAP on a modbus-tcp:// or modbus-udp://
// line, else RTU.
Framing LineFraming();
// The framing the request in TxFrame was built in; written by FrameRequest.
extern Framing TxFraming;
// The transaction id of the last MBAP request: one more for each, from 1.
extern uint16_t MbapTransactionId;

// Bytes before the unit id (the slave id) of a frame: 0, or the header.
int64_t FrameHead(Framing framing);
// The length in a framing of a frame that takes rtuLength bytes in RTU: the
// same, or the header in place of the CRC.
int64_t FramedLength(Framing framing, int64_t rtuLength);
// Turn the RTU request of rtuLength bytes in TxFrame into framing's, in
// place, with the next transaction id for MBAP; its length.
int64_t FrameRequest(Framing framing, int64_t rtuLength);
// Bytes after the data of a frame: the CRC, or none.
int64_t FrameTail(Framing framing);
// How the exchange finds the end of an answer in framing
// (AnswerEnd::bytesMissing): nullptr, the exchange's own rule, for RTU; for
// MBAP the header's length of the first answer that carries the request's
// transaction id, past whole answers of others.
using BytesMissingRule = int64_t (*)(const uint8_t* bytes, int64_t total, int64_t expectedLength);
BytesMissingRule AnswerEndOf(Framing framing);
// Whether a datagram of n bytes is the answer to the request in TxFrame
// (AnswerEnd::answersRequest), by the request's framing: for MBAP one with
// its transaction id, for RTU one from its slave with its function (or its
// exception flag).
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
// The first fault in the framing of the n-byte answer in RxFrame to the
// request in TxFrame: for RTU crcError when the CRC does not match, for MBAP
// MbapOtherTransaction, MbapBadProtocol or MbapBadLength; 0 when none.
int FramingFault(int64_t n, int crcError);
