#include "platform/entry_name.h"

#include <algorithm>

namespace tarnwick {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string LocateEntry(Platform& platform, const std::string& directory, std::string_view name) {
  std::string exact = directory;
  exact.append(name);
  if (platform.EntryExists(exact)) return exact;
  const std::string* best = nullptr;
  const std::vector<std::string> entries = platform.ListDirectory(directory);
  for (const std::string& entry : entries) {
    if (SameNameIgnoringCase(entry, name) && (best == nullptr || entry < *best)) best = &entry;
  }
  return best == nullptr ? exact : directory + *best;
}

}  // namespace tarnwick
