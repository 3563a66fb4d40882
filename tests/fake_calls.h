// What a run did, read from the calls the fake platform recorded ("operation path").

#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "fake_platform.h"

namespace tarnwick {

// How many times exactly `call` was made.
inline int CountCalls(const FakePlatform& platform, const std::string& call) {
  return static_cast<int>(std::count(platform.calls.begin(), platform.calls.end(), call));
}

// Where exactly `call` was first made, -1 when it never was.
inline std::ptrdiff_t IndexOf(const FakePlatform& platform, const std::string& call) {
  const auto found = std::find(platform.calls.begin(), platform.calls.end(), call);
  return found == platform.calls.end() ? -1 : found - platform.calls.begin();
}

inline bool Called(const FakePlatform& platform, const std::string& call) {
  return IndexOf(platform, call) != -1;
}

inline bool CalledWithPrefix(const FakePlatform& platform, const std::string& prefix) {
  return std::any_of(platform.calls.begin(), platform.calls.end(),
                     [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

// Whether `operation` was called on any path.
inline bool HasCallOf(const FakePlatform& platform, const std::string& operation) {
  return CalledWithPrefix(platform, operation + " ");
}

// Every call, one a line, to show with a failure.
inline std::string CallList(const FakePlatform& platform) {
  std::string all;
  for (const std::string& call : platform.calls) all += call + "\n";
  return all;
}

}  // namespace tarnwick
