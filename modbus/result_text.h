// The German texts of result codes and Modbus exception codes, and of the
// reasons a port does not open.
#pragma once

#include <cstdint>
#include <string>

#include "serial/serial_port.h"

std::string ResultText(int64_t code);
std::string ExceptionName(int64_t exceptionCode);
// Why a port did not open, as the operator reads it after "Grund: ".
std::string OpenFailureReason(const SerialOpenFailure& failure);
