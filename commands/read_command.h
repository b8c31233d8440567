// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or as a cyclic read.
#pragma once

#include <cstdint>

void ReadCommand();
// The block the read tab names: its function, start and count, as the
// operator plainly typed them; false after the note that refuses them.
bool TakeReadBlock(uint8_t& function, uint16_t& start, uint16_t& count);
