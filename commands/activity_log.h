// The activity log in LogView: time-stamped lines, newest at the bottom.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The wall clock that the time stamps read; tests put a clock of their own.
extern std::time_t (*LogClock)();

void LogLine(const std::string& text);
// Line `line` of a group, without its time stamp, made from the group's data.
using LogLineMaker = std::string (*)(std::string_view data, int line);
// lines lines, all stamped now, that the log keeps as data alone and make
// makes whenever one is shown or copied: a read's answer keeps its bytes,
// not the text of its value lines.
void LogMadeLines(LogLineMaker make, const std::string& data, int lines);
// "label " and the frame's bytes as FrameBytes writes them.
void LogFrame(const std::string& label, const uint8_t* bytes, int64_t n);
// The bytes of a frame: "(n B): " and the bytes in hexadecimal, or, for
// characters of Modbus ASCII, "(n Z): " and the characters
// (AsciiCharacters).
std::string FrameText(const uint8_t* bytes, int64_t n, bool characters);
// The same for a frame of the last exchange, characters where its framing
// is ASCII.
std::string FrameBytes(const uint8_t* bytes, int64_t n);
// Bytes as two upper-case hex digits each, separated by one blank.
std::string HexBytes(const uint8_t* bytes, int64_t n);
// Bytes as the characters of Modbus ASCII: printable ASCII as it is, CR and
// LF and the other control characters as their pictures (␍, ␊, ␀ ...), a
// byte above 7F as \xHH.
std::string AsciiCharacters(const uint8_t* bytes, int64_t n);
// Four upper-case hexadecimal digits with leading zeros: "03E8".
std::string Hex4(uint16_t value);
// Text as a log line or a label shows it safely: each control character
// (C0, DEL, C1, and the line and paragraph separators) written as \xHH per
// byte, so that a typed name cannot start a line of its own.
std::string PrintableText(const std::string& text);
void ClearLog();
// The number of the next line in the log's whole run, counting the lines
// that "Log löschen" took away: what a line logged now will be numbered.
int64_t NextLogLineNumber();
// The line of LogView that had number n, -1 when it was taken away.
int LogLineIndex(int64_t n);
// The number in the log's whole run of line index of LogView.
int64_t LogLineNumber(int index);
// Paint the log on the screen at once, without taking an event: a command
// calls it after its request line, so that the line is seen while it waits.
void ShowLogNow();
