// What tarnwick-view shows for a bulletin, worked out by hand piece by piece beside the
// bulletin's own pieces in expected_bulletin.h.

#pragma once

#include <string>
#include <vector>

#include "expected_bulletin.h"

namespace tarnwick::by_hand {

// U+2550, the double rule, as UTF-8.
inline const std::string kDoubleRule = "\xE2\x95\x90";
inline std::string ViewedRule() {
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += kDoubleRule;
  return rule;
}

inline const std::string kEnd = "\n";
inline const std::string kSgrReset = "\x1b[0m";
// The AVATAR attributes of the layouts as SGR: 0Fh bright white, 0Ah bright green,
// 0Bh bright cyan, 0Eh yellow (bright brown), 07h light grey, all on black.
inline const std::string kSgrWhite = "\x1b[0;1;37;40m";
inline const std::string kSgrGreen = "\x1b[0;1;32;40m";
inline const std::string kSgrCyan = "\x1b[0;1;36;40m";
inline const std::string kSgrYellow = "\x1b[0;1;33;40m";
inline const std::string kSgrGrey = "\x1b[0;37;40m";

inline std::string ViewedHead(Fmt fmt, bool nodes, const Board& board) {
  const Board::Margins& m = MarginsOf(board, fmt, nodes);
  const std::string title = (nodes ? kMailWord : kCallersWord) + board.name;
  const std::string& header = nodes ? kNodeHeader : kNameHeader;
  switch (fmt) {
    case Fmt::Ansi:
      return Spaces(m.left) + kAnsiBold + title + Spaces(m.right) + kEnd + kVersion + kEnd + kAnsiBold +
             kAnsiGreen + header + kEnd + ViewedRule() + kEnd;
    case Fmt::Ascii:
      return Spaces(m.left) + title + Spaces(m.right) + kEnd + kVersion + kEnd + header + kEnd +
             ViewedRule() + kEnd;
    case Fmt::Avatar:
      return Spaces(m.left) + kSgrWhite + title + Spaces(m.right) + kEnd + kVersion + kEnd + kSgrWhite +
             kSgrGreen + kEnd + header + kEnd + ViewedRule() + kEnd;
  }
  return {};
}

inline std::string ViewedRow(Fmt fmt, const Call& call) {
  switch (fmt) {
    case Fmt::Ansi:
      return kAnsiCyan + call.name_field + kAnsiBold + call.from_line + kAnsiYellow + call.city_field + kEnd;
    case Fmt::Ascii: return call.name_field + call.from_line + call.city_field + kEnd;
    case Fmt::Avatar:
      return kSgrCyan + call.name_field + kSgrWhite + call.from_line + kSgrYellow + call.city_field + kEnd;
  }
  return {};
}

// The foot, and the reset the viewer adds after a screen that set colours.
inline std::string ViewedFoot(Fmt fmt) {
  switch (fmt) {
    case Fmt::Ansi: return kAnsiBold + kAnsiGreen + ViewedRule() + kEnd + kAnsiReset + kEnd + kSgrReset;
    case Fmt::Ascii: return ViewedRule() + kEnd;
    case Fmt::Avatar:
      return kSgrWhite + kSgrGreen + kEnd + ViewedRule() + kEnd + kSgrGrey + kEnd + kSgrReset;
  }
  return {};
}

inline std::string ViewedBulletin(Fmt fmt, bool nodes, const Board& board,
                                  const std::vector<const Call*>& log) {
  std::string bytes = ViewedHead(fmt, nodes, board);
  for (const Call* call : log) {
    if (call->node == nodes) bytes += ViewedRow(fmt, *call);
  }
  return bytes + ViewedFoot(fmt);
}

// The same screens as HTML rows. The layouts' colours come out the same in both colour
// formats: the title and version bright white (f15), header and rules bright green
// (f10), and a row's name bright cyan (f11), its middle bright white, its location
// yellow (f14).
inline std::string Span(const std::string& css, const std::string& text) {
  return "<span class=\"" + css + "\">" + text + "</span>";
}

inline std::string PreOfBulletin(Fmt fmt, bool nodes, const Board& board,
                                 const std::vector<const Call*>& log) {
  const Board::Margins& m = MarginsOf(board, fmt, nodes);
  const std::string title = (nodes ? kMailWord : kCallersWord) + board.name;
  const std::string& header = nodes ? kNodeHeader : kNameHeader;
  // AVATAR sets its header colour on a line of its own, an empty line of the page.
  std::string own_colour_line;
  switch (fmt) {
    case Fmt::Ascii: {
      std::string pre = "<pre>\n" + Spaces(m.left) + title + Spaces(m.right) + kEnd + kVersion + kEnd + header +
                        kEnd + ViewedRule() + kEnd;
      for (const Call* call : log) {
        if (call->node == nodes) pre += call->name_field + call->from_line + call->city_field + kEnd;
      }
      return pre + ViewedRule() + kEnd + "</pre>\n";
    }
    case Fmt::Ansi: break;
    case Fmt::Avatar: own_colour_line = kEnd; break;
  }
  std::string pre = "<pre>\n" + Spaces(m.left) + Span("f15", title + Spaces(m.right)) + kEnd + Span("f15", kVersion) +
                    kEnd + own_colour_line;
  pre += Span("f10", header) + kEnd + Span("f10", ViewedRule()) + kEnd;
  for (const Call* call : log) {
    if (call->node != nodes) continue;
    pre += Span("f11", call->name_field) + Span("f15", call->from_line) + Span("f14", call->city_field) + kEnd;
  }
  return pre + own_colour_line + Span("f10", ViewedRule()) + kEnd + "</pre>\n";
}

}  // namespace tarnwick::by_hand
