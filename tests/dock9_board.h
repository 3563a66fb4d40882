// The board "Dock 9" and two of its calls, worked out by hand, for the tests that run
// the built program on a real disk.

#pragma once

#include <cstddef>
#include <vector>

#include "expected_bulletin.h"

namespace tarnwick::by_hand {

// "Last Mail Calls to Dock 9" is 25 bytes, "Last Callers to Dock 9" 22; the Ansi prefix
// adds 6 to the centred length, the Avatar one 3.
inline const Board kDock9{.name = "Dock 9",
                   .nodes = {.ansi = {24, 24}, .ascii = {27, 27}, .avatar = {25, 26}},
                   .humans = {.ansi = {25, 26}, .ascii = {28, 29}, .avatar = {27, 27}}};

inline const Call kMailBrest{{3, "2:324/7", "Brest", 192, 15, "06:40", "06:44"}, true,
                      "2:324/7" + Spaces(15), "3   " "  19200" " 06:40" " 06:44" "    15" + Spaces(5),
                      "Brest" + Spaces(18)};
inline const Call kIrma{{2, "Irma Holt", "Tromso", 24, 3, "21:10", "21:55"}, false,
                 "Irma Holt" + Spaces(13), "2   " "   2400" " 21:10" " 21:55" "     3" + Spaces(5),
                 "Tromso" + Spaces(17)};

using Log = std::vector<const Call*>;

// A log long enough that a run is still busy when a test interrupts it.
inline Log LargeLog(std::size_t calls) {
  Log log;
  log.reserve(calls);
  for (std::size_t i = 0; i < calls; ++i) log.push_back(i % 2 == 0 ? &kMailBrest : &kIrma);
  return log;
}

}  // namespace tarnwick::by_hand
