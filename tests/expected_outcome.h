// How a run of a built program ended, as the end-to-end tests expect it.

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace tarnwick {

inline void ExpectQuietSuccess(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// The run ended with status 1 and `message` on standard error, nothing on standard output.
inline void ExpectEndedWithMessage(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, message);
  EXPECT_EQ(outcome.out, "");
}

}  // namespace tarnwick
