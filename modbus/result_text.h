// The German texts of result codes and Modbus exception codes, and of the
// reasons a port does not open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial/serial_port.h"

// The text of a result code. A port gone reads as LastLineLoss tells it: a
// network line by its name and what its far end did.
std::string ResultText(int64_t code);
std::string ExceptionName(int64_t exceptionCode);
// An event of a function 12 event log, as the Modbus application protocol
// lists them: received, sent (with the bits each sets), listen only mode
// entered, communication restarted.
std::string CommEventText(uint8_t event);
// A function as the texts name it: "FC" and its code in at least two
// decimal digits, "FC03", "FC43".
std::string FunctionText(uint8_t function);
// What the bytes of a failed answer suggest, each as the operator reads it
// after "Hinweis: ": n bytes of answer to the request of requestLength
// bytes, whose transaction failed with code. Empty when they suggest nothing.
std::vector<std::string> AnswerHints(int64_t code, const uint8_t* request, int64_t requestLength,
                                     const uint8_t* answer, int64_t n);
// The hint after a failure with n bytes of answer when they are none at
// all, the request timed out unanswered: where its cause is looked for. ""
// for any other failure.
std::string NoAnswerHint(int64_t code, int64_t n);
// A system error number in German with its symbolic name, "der Datenträger
// ist voll (ENOSPC)"; "Systemfehler N (ENAME)" for one the tool does not
// expect to meet.
std::string SystemErrorText(int error);
// Why a port did not open, as the operator reads it after "Grund: ".
std::string OpenFailureReason(const SerialOpenFailure& failure);
// A line setting with the value asked, as a refusal names it: "Baudrate
// 19200", "7 Datenbits", "Parität gerade", "2 Stoppbits".
std::string LineSettingText(LineSetting setting, int64_t value);
