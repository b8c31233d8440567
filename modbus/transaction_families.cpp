// The questions about a function or a result code that the family table answers.
#include "modbus/transaction_families.h"

#include <cstdlib>
#include <initializer_list>

#include "modbus/frame.h"

const TransactionFamily* FamilyServing(uint8_t function) {
  for (const TransactionFamily& family : kTransactionFamilies) {
    if (function != 0 && (family.functions[0] == function || family.functions[1] == function)) {
      return &family;
    }
  }
  return nullptr;
}

const TransactionFamily& OwnRequestFamily() {
  for (const TransactionFamily& family : kTransactionFamilies) {
    if (family.shape == AnswerShape::kUnknown) return family;
  }
  std::abort();
}

const TransactionFamily& FamilyOf(uint8_t function) {
  if (const TransactionFamily* family = FamilyServing(function)) return *family;
  // Only the transactions ask, each for a function of its own row.
  std::abort();
}

int64_t RequestLengthOf(const TransactionFamily& family, const uint8_t* bytes, int64_t n) {
  if (family.requestCountAt == 0) return family.requestLength;
  return n > family.requestCountAt ? family.requestLength + bytes[family.requestCountAt] : 0;
}

int64_t AnswerLengthOf(const TransactionFamily& family, const uint8_t* bytes, int64_t n) {
  switch (family.shape) {
    case AnswerShape::kByteCount:
      return ByteCountAnswerLength(bytes, n);
    case AnswerShape::kDeviceId:
      return DeviceIdAnswerLength(bytes, n);
    case AnswerShape::kEcho:
      // An echo of a request of any length is as long as the request.
      return family.answerLength > 0 ? family.answerLength : RequestLengthOf(family, bytes, n);
    case AnswerShape::kSubFunction:
    case AnswerShape::kFixed:
      return family.answerLength;
    case AnswerShape::kFifo:
      return FifoAnswerLength(bytes, n);
    case AnswerShape::kUnknown:
      return 0;
  }
  return 0;
}

bool IsExceptionOf(const TransactionFamily& family, int64_t code) {
  return code <= family.exceptionBase && code >= family.exceptionBase - 255;
}

bool IsAsciiFaultOf(const TransactionFamily& family, int64_t code) {
  return code < family.asciiFault && code >= family.asciiFault - kAsciiFaultCount;
}

// The codes of a row that name one fault each, in no particular order.
static bool IsFaultOf(const TransactionFamily& family, int64_t code) {
  for (int fault :
       {family.badCount, family.tooShort, family.badLength, family.crcError, family.otherSlave,
        family.otherFunction, family.badContent, family.portGone, family.badWriteCount}) {
    if (fault != 0 && fault == code) return true;
  }
  return false;
}

const TransactionFamily* FamilyOfCode(int64_t code) {
  for (const TransactionFamily& family : kTransactionFamilies) {
    if (IsFaultOf(family, code) || IsExceptionOf(family, code) || IsAsciiFaultOf(family, code)) {
      return &family;
    }
  }
  return nullptr;
}

bool MeansPortGone(int64_t code) {
  const TransactionFamily* family = FamilyOfCode(code);
  return family != nullptr && family->portGone == code;
}

bool IsCrcFailure(int64_t code) {
  const TransactionFamily* family = FamilyOfCode(code);
  if (family == nullptr) return false;
  return family->crcError == code ||
         (IsAsciiFaultOf(*family, code) && family->asciiFault - code != kAsciiNoEnd);
}
