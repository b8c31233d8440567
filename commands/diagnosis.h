// The diagnosis of a silent slave: the steps an expert takes for the port's
// settings and SlaveIdSpin, one after another until one explains the
// silence, each finding a "Diagnose: ..." line, the cause and its fix in
// the last line and in a box.
#pragma once

#include <cstdint>

struct ProbeOutcome;

// What the bytes of one probe were to the diagnosis.
enum class ProbeHeard {
  kNothing,   /* no byte and no line error */
  kEcho,      /* the request's own bytes came back */
  kAnswer,    /* a well-formed answer of the id probed */
  kException, /* a well-formed exception answer of the id probed */
  kOtherId,   /* a whole frame, by its CRC, from another id */
  kGarbled,   /* bytes that are none of these, or line errors counted */
};
// What a probe's outcome tells the diagnosis, the request's echo read from
// the RxLength bytes of RxFrame against the TxLength bytes of TxFrame.
ProbeHeard HeardOf(const ProbeOutcome& outcome);

// The longest a slower slave is waited for, in ms.
constexpr int64_t kLateAnswerWaitMs = 5000;

// The handler of DiagnoseButton: a diagnosis started for the open port.
void DiagnoseCommand();
bool DiagnosisRunning();
// End a running diagnosis unfinished, its runs of probes too, the port's
// line put back; nothing when none runs.
void StopDiagnosis();
// The handler of the diagnosis's timer: the next step.
void DiagnosisTimerCommand();
