// Cuts the bytes heard on a bus that another master drives into frames, by
// their content: where they form a request or an answer of a known function
// with a good CRC, by the lengths of the family table; bytes of no such
// shape end at a pause of 3.5 characters. Each frame is timed from the
// moments the reads that brought it returned and the wire time of the bytes
// they held. No port and no clock of its own: the caller hands in each read
// and when it returned.
#pragma once

#include <cstdint>
#include <vector>

enum class HeardKind {
  kRequest,   /* a request of a known function, its CRC good */
  kAnswer,    /* a normal answer of a known function, its CRC good */
  kException, /* an exception answer (bit 7 of the function set), its CRC good */
  kCrcError,  /* the length of a known function's request or answer, the CRC wrong */
  kUnknown,   /* bytes of no known shape, ended by a pause */
};

struct HeardFrame {
  HeardKind kind;
  std::vector<uint8_t> bytes;
  int64_t startMicros;   /* estimated start of its first byte, on the reads' clock */
  int64_t endMicros;     /* estimated end of its last byte */
  int64_t silenceMicros; /* from the end of the frame before; -1 for the first */
};

// The bytes heard and not yet cut, with the reads that brought them.
// Written only by the procedures below.
struct FrameCutter {
  int64_t charMicros;         /* one character's wire time at the line's settings */
  int64_t silenceMicros;      /* the pause that ends bytes of no shape: 3.5 characters */
  int64_t answerWindowMicros; /* after a request, how long a frame that may be either is taken
                                 for its answer: the receive timeout */
  int64_t stallMicros;        /* how long bytes that may still grow into a frame wait for more
                                 on a quiet line before they are ended as they are */
  // Offsets count every byte heard since the start.
  struct Read {
    int64_t begin;  /* offset of the first byte it brought */
    int64_t end;    /* one past the last */
    int64_t micros; /* when it returned */
  };
  std::vector<uint8_t> bytes; /* heard and not yet cut */
  int64_t base;               /* offset of bytes[0] */
  std::vector<Read> reads;    /* of the bytes not yet cut, in order */
  int64_t readBeforeMicros;   /* when the read before the first of reads returned; -1 none */
  int64_t lastEndMicros;      /* end of the frame cut last; -1 none yet */
  bool awaiting;              /* the frame cut last was a request that expects an answer */
  uint8_t awaitSlave, awaitFunction;
};

// A cutter with nothing heard yet, for a line whose character takes
// charMicros and whose frames end at a pause of silenceMicros.
void StartCutter(FrameCutter& cutter, int64_t charMicros, int64_t silenceMicros,
                 int64_t answerWindowMicros, int64_t stallMicros);
// The n bytes of one read, which returned at readMicros; the frames that
// they complete are appended to out, in the order heard.
void CutBytes(FrameCutter& cutter, const uint8_t* bytes, int64_t n, int64_t readMicros,
              std::vector<HeardFrame>& out);
// No read has brought bytes up to nowMicros: what the quiet line ends (bytes
// of no shape after 3.5 characters, a frame that never grew whole after
// stallMicros) is appended to out.
void CutAtQuiet(FrameCutter& cutter, int64_t nowMicros, std::vector<HeardFrame>& out);
// The bytes not yet cut.
inline int64_t UncutBytes(const FrameCutter& cutter) {
  return int64_t(cutter.bytes.size());
}
