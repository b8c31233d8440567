// The diagnosis of a silent slave: the steps an expert takes for the port's
// settings and SlaveIdSpin, one after another until one explains the
// silence, each finding a "Diagnose: ..." line, the cause and its fix in
// the last line and in a box.
#pragma once

#include <cstdint>

// What the bytes of one probe were, judged against its request.
enum class ProbeHeard {
  kNothing,   /* no byte and no line error */
  kEcho,      /* the request's own bytes came back */
  kAnswer,    /* a normal answer of the id probed, its CRC good */
  kException, /* an exception answer of the id probed, its CRC good */
  kOtherId,   /* a frame with a good CRC from another id */
  kGarbled,   /* bytes with a bad CRC, or line errors counted */
};
// The n bytes of answer to the request of requestLength bytes, sent to id
// with function; lineErrors: the driver counted framing or parity errors
// while they came.
ProbeHeard JudgeProbe(const uint8_t* request, int64_t requestLength, const uint8_t* answer,
                      int64_t n, uint8_t id, uint8_t function, bool lineErrors);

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
