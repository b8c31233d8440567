// The German texts of result codes and Modbus exception codes.
#pragma once

#include <cstdint>
#include <string>

std::string ResultText(int64_t code);
std::string ExceptionName(int64_t exceptionCode);
