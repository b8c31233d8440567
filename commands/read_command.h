// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or as a cyclic read; and the read
// and its log lines that the cyclic read repeats.
#pragma once

#include <cstdint>
#include <vector>

void ReadCommand();
// The function of the entry chosen in ReadTypeCombo: 3, 4, 1 or 2.
uint8_t ChosenReadFunction();
// True for the functions that read bits: 01 coils, 02 discrete inputs.
bool ReadsBits(uint8_t function);
// One read of count registers or bits with function 1 to 4: on success
// values holds them, bits as 0 or 1. The transaction's result code;
// beforeSend as the transactions take it.
int ReadBlock(uint8_t function, uint16_t start, uint16_t count, std::vector<uint16_t>& values,
              void (*beforeSend)(int64_t requestLength) = nullptr);
// The answer of a good read in the log: the "RX" line, the summary and the
// value lines.
void LogReadAnswer(uint8_t function, uint16_t start, const std::vector<uint16_t>& values,
                   int count);
