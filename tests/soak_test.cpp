// The soak: many reads and writes through the commands and the real window
// (offscreen) against a slave on a pseudo-terminal that fails one request in
// ten in one of four ways. Afterwards the log must hold, in order, each TX
// line followed by its RX line, summary and register lines, or by its "! "
// line, nothing lost or doubled; and resident memory must have grown by no
// more than the log's lines account for.
//
// 300 transactions by default; VARLONA_SOAK_TRANSACTIONS sets another count:
//   VARLONA_SOAK_TRANSACTIONS=10000 build/tests/ui_tests --gtest_filter='Soak.*'
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "commands/activity_log.h"
#include "commands/control_ids.h"
#include "modbus/frame.h"
#include "modbus/result_text.h"
#include "modbus/transactions.h"
#include "serial/link_settings.h"
#include "tests/frame_support.h"
#include "tests/pty_slave.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"

#if defined(__SANITIZE_ADDRESS__)
#define VARLONA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARLONA_UNDER_ASAN 1
#endif
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The log line of a frame, without its time stamp.
std::string FrameLine(const std::string& label, const Bytes& bytes) {
  return label + " (" + std::to_string(bytes.size()) +
         " B): " + HexBytes(bytes.data(), int64_t(bytes.size()));
}

int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

enum class Fault { None, Silence, BadCrc, Exception, OtherSlave };
constexpr int kFaultEvery = 10; /* one transaction in ten fails */

Fault FaultOf(size_t i) {
  if (i % kFaultEvery != kFaultEvery - 1) return Fault::None;
  static const Fault kinds[] = {Fault::Silence, Fault::BadCrc, Fault::Exception, Fault::OtherSlave};
  return kinds[(i / kFaultEvery) % 4];
}

// Transaction i: what is typed, what must go out, what the log must show.
struct Step {
  int button;
  uint8_t function;
  uint16_t address;
  uint16_t count; /* registers read or written; 1 for function 06 */
  std::vector<uint16_t> values;
  Bytes request;
  Fault fault;
};

Step StepOf(size_t i) {
  Step s;
  s.fault = FaultOf(i);
  uint8_t frame[kTxFrameSize];
  int length = 0;
  switch (i % 4) {
    case 0:
    case 1:
      s.button = ReadButton;
      s.function = i % 4 == 0 ? 3 : 4;
      s.address = uint16_t(i * 13);
      s.count = uint16_t(1 + (i * 7) % 125);
      length = BuildReadRequest(frame, 1, s.function, s.address, s.count);
      break;
    case 2:
      s.button = WriteSingleButton;
      s.function = 6;
      s.address = uint16_t(i);
      s.count = 1;
      s.values = {uint16_t(i * 31)};
      length = BuildWriteSingleRequest(frame, 1, s.address, s.values[0]);
      break;
    default:
      s.button = WriteMultiButton;
      s.function = 16;
      s.address = uint16_t(i * 3);
      s.count = uint16_t(1 + i % 20);
      for (uint16_t j = 0; j < s.count; ++j) s.values.push_back(uint16_t(i + j));
      length = BuildWriteMultipleRequest(frame, 1, s.address, s.values.data(), s.count);
      break;
  }
  s.request.assign(frame, frame + length);
  return s;
}

// The answer a healthy slave gives, holding register a as a ^ 0x5A5A; empty
// for a request it leaves unanswered.
Bytes HealthyAnswer(const Bytes& request) {
  const std::optional<Reply> reply =
      RegisterAnswer(request, [](uint16_t address) { return uint16_t(address ^ 0x5A5A); });
  return reply ? reply->bytes : Bytes{};
}

int FailureCode(const Step& s) {
  const bool read = s.function == 3 || s.function == 4;
  switch (s.fault) {
    case Fault::Silence:
      return read ? ReadTooShort : s.function == 6 ? WriteSingleTooShort : WriteMultiTooShort;
    case Fault::BadCrc:
      return read ? ReadCrcError : s.function == 6 ? WriteSingleCrcError : WriteMultiCrcError;
    case Fault::Exception:
      return (read              ? ReadExceptionBase
              : s.function == 6 ? WriteSingleExceptionBase
                                : WriteMultiExceptionBase) -
             2;
    case Fault::OtherSlave:
      return read ? ReadOtherSlave : s.function == 6 ? WriteSingleOtherSlave : WriteMultiOtherSlave;
    case Fault::None:
      break;
  }
  return 0;
}

