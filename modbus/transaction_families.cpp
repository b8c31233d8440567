// The questions about a function or a result code that the family table answers.
#include "modbus/transaction_families.h"

#include <cstdlib>
#include <initializer_list>

const TransactionFamily& FamilyOf(uint8_t function) {
  for (const TransactionFamily& family : kTransactionFamilies) {
    if (family.functions[0] == function || family.functions[1] == function) return family;
  }
  // Only the transactions ask, each for a function of its own row.
  std::abort();
}

bool IsExceptionOf(const TransactionFamily& family, int64_t code) {
  return code <= family.exceptionBase && code >= family.exceptionBase - 255;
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
    if (IsFaultOf(family, code) || IsExceptionOf(family, code)) return &family;
  }
  return nullptr;
}

bool MeansPortGone(int64_t code) {
  const TransactionFamily* family = FamilyOfCode(code);
  return family != nullptr && family->portGone == code;
}

bool IsCrcFailure(int64_t code) {
  const TransactionFamily* family = FamilyOfCode(code);
  return family != nullptr && family->crcError == code;
}
