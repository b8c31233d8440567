// The read command: holding or input registers, coils or discrete inputs
// into the log and the result list, once or as a cyclic read.
#pragma once

void ReadCommand();