// The hints after the bytes of an answer with a bad CRC and of one from
// another slave.
constexpr char kSettingsHint[] =
    "Baudrate, Parität oder Stoppbits passen vielleicht nicht zum Slave.";
constexpr char kOtherDeviceHint[] =
    "Ein anderes Gerät antwortet (Slave-ID oder Funktion weicht ab).";
constexpr char kNoAnswerHint[] =
    "Keine Antwort \u2013 \u201EDiagnose\u201C im Tab \u201ESuchlauf\u201C sucht die Ursache.";

// The slave side: answers request i as step i says, and keeps each answer.
class FaultySlave {
 public:
  explicit FaultySlave(PtySlave& line) {
    line.SetResponder([this](const Bytes& request) -> std::optional<Reply> {
      std::lock_guard<std::mutex> lock(mutex_);
      const Step step = StepOf(answers_.size());
      Bytes answer = HealthyAnswer(request);
      // A request the healthy slave leaves unanswered gets no answer at all.
      switch (answer.empty() ? Fault::Silence : step.fault) {
        case Fault::None:
          break;
        case Fault::Silence:
          answer.clear();
          break;
        case Fault::BadCrc:
          answer.back() ^= 0x01;
          break;
        case Fault::Exception:
          answer = WithCrc({request[0], uint8_t(request[1] | 0x80), 0x02});
          break;
        case Fault::OtherSlave:
          answer[0] = 2;
          answer = WithCrc(Bytes(answer.begin(), answer.end() - 2));
          break;
      }
      answers_.push_back(answer);
      if (answer.empty()) return std::nullopt;
      return Reply{answer};
    });
  }
  Bytes Answer(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < answers_.size() ? answers_[i] : Bytes{};
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> answers_;
};

void Perform(const Step& s) {
  if (s.button == ReadButton) {
    TkSetState(ReadTypeCombo, s.function == 3 ? 0 : 1);
    Type(ReadAddressField, std::to_string(s.address));
    Type(ReadCountField, std::to_string(s.count));
  } else if (s.button == WriteSingleButton) {
    Type(SingleAddressField, std::to_string(s.address));
    Type(SingleValueField, std::to_string(s.values[0]));
  } else {
    std::string list;
    for (uint16_t v : s.values) list.append(list.empty() ? "" : ",").append(std::to_string(v));
    Type(MultiAddressField, std::to_string(s.address));
    Type(MultiValuesField, list);
  }
  Press(s.button);
}

size_t Transactions() {
  const char* wanted = std::getenv("VARLONA_SOAK_TRANSACTIONS");
  const long count = wanted ? std::atol(wanted) : 300;
  return count > 0 ? size_t(count) : 300;
}

// The tool started and stopped around the soak, the line closed after it.
class Soak : public ToolTest {
 protected:
  PtySlave line;
};

TEST_F(Soak, EveryRequestHasItsAnswerOrFailureLineAndMemoryFollowsTheLog) {
  ASSERT_TRUE(line.Ok());
  FaultySlave slave(line);
  Pump();
  Type(PortCombo, line.Path());
  Press(OpenButton);
  ASSERT_TRUE(PortIsOpen());
  TkClearItems(LogView);
  ShownBoxes.clear();

  const size_t total = Transactions();
  const size_t warmUp = std::max<size_t>(total / 10, 40);
  int64_t residentAtWarmUp = 0;
  int linesAtWarmUp = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i == warmUp) {
      residentAtWarmUp = ResidentBytes();
      linesAtWarmUp = TkItemCount(LogView);
    }
    // A request left unanswered waits the least deadline the window offers.
    // One that is answered waits ten times as long, so that a loaded machine
    // does not make its answer late: a late answer fails its request and is
    // dropped before the next one. Its answer ends the wait; only after a
    // failure does the next request wait half its deadline for a quiet line.
    const Step step = StepOf(i);
    TkSetState(TimeoutSpin, step.fault == Fault::Silence ? 50 : 500);
    Perform(step);
  }
  const int64_t residentAtEnd = ResidentBytes();
  const std::vector<std::string> log = LogTexts();

  // Walk the log transaction by transaction.
  size_t at = 0;
  size_t failures = 0;
  std::vector<ShownBox> boxes;
  for (size_t i = 0; i < total && !HasFailure(); ++i) {
    const Step s = StepOf(i);
    SCOPED_TRACE(testing::Message() << "transaction " << i << ", log line " << at);
    ASSERT_LT(at, log.size()) << "the log ends early";
    EXPECT_EQ(log[at++], FrameLine("TX", s.request));
    ASSERT_LT(at, log.size()) << "the log ends early";
    if (s.fault != Fault::None) {
      const std::string text = ResultText(FailureCode(s));
      EXPECT_EQ(log[at++], "! " + text);
      boxes.push_back({"Fehler", text});
      ++failures;
      // The bytes that came, and the hint they give; none at all lead to
      // the diagnosis.
      const Bytes answer = slave.Answer(i);
      if (answer.empty()) {
        ASSERT_LT(at, log.size()) << "the log ends early";
        EXPECT_EQ(log[at++], std::string("    Hinweis: ") + kNoAnswerHint);
        continue;
      }
      ASSERT_LT(at, log.size()) << "the log ends early";
      EXPECT_EQ(log[at++], "    " + FrameLine("Empfangen", answer));
      const char* hint = s.fault == Fault::BadCrc       ? kSettingsHint
                         : s.fault == Fault::OtherSlave ? kOtherDeviceHint
                                                        : nullptr;
      if (hint == nullptr) continue;
      ASSERT_LT(at, log.size()) << "the log ends early";
      EXPECT_EQ(log[at++], std::string("    Hinweis: ") + hint);
      continue;
    }
    const Bytes answer = slave.Answer(i);
    EXPECT_EQ(log[at++], FrameLine("RX", answer));
    ASSERT_LT(at, log.size()) << "the log ends early";
    const std::string function =
        s.function == 16 ? "16" : std::string("0").append(std::to_string(s.function));
    EXPECT_EQ(log[at++].substr(0, 8), "OK: FC" + function);
    const size_t registerLines = s.function == 6 ? 0 : (s.count + 5) / 6;
    for (size_t k = 0; k < registerLines; ++k) {
      ASSERT_LT(at, log.size()) << "the log ends early";
      EXPECT_EQ(log[at++].substr(0, 6), "    0x");
    }
  }
  EXPECT_EQ(at, log.size()) << "lines beyond the last transaction";
  EXPECT_EQ(ShownBoxes, boxes);
  EXPECT_EQ(line.Requests().size(), total);

  const int linesSince = TkItemCount(LogView) - linesAtWarmUp;
  size_t textBytes = 0;
  for (size_t k = size_t(linesAtWarmUp); k < log.size(); ++k) textBytes += log[k].size() + 11;
  const double bytesPerLine = double(residentAtEnd - residentAtWarmUp) / std::max(linesSince, 1);
  std::cout << "soak: " << total << " transactions, " << failures << " failed as injected, "
            << log.size() << " log lines checked; resident memory +"
            << (residentAtEnd - residentAtWarmUp) << " bytes over the last " << linesSince
            << " lines, " << bytesPerLine << " bytes per line for "
            << double(textBytes) / std::max(linesSince, 1) << " bytes of text\n";
  RecordProperty("bytesPerLogLine", std::to_string(bytesPerLine));
#ifndef VARLONA_UNDER_ASAN
  // A line of the log is a short UTF-8 string; 1 KiB per line, above 8 MiB
  // of allocator slack, would mean something else grows.
  EXPECT_LE(residentAtEnd - residentAtWarmUp, int64_t(linesSince) * 1024 + (8 << 20));
#endif
}

}  // namespace
