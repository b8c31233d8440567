// The line the transaction tests run on: a scripted slave on a
// pseudo-terminal that answers the next request with the bytes it is given,
// the tool's end opened as the transactions expect it, and the answer cases
// of their tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/pty_slave.h"

using Bytes = std::vector<uint8_t>;

class TransactionLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(slave_.Ok());
    // Answers shorter than expected, other than exceptions, wait this out.
    ASSERT_TRUE(OpenToolPort(slave_.Path(), 150)) << slave_.Path();
  }
  void TearDown() override { CloseToolPort(); }
  // Answer the next request with bytes, all at once.
  void Answer(const Bytes& bytes) { slave_.QueueReply(Reply{bytes}); }

  PtySlave slave_;
};

// An answer and the result code it must give.
struct AnswerCase {
  const char* what;
  Bytes answer;
  int code;
};

inline Bytes BadCrc(Bytes frame) {
  frame.back() ^= 0x01;
  return frame;
}
