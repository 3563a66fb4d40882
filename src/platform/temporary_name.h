#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace tarnwick {

// A temporary file is named "." + the stem + "-" + random letters or digits + ".tmp",
// beside the file it will replace. The next run's sweep recognises abandoned ones by
// this pattern, so both sides take it from here.
inline constexpr std::size_t kTemporaryRandomSize = 8;
inline constexpr std::string_view kTemporaryEnd = ".tmp";

/// The lock file of one run at a time, in the directory the temporaries are made in;
/// never a temporary, never a bulletin.
inline constexpr std::string_view kLockFileName = ".tarnwick.lock";

/// The longest name one entry of a directory holds: 255 bytes on POSIX, 255 UTF-16 units
/// on Windows, which are never more than the name's bytes in its code page.
inline constexpr std::size_t kMostEntryNameBytes = 255;

/// What a temporary's name adds to its stem: "." before it, "-XXXXXXXX.tmp" after.
inline constexpr std::size_t kTemporaryNameAdds = 2 + kTemporaryRandomSize + kTemporaryEnd.size();

/// Whether `name` has a temporary's form: "." + stem + "-" + kTemporaryRandomSize letters or
/// digits + kTemporaryEnd, the stem not empty; `*stem` is set to it where asked for. A
/// kept-aside second name has it too.
inline bool HasTemporaryForm(std::string_view name, std::string_view* stem = nullptr) {
  constexpr std::size_t tail = 1 + kTemporaryRandomSize + kTemporaryEnd.size();  // "-XXXXXXXX.tmp"
  if (name.size() <= 1 + tail || name.front() != '.') return false;
  const std::string_view rest = name.substr(name.size() - tail);
  if (rest.front() != '-' || rest.substr(1 + kTemporaryRandomSize) != kTemporaryEnd) return false;
  for (const char c : rest.substr(1, kTemporaryRandomSize)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  if (stem != nullptr) *stem = name.substr(1, name.size() - 1 - tail);
  return true;
}

/// A fresh candidate name for a temporary file of `stem`.
inline std::string TemporaryCandidate(std::string_view stem, std::minstd_rand& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string candidate;
  candidate.reserve(stem.size() + 2 + kTemporaryRandomSize + kTemporaryEnd.size());
  candidate += '.';
  candidate += stem;
  candidate += '-';
  for (std::size_t i = 0; i < kTemporaryRandomSize; ++i) candidate.push_back(kLetters[pick(random)]);
  candidate += kTemporaryEnd;
  return candidate;
}

}  // namespace tarnwick
