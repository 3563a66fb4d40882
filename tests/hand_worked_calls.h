// Calls that the tests of whole runs share, in the fake and on a real disk, each with the
// stretches of its row worked out by hand.

#pragma once

#include "expected_bulletin.h"

namespace tarnwick::by_hand {

inline const Call kMailLeeds{{1, "2:250/1", "Leeds", 336, 4, "08:15", "08:17"}, true,
                             "2:250/1" + Spaces(15), "1   " "  33600" " 08:15" " 08:17" "     4" + Spaces(5),
                             "Leeds" + Spaces(18)};
// A two-digit line, which moves the rest of its row one byte to the right.
inline const Call kMailPortland{{14, "1:105/42.3", "Portland, OR", 144, 130, "11:00", "11:02"}, true,
                                "1:105/42.3" + Spaces(12), "14   " "  14400" " 11:00" " 11:02" "   130" + Spaces(5),
                                "Portland, OR" + Spaces(11)};
// A rate of two digits, shown after three spaces.
inline const Call kTobias{{2, "Tobias Renn", "Hamburg", 96, 1, "12:30", "13:01"}, false,
                          "Tobias Renn" + Spaces(11), "2   " "   9600" " 12:30" " 13:01" "     1" + Spaces(5),
                          "Hamburg" + Spaces(16)};

// Calls the BBS logs while a run goes on.
inline const Call kMailKarlsruhe{{3, "2:2410/305", "Karlsruhe", 192, 642, "11:00", "11:01"}, true,
                                 "2:2410/305" + Spaces(12), "3   " "  19200" " 11:00" " 11:01" "   642" + Spaces(5),
                                 "Karlsruhe" + Spaces(14)};
inline const Call kIngrid{{1, "Ingrid Solberg", "Bergen", 24, 3, "12:20", "12:58"}, false,
                          "Ingrid Solberg" + Spaces(8), "1   " "   2400" " 12:20" " 12:58" "     3" + Spaces(5),
                          "Bergen" + Spaces(17)};

}  // namespace tarnwick::by_hand
