// How a fuzz target reports a finding: what it found, then an abort that the fuzzing
// engine and the seed replay both take as a failure.

#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace tarnwick
