#include "run/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// A line as the reader cut it: its bytes, and whether a line end closed it (a Ctrl-Z or
// the end of what was fed leaves it open).
struct Line {
  std::string text;
  bool ended = true;
  friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& os, const Line& line) {
  return os << '"' << line.text << '"' << (line.ended ? "" : " (open)");
}

struct Cut {
  std::vector<Line> lines;
  bool text_ended = false;
  friend bool operator==(const Cut&, const Cut&) = default;
};

std::ostream& operator<<(std::ostream& os, const Cut& cut) {
  for (const Line& line : cut.lines) os << line << ' ';
  return os << (cut.text_ended ? "then Ctrl-Z" : "");
}

// The lines of `text`, fed `block` bytes at a time.
Cut CutInBlocks(std::string_view text, std::size_t block) {
  LineReader reader;
  Cut cut;
  bool open = false;  // the last line has had pieces but no end yet
  for (std::size_t at = 0; at < text.size(); at += block) {
    std::string_view rest = text.substr(at, block);
    while (!rest.empty()) {
      const LineReader::Piece piece = reader.Next(rest);
      if (cut.text_ended) {
        EXPECT_TRUE(piece.text.empty());
        EXPECT_EQ(piece.then, LineReader::Then::kTextEnd);
        continue;
      }
      if (piece.text.empty() && piece.then == LineReader::Then::kMore) continue;
      if (!open) cut.lines.push_back({"", false});
      cut.lines.back().text += piece.text;
      open = piece.then == LineReader::Then::kMore;
      if (piece.then == LineReader::Then::kLineEnd) cut.lines.back().ended = true;
      if (piece.then == LineReader::Then::kTextEnd) cut.text_ended = true;
    }
  }
  return cut;
}

TEST(LineReader, CutsLinesAtEveryKindOfLineEndWhateverTheBlocks) {
  struct Case {
    const char* name;
    std::string text;
    Cut cut;
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {{{"one"}, {"two"}}}},
      {"lone CR", "one\rtwo\r", {{{"one"}, {"two"}}}},
      {"lone LF", "one\ntwo\n", {{{"one"}, {"two"}}}},
      {"mixed", "one\ntwo\r\nthree\rfour", {{{"one"}, {"two"}, {"three"}, {"four", false}}}},
      // A lone CR and then CR LF are two line ends, an LF and a CR too.
      {"CR CR LF", "one\r\r\ntwo", {{{"one"}, {""}, {"two", false}}}},
      {"LF CR", "one\n\rtwo", {{{"one"}, {""}, {"two", false}}}},
      {"LF LF", "\n\n", {{{""}, {""}}}},
      {"no line end", "one", {{{"one", false}}}},
      {"Ctrl-Z inside a line", "on\x1a" "e\r\ntwo", {{{"on", false}}, true}},
      {"Ctrl-Z after CR", "one\r\x1a\ntwo", {{{"one"}, {"", false}}, true}},
      {"Ctrl-Z first", "\x1a" "one", {{{"", false}}, true}},
      {"every other byte kept", std::string("\t\0\xFF x \r\n", 7), {{{std::string("\t\0\xFF x ", 6)}}}},
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= c.text.size(); ++block) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      EXPECT_EQ(CutInBlocks(c.text, block), c.cut);
    }
  }
}

// An LF that ends a CR's line is one that follows it in the text, however many empty
// blocks come between.
TEST(LineReader, EmptyBlocksChangeNothing) {
  LineReader reader;
  std::string_view block = "one\r";
  EXPECT_EQ(reader.Next(block).then, LineReader::Then::kLineEnd);
  std::string_view empty;
  const LineReader::Piece nothing = reader.Next(empty);
  EXPECT_EQ(nothing.text, "");
  EXPECT_EQ(nothing.then, LineReader::Then::kMore);
  block = "\ntwo";
  const LineReader::Piece two = reader.Next(block);
  EXPECT_EQ(two.text, "two");
  EXPECT_EQ(two.then, LineReader::Then::kMore);
}

}  // namespace
}  // namespace tarnwick
