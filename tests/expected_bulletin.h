// Bulletin bytes worked out by hand, as literal pieces. Each piece is its own
// std::string so that a hex escape never runs into a following digit or letter.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "call_log_bytes.h"

namespace tarnwick::by_hand {

enum class Fmt { Ansi, Ascii, Avatar };

inline std::string Spaces(std::size_t n) { return std::string(n, ' '); }

inline const std::string kCrLf = "\r\n";
inline const std::string kRule(79, '\xCD');
inline const std::string kVersion = Spaces(32) + "Tarnwick v1.02" + Spaces(33);
inline const std::string kNodeHeader = "Node" + Spaces(15) + "Line" + "  " + "BaudRate" + " " + "LogOn" +
                                       " " + "LogOff" + " " + "Times" + "    " + "Location";
inline const std::string kNameHeader = "Name" + Spaces(15) + "Line" + "  " + "BaudRate" + " " + "LogOn" +
                                       " " + "LogOff" + " " + "Times" + "    " + "Location";
inline const std::string kMailWord = "Last Mail Calls to ";
inline const std::string kCallersWord = "Last Callers to ";

inline const std::string kAnsiBold = "\x1b[0;1m";
inline const std::string kAnsiGreen = "\x1b[32m";
inline const std::string kAnsiYellow = "\x1b[33m";
inline const std::string kAnsiCyan = "\x1b[36m";
inline const std::string kAnsiReset = "\x1b[0m";

inline const std::string kAvtWhite = "\x16\x01\x0f";
inline const std::string kAvtGreen = "\x16\x01\x0a";
inline const std::string kAvtCyan = "\x16\x01\x0b";
inline const std::string kAvtYellow = "\x16\x01\x0e";
inline const std::string kAvtGrey = "\x16\x01\x07";

// Lines 2 onwards of a head: they never depend on the board's name.
inline std::string HeadAfterTitle(Fmt fmt, bool nodes) {
  const std::string& header = nodes ? kNodeHeader : kNameHeader;
  switch (fmt) {
    case Fmt::Ansi: return kVersion + kCrLf + kAnsiBold + kAnsiGreen + header + kCrLf + kRule + kCrLf;
    case Fmt::Ascii: return kVersion + kCrLf + header + kCrLf + kRule + kCrLf;
    case Fmt::Avatar:
      return kVersion + kCrLf + kAvtWhite + kAvtGreen + kCrLf + header + kCrLf + kRule + kCrLf;
  }
  return {};
}

// The colour code in front of a title's words.
inline std::string TitlePrefix(Fmt fmt) {
  switch (fmt) {
    case Fmt::Ansi: return kAnsiBold;
    case Fmt::Ascii: return "";
    case Fmt::Avatar: return kAvtWhite;
  }
  return {};
}

// A whole head whose title fits the screen: `left` and `right` are the spaces either side
// of it, counted by hand; the colour prefix (6 bytes Ansi, 3 Avatar) counts in the centring.
inline std::string Head(Fmt fmt, bool nodes, const std::string& board, std::size_t left, std::size_t right) {
  return Spaces(left) + TitlePrefix(fmt) + (nodes ? kMailWord : kCallersWord) + board + Spaces(right) + kCrLf +
         HeadAfterTitle(fmt, nodes);
}

// A board name and the spaces either side of its titles, counted by hand for each list
// and format.
struct Board {
  struct Margins {
    std::size_t left;
    std::size_t right;
  };
  struct PerFormat {
    Margins ansi;
    Margins ascii;
    Margins avatar;
  };
  std::string name;
  PerFormat nodes;
  PerFormat humans;
};

// The board of most whole-run tests: "Last Mail Calls to My Board" is 27 bytes, "Last
// Callers to My Board" 24.
inline const Board kMyBoard{.name = "My Board",
                            .nodes = {.ansi = {23, 23}, .ascii = {26, 26}, .avatar = {24, 25}},
                            .humans = {.ansi = {24, 25}, .ascii = {27, 28}, .avatar = {26, 26}}};

// The spaces either side of the title of one list's bulletin in `fmt`.
inline const Board::Margins& MarginsOf(const Board& board, Fmt fmt, bool nodes) {
  const Board::PerFormat& per = nodes ? board.nodes : board.humans;
  switch (fmt) {
    case Fmt::Ansi: return per.ansi;
    case Fmt::Ascii: return per.ascii;
    case Fmt::Avatar: return per.avatar;
  }
  return per.ascii;
}

inline std::string Head(Fmt fmt, bool nodes, const Board& board) {
  const Board::Margins& margins = MarginsOf(board, fmt, nodes);
  return Head(fmt, nodes, board.name, margins.left, margins.right);
}

inline std::string Foot(Fmt fmt) {
  switch (fmt) {
    case Fmt::Ansi: return kAnsiBold + kAnsiGreen + kRule + kCrLf + kAnsiReset + kCrLf;
    case Fmt::Ascii: return kRule + kCrLf;
    case Fmt::Avatar: return kAvtWhite + kAvtGreen + kCrLf + kRule + kCrLf + kAvtGrey + kCrLf;
  }
  return {};
}

// A row from its three coloured stretches as the Ascii format shows them: the 22-byte
// name column, everything from the line number to the gap, and the 23-byte location
// column.
inline std::string Row(Fmt fmt, const std::string& name, const std::string& from_line,
                       const std::string& location) {
  switch (fmt) {
    case Fmt::Ansi: return kAnsiCyan + name + kAnsiBold + from_line + kAnsiYellow + location + kCrLf;
    case Fmt::Ascii: return name + from_line + location + kCrLf;
    case Fmt::Avatar: return kAvtCyan + name + kAvtWhite + from_line + kAvtYellow + location + kCrLf;
  }
  return {};
}

// One logged call and the stretches of its row, worked out by hand.
struct Call {
  LoggedCall logged;
  bool node;  // a mail system's call, listed in the lastnod bulletins
  std::string name_field;
  std::string from_line;
  std::string city_field;
};

inline std::string Row(Fmt fmt, const Call& call) {
  return Row(fmt, call.name_field, call.from_line, call.city_field);
}

// A whole bulletin of one list: its head, the rows of the list's calls in log order,
// its foot.
inline std::string WholeBulletin(Fmt fmt, bool nodes, const Board& board,
                                 const std::vector<const Call*>& log) {
  std::string bytes = Head(fmt, nodes, board);
  for (const Call* call : log) {
    if (call->node == nodes) bytes += Row(fmt, *call);
  }
  return bytes + Foot(fmt);
}

// The log the BBS writes for `calls`, in their order.
inline std::string LogOf(const std::vector<const Call*>& calls) {
  std::string bytes;
  for (const Call* call : calls) bytes += LogRecord(call->logged);
  return bytes;
}

}  // namespace tarnwick::by_hand
