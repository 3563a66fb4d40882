// What a run did, read from the typed calls the fake platform recorded.

#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

#include "fake_platform.h"

namespace tarnwick {

// How many times `op` was called on exactly `path`.
inline int CountCalls(const FakePlatform& platform, FakeOp op, const std::string& path) {
  return static_cast<int>(std::count_if(platform.calls.begin(), platform.calls.end(),
                                        [&](const FakeCall& call) { return call.op == op && call.path == path; }));
}

// Where `op` was first called on a path that starts with `prefix` (any path when empty),
// -1 when it never was.
inline std::ptrdiff_t IndexOfPrefix(const FakePlatform& platform, FakeOp op, const std::string& prefix = "") {
  const auto found = std::find_if(platform.calls.begin(), platform.calls.end(), [&](const FakeCall& call) {
    return call.op == op && call.path.rfind(prefix, 0) == 0;
  });
  return found == platform.calls.end() ? -1 : found - platform.calls.begin();
}

// Where `op` was first called on exactly `path`, -1 when it never was.
inline std::ptrdiff_t IndexOf(const FakePlatform& platform, FakeOp op, const std::string& path) {
  const auto found = std::find(platform.calls.begin(), platform.calls.end(), FakeCall{op, path, ""});
  return found == platform.calls.end() ? -1 : found - platform.calls.begin();
}

// Whether `op` was called on exactly `path`.
inline bool Called(const FakePlatform& platform, FakeOp op, const std::string& path) {
  return CountCalls(platform, op, path) != 0;
}

// Whether `op` was called on a path that starts with `prefix` (any path when empty).
inline bool CalledOnPrefix(const FakePlatform& platform, FakeOp op, const std::string& prefix = "") {
  return IndexOfPrefix(platform, op, prefix) != -1;
}

// Every call, one a line, to show with a failure.
inline std::string CallList(const FakePlatform& platform) {
  std::ostringstream all;
  for (const FakeCall& call : platform.calls) all << call << "\n";
  return all.str();
}

}  // namespace tarnwick
