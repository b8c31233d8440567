// The commands of the tabs "Gerät" and "Dateien": the serial line's own
// functions (FC 07, FC 11, FC 12, FC 08 and its sub-functions), the file
// records (FC 20, FC 21), the FIFO queue (FC 24) and a request of the
// operator's own, each into the log.
#pragma once

#include <cstdint>

// The sub-functions of FC 08 that "Unterfunktion:" offers, in its order.
enum class DiagnosticUse {
  kEcho,       /* 00: the data word comes back */
  kRestart,    /* 01 with 00 00: the event log kept */
  kRestartLog, /* 01 with FF 00: the event log cleared */
  kRegister,   /* 02: the diagnostic register */
  kListenOnly, /* 04: no answer, after a confirmation */
  kClear,      /* 0A: the counters and the diagnostic register cleared */
  kCounter,    /* 0B to 12: a counter */
};
struct DiagnosticChoice {
  uint16_t subFunction;
  DiagnosticUse use;
  const char* caption; /* "0B Busnachrichten" */
  const char* name;    /* the counter's name in the log, "Busnachrichten"; else "" */
};
extern const DiagnosticChoice kDiagnosticChoices[14];

void ExceptionStatusCommand();
void EventCounterCommand();
void EventLogCommand();
void DiagnosticCommand();
void OwnRequestCommand();
void ReadFileCommand();
void WriteFileCommand();
void ReadFifoCommand();
