// The recording: every read, manual or cyclic, good or failed, appended to a
// CSV file as rows for German spreadsheets, each read on the disk before the
// next request goes out. A file that reaches its size limit goes on in a
// next one named with "-2", "-3" ... before the extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/point_list.h"
#include "commands/read_outcome.h"
#include "commands/value_formats.h"

// A recording file goes on in the next part once it would grow past this.
constexpr int64_t kRecordingPartBytes = int64_t(1) << 30;

// The recording running now. Written only by the procedures below; the
// tests set partBytes.
struct RecordingRecord {
  int file;              /* append handle of the file written now; 0 when none records */
  std::string path;      /* of that file */
  std::string firstPath; /* the file chosen; the parts after it are named from it */
  int part;              /* 1 for the file chosen, 2, 3 ... after it */
  int64_t rows;          /* rows written since the start, over every part */
  int64_t partBytes;     /* the size limit of one file */
};
extern RecordingRecord Recording;

// The header row, ended by a line feed.
std::string RecordingHeader();
// A wall-clock time in ms since 1970 as local time in ISO 8601 with
// milliseconds and the UTC offset: "2026-12-25T08:15:02.137+01:00".
std::string IsoLocalTime(int64_t ms);
// The rows of one read, each ended by a line feed: one per register or bit
// of a good read, with "Wert" in the given format; one with the result text
// as its status for a failed read.
std::string RecordingRows(const ReadOutcome& read, int slaveId, ValueFormat format);
// The rows of one request of a round of data points, each ended by a line
// feed: one per row it read, the row's name in "Adresse", its value as its
// format reads it in "Rohwert" and scaled, with its unit, in "Wert"; after a
// failure each with the result text as its status.
std::string PointRecordingRows(int64_t timeMs, const std::vector<const PointRow*>& rows, int result,
                               int64_t roundTripMicros);
// The path of part n of a recording: "a.csv", then "a-2.csv", "a-3.csv".
std::string RecordingPartPath(const std::string& first, int part);

// Starts recording into path, the header written when the file is empty;
// logged. On failure logs and shows why and returns false.
bool StartRecording(const std::string& path);
// Ends a recording with its log line; nothing when none runs.
void StopRecording();
// The rows of a read into the file. A failed write ends the recording with
// the reason, in the log and in a box; the read itself is not affected.
void RecordRead(const ReadOutcome& read);
// The same for the rows of PointRows that a request of a round of data
// points read, or failed to.
void RecordPointRead(int64_t timeMs, const std::vector<int>& rows, int result,
                     int64_t roundTripMicros);
// The handler of RecordCheck: ticked, it asks for the file; cleared, it stops.
void RecordCheckCommand();
