// What the tab "Mithören" keeps and shows of each transaction heard: its
// record (the bytes a row of MonitorList keeps, from which its cells, its
// log lines and its frames in a capture file are made), the cells, the log
// lines with the decoded request and answer, and the counters line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/monitor_list.h"
#include "modbus/transaction_pairing.h"

// A transaction as its record holds it: each frame's times on the wall
// clock, microseconds since 1970.
struct HeardFrameView {
  HeardKind kind;
  int64_t startMicros, endMicros;
  int64_t silenceMicros; /* -1 for none */
  std::string_view bytes;
};
struct HeardRow {
  HeardStatus status;
  int64_t logLine;      /* the number of its first line in the log's whole run */
  int64_t answerMicros; /* -1 for none */
  int count;            /* frames: 1 or 2 */
  HeardFrameView frames[2];
};

// The record of a transaction whose frames were timed on a clock that
// reads wallOffsetMicros less than the wall clock, logged from line logLine on.
std::string HeardRecord(const HeardTransaction& transaction, int64_t wallOffsetMicros,
                        int64_t logLine);
// The transaction in a record; false for bytes that are no record.
bool ReadHeardRecord(std::string_view record, HeardRow& row);
// The slave id of a row's first frame: what the filter "Slave-IDs:" judges.
uint8_t HeardSlave(const HeardRow& row);

// "OK", "Ausnahme 02", "ohne Antwort", "Broadcast", "Antwort ohne
// Anfrage", "CRC-Fehler", "unbekannt".
std::string HeardStatusText(const HeardRow& row);
// The log lines of a transaction: each frame as "BUS (n B): " and its
// bytes, the decoded request or answer below it (a read's values as the
// read tab logs them), and for a request left unanswered why.
std::vector<std::string> HeardLogLines(const HeardRow& row, int64_t timeoutMs);
// The log keeps a transaction's lines as the bytes of its frames alone, with
// the timeout: the data of LogMadeLines, and its maker.
std::string HeardLogData(const HeardRow& row, int64_t timeoutMs);
std::string HeardLogLine(std::string_view data, int line);

// The counts of what was heard since the start or the list was emptied.
struct HeardCounts {
  int64_t requests;   /* requests, broadcasts among them */
  int64_t answers;    /* normal and exception answers */
  int64_t noAnswer;   /* requests without an answer */
  int64_t crcErrors;  /* frames whose CRC was wrong */
  int64_t exceptions; /* exception answers */
};
void CountHeard(HeardCounts& counts, const HeardRow& row);
// "Gehört: 1.204 Anfragen, 1.198 Antworten, 3 ohne Antwort, 2 CRC-Fehler,
// 1 Ausnahme; Leitung 38 % belegt".
std::string HeardCountsText(const HeardCounts& counts, int busyPercent);
// A count with a point between each three digits: "1.204".
std::string GroupedNumber(int64_t n);
