// The simulator's answers, one per function it serves. Each is worked out
// on the RTU frame of a request (slave id, PDU, CRC) to a slave answered
// here, and is the answer without its CRC: slave id and PDU, which is also
// what an MBAP header's length counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modbus/frame.h"

// The longest answer: slave id and a PDU of up to 253 bytes.
constexpr size_t kLongestAnswer = size_t(kLongestFrame - kCrcLength);

// The answer to the request of n bytes, its CRC included and good. The
// checks follow the order of the Modbus application protocol: function,
// then count, then address.
std::vector<uint8_t> AnswerTo(const uint8_t* request, size_t n);
// The exception answer of code to request.
std::vector<uint8_t> ExceptionAnswer(const uint8_t* request, int code);
void AppendU16(std::vector<uint8_t>& out, uint16_t value);

// register_answers.cpp: 01 and 02, 03 and 04, 05, 06, 15, 16, 22, 23.
std::vector<uint8_t> ReadBitsAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> ReadRegistersAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> WriteCoilAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> WriteRegisterAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> WriteCoilsAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> WriteRegistersAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> MaskWriteAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> ReadWriteAnswer(const uint8_t* request, size_t n);

// device_answers.cpp: 08, 17 and 43 / MEI 14.
std::vector<uint8_t> DiagnosticAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> ServerIdAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> DeviceIdAnswer(const uint8_t* request, size_t n);
// --identity: the objects 00 to 06, separated by ';', the first three
// needed, each answer that carries them within its frame.
void TakeIdentity(const char* name, const std::string& value);

// line_answers.cpp: 07, 11, 12, 20, 21 and 24.
std::vector<uint8_t> ExceptionStatusAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> EventCounterAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> EventLogAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> ReadFileAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> WriteFileAnswer(const uint8_t* request, size_t n);
std::vector<uint8_t> FifoAnswer(const uint8_t* request, size_t n);

// What the serial line's functions tell of each slave: the listen only
// mode that 08 / 04 begins and 08 / 01 ends, the count of the answers sent
// that were no exception (but those of 11, and of 08 / 01 and 0A, which
// clear it), and the event log, newest first, at most 64 events.
struct SerialLineState {
  bool listenOnly = false;
  uint16_t eventCount = 0;
  std::vector<uint8_t> events;
};
SerialLineState& LineStateOf(int slaveId);
// The event of a request taken by the slave, as a broadcast or not, and of
// its answer sent or left out (empty), with its exception.
void NoteReceived(int slaveId, const uint8_t* request);
void NoteSent(int slaveId, const std::vector<uint8_t>& answer);
// 08 / 01: listen only mode ended, the counters cleared, and with clearLog
// the event log too. 08 / 04: listen only mode begun.
void RestartLine(int slaveId, bool clearLog);
void EnterListenOnly(int slaveId);

// The counters of function 08, 0B to 12, since the start.
struct BusCounters {
  uint16_t busMessages;          /* 0B: frames with a good CRC seen on the line */
  uint16_t crcErrors;            /* 0C: frames with a bad CRC */
  uint16_t exceptions;           /* 0D: exception answers sent */
  uint16_t ownMessages;          /* 0E: frames addressed to a slave answered here */
  uint16_t noAnswers;            /* 0F: of them, left unanswered */
  uint16_t naks, busy, overruns; /* 10, 11, 12: never happen here */
};
extern BusCounters Counters;
