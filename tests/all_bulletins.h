// Every bulletin of a run, taken from the program's own table, each with the list and the
// format of the hand-made bytes it is checked against.

#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "bulletin/bulletin_table.h"
#include "expected_bulletin.h"
#include "hand_made_of.h"

namespace tarnwick {

/// A bulletin a run writes: its file name, and the format and list of the hand-made bytes
/// it is checked against.
struct RunBulletin {
  std::string name;
  by_hand::Fmt fmt;  // of the hand-made bytes it is checked against
  bool nodes;
};

// Every bulletin of a run, from the program's own table, in its order.
inline const std::vector<RunBulletin> kAllBulletins = [] {
  std::vector<RunBulletin> all;
  for (const Bulletin& bulletin : kBulletins) {
    all.push_back({std::string(bulletin.file_name), HandMadeFormatOf(bulletin.format), IsNodesList(bulletin.list)});
  }
  return all;
}();

inline const std::vector<std::string> kBulletinNamesSorted = [] {
  std::vector<std::string> names;
  for (const RunBulletin& bulletin : kAllBulletins) names.push_back(bulletin.name);
  std::sort(names.begin(), names.end());
  return names;
}();

}  // namespace tarnwick
