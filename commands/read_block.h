// One read of registers or bits as the read command and each read of the
// cyclic read take it: the transaction, its lines in the log, and its
// outcome handed to the recording and the trend.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/read_outcome.h"

// The function of the entry chosen in ReadTypeCombo: 3, 4, 1 or 2.
uint8_t ChosenReadFunction();
// What a read of function 1 to 4 counts in its summary: "Register",
// "Coils" or "Eingänge".
const char* ReadUnit(uint8_t function);
// One read of count registers or bits with function 1 to 4: on success
// values holds them, bits as 0 or 1. The transaction's result code;
// beforeSend as the transactions take it.
int ReadBlock(uint8_t function, uint16_t start, uint16_t count, std::vector<uint16_t>& values,
              void (*beforeSend)(int64_t requestLength) = nullptr);
// The answer in RxFrame of a good read of count registers or bits from
// start in the log: the "RX" line, the summary and the value lines, kept as
// the answer's bytes and made from them when they are shown.
void LogReadAnswer(uint8_t function, uint16_t start, int count);
// The wall clock now, in ms since 1970, as the recording and the plot time
// their readings.
int64_t WallClockMilliseconds();
// The outcome of the transaction that has just returned result, timed now;
// its lines in the log begin at logFrom; cyclic for a read of a cyclic read.
ReadOutcome TakeOutcome(uint8_t function, uint16_t start, uint16_t count, int result,
                        const std::vector<uint16_t>& values, int64_t logFrom, bool cyclic);
// Every read's outcome, once it is logged, goes to the recording and the
// trend plot.
void NoteRead(const ReadOutcome& outcome);
