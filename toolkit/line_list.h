// The activity log's widget: a list of lines taking an extended selection,
// kept end to end in large blocks of text, each compressed once it is full,
// so that a line costs a fraction of its bytes and appending stays constant
// time however many lines it holds. A group of lines can be kept as the
// bytes they are made from instead, and made only when they are read or
// drawn. Part of the toolkit layer; only controls.cpp makes one.
// Its selection and its face to assistive technology are SelectableRows'.
#pragma once

#include <QByteArray>
#include <QStaticText>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/chunked_column.h"
#include "toolkit/selectable_rows.h"

class LineList : public SelectableRows {
 public:
  // Line `line` of a group, made from the group's payload.
  using Maker = std::string (*)(std::string_view payload, int line);

  explicit LineList(QWidget* parent);

  void Append(const std::string& line);
  // lines lines, made by the maker from payload each time one is read or
  // drawn; the payload is kept as a line's text is.
  void AppendGroup(std::string_view payload, int lines);
  void SetMaker(Maker maker) { maker_ = maker; }
  void Clear();
  int Count() const override { return count_; }
  std::string RowName(int i) const override { return Line(i); }
  // The line at i, or "" outside 0..Count()-1.
  std::string Line(int i) const;
  // The selected lines as shown, joined by line feeds.
  std::string SelectedText() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int, int) override;
  void changeEvent(QEvent* e) override;
  // A line cut off by the edges shows whole in its tooltip.
  bool viewportEvent(QEvent* e) override;

 private:
  static constexpr int kPad = 3;
  void UpdateScrollBars();

  // A block of line texts, UTF-8, one after the other without separators.
  // Once full it is kept compressed: a log's lines repeat themselves so much
  // that a block then takes a fraction of its size.
  struct Block {
    std::unique_ptr<char[]> bytes; /* the open block's text; none once packed */
    size_t size;                   /* bytes of text */
    size_t capacity;               /* bytes allocated; never grown, so a block never moves */
    QByteArray packed;             /* the full block's text, compressed */
  };
  // The bytes kept for a line or a group, in the blocks.
  void Store(std::string_view bytes, bool group, int lines);
  // The entry that holds line i.
  size_t EntryOf(int i) const;
  // The bytes of entry e, valid until the next call: an entry of a packed
  // block lies in the one block unpacked last.
  std::string_view Bytes(size_t e) const;
  // The text of line i, valid until the next call.
  std::string_view Text(int i) const;
  // The text of block b, unpacked when it is packed.
  const char* BlockText(size_t b) const;
  // Line i laid out for the screen: taken from the lines of the last paint
  // while it was among them.
  QStaticText Shaped(int i, int oldFirst, std::vector<QStaticText>& old) const;

  std::vector<Block> blocks_;
  mutable size_t unpackedBlock_ = SIZE_MAX; /* the packed block held in unpacked_ */
  mutable QByteArray unpacked_;
  /* per entry, a line or a group of lines: kGroup for a group, the block
     index << 32 and the offset in the block */
  ChunkedColumn<uint64_t> starts_;
  ChunkedColumn<int32_t> firstLines_; /* per entry: its first line */
  int count_ = 0;                     /* lines of every entry */
  Maker maker_ = nullptr;             /* makes the lines of the groups */
  mutable std::string made_;          /* the line made last */
  /* the lines of the last paint, first to last, laid out: a paint that
     shows them again draws them without shaping them again */
  int shapedFirst_ = 0;
  std::vector<QStaticText> shaped_;
  int widest_ = 0; /* widest line drawn, in pixels: the horizontal scroll range */
};
