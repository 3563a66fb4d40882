// The sample BBS of the repository (sample/), its calls and titles worked out by hand
// from the records in sample/lastcall.bbs.

#pragma once

#include <vector>

#include "expected_bulletin.h"

namespace tarnwick::by_hand {

// "Last Mail Calls to The Lighthouse BBS" is 37 bytes, "Last Callers to The
// Lighthouse BBS" 34; the colour prefix (6 bytes Ansi, 3 Avatar) counts in the 79.
inline const Board kLighthouse{.name = "The Lighthouse BBS",
                               .nodes = {.ansi = {18, 18}, .ascii = {21, 21}, .avatar = {19, 20}},
                               .humans = {.ansi = {19, 20}, .ascii = {22, 23}, .avatar = {21, 21}}};

// Each row holds the raw record, a flag that is true where the caller is a network address rather
// than a person's name, and the three pieces of text expected for it. The name is padded to 22
// bytes and the place to 23. Adjacent literals join before the + applies, so the middle piece is
// one string: node, speed times 100 (336 gives 33600), both times, last number, five spaces. The
// node is followed by three spaces whatever its length, so that piece has 34 bytes for node 1 but
// 35 for node 12. Rows run in order of their first time.
inline const Call kSampleCalls[] = {
    {{1, "2:250/1", "Manchester, UK", 336, 1412, "00:12", "00:14"}, true,
     "2:250/1" + Spaces(15), "1   " "  33600" " 00:12" " 00:14" "  1412" + Spaces(5),
     "Manchester, UK" + Spaces(9)},
    {{2, "Harold Briggs", "Sheffield", 144, 37, "07:41", "08:05"}, false,
     "Harold Briggs" + Spaces(9), "2   " "  14400" " 07:41" " 08:05" "    37" + Spaces(5),
     "Sheffield" + Spaces(14)},
    {{1, "1:105/42.3", "Portland, OR", 288, 219, "08:30", "08:31"}, true,
     "1:105/42.3" + Spaces(12), "1   " "  28800" " 08:30" " 08:31" "   219" + Spaces(5),
     "Portland, OR" + Spaces(11)},
    {{3, "Margaret Okafor", "Leeds", 96, 5, "09:02", "09:40"}, false,
     "Margaret Okafor" + Spaces(7), "3   " "   9600" " 09:02" " 09:40" "     5" + Spaces(5),
     "Leeds" + Spaces(18)},
    {{12, "Tomasz Wielgus", "Gdansk", 336, 88, "10:15", "10:47"}, false,
     "Tomasz Wielgus" + Spaces(8), "12   " "  33600" " 10:15" " 10:47" "    88" + Spaces(5),
     "Gdansk" + Spaces(17)},
    {{2, "2:2410/305", "Karlsruhe", 192, 642, "11:00", "11:01"}, true,
     "2:2410/305" + Spaces(12), "2   " "  19200" " 11:00" " 11:01" "   642" + Spaces(5),
     "Karlsruhe" + Spaces(14)},
    {{1, "Ingrid Solberg", "Bergen", 24, 3, "12:20", "12:58"}, false,
     "Ingrid Solberg" + Spaces(8), "1   " "   2400" " 12:20" " 12:58" "     3" + Spaces(5),
     "Bergen" + Spaces(17)},
    {{12, "3:633/260", "Melbourne", 336, 1093, "13:05", "13:07"}, true,
     "3:633/260" + Spaces(13), "12   " "  33600" " 13:05" " 13:07" "  1093" + Spaces(5),
     "Melbourne" + Spaces(14)},
    {{3, "Walter Nakamura", "Osaka", 144, 61, "14:44", "15:10"}, false,
     "Walter Nakamura" + Spaces(7), "3   " "  14400" " 14:44" " 15:10" "    61" + Spaces(5),
     "Osaka" + Spaces(18)},
    {{2, "Priya Raman", "Chennai", 288, 14, "16:31", "17:02"}, false,
     "Priya Raman" + Spaces(11), "2   " "  28800" " 16:31" " 17:02" "    14" + Spaces(5),
     "Chennai" + Spaces(16)},
    {{1, "1:261/38", "Baltimore, MD", 144, 455, "18:00", "18:02"}, true,
     "1:261/38" + Spaces(14), "1   " "  14400" " 18:00" " 18:02" "   455" + Spaces(5),
     "Baltimore, MD" + Spaces(10)},
    {{12, "Hector Villanueva", "Monterrey", 336, 201, "21:17", "22:03"}, false,
     "Hector Villanueva" + Spaces(5), "12   " "  33600" " 21:17" " 22:03" "   201" + Spaces(5),
     "Monterrey" + Spaces(14)},
};

// Builds a fresh vector on every call, in table order, so a caller may reorder or trim its own.
// The pointers refer to the static table itself and stay valid after the vector is gone.
inline std::vector<const Call*> SampleLog() {
  std::vector<const Call*> log;
  // The loop variable has to be a reference: with a copy, every stored address would be that of a
  // local that ends with its pass.
  for (const Call& call : kSampleCalls) log.push_back(&call);
  return log;
}

}  // namespace tarnwick::by_hand
