#include "base/own_cause.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Every cause once: one left out is a -Wswitch warning (an error in CI), and two of one
// value are two equal case labels, which do not compile.
constexpr bool Listed(OwnCause cause) {
  switch (cause) {
    case kLockStillHeld:
    case kCauseRecordCutShort:
    case kCauseOutOfMemory:
    case kNotARegularFile:
    case kFileTooLarge:
    case kLockFileNotRegular:
    case kLockFileLinked:
    case kCauseLoraNotSet:
    case kCauseLoraEmpty:
    case kCauseConfigUtf16:
    case kCauseNoLine2:
    case kCauseEmptyLine2:
    case kCauseLine2TooLong:
    case kCauseNulInLine2:
    case kLockFileNotEmpty:
    case kCauseBadCalls:
    case kCauseCallsTwice:
    case kCauseHideWithoutName:
    case kCauseHideNameTooLong:
    case kCauseTooManyHidden:
    case kCauseDeviceName:
    case kCauseNulName:
    case kCauseNameEndsInDotOrSpace:
    case kCauseOutputIsInput:
    case kCauseRootsOpenToOthers:
      return true;
  }
  return false;
}

// The causes sit just below 0, one after another, so that a probe of the values near 0
// meets them all.
constexpr int kProbed = 1000;

TEST(OwnCause, EveryCauseIsNegativeAndTheyFollowOneAnother) {
  int listed = 0;
  int lowest = 0;
  for (int value = -kProbed; value <= kProbed; ++value) {
    if (!Listed(static_cast<OwnCause>(value))) continue;
    EXPECT_LT(value, 0) << value;
    EXPECT_TRUE(IsOwnCause(value)) << value;
    ++listed;
    if (value < lowest) lowest = value;
  }
  EXPECT_GT(listed, 0);
  EXPECT_EQ(lowest, -listed) << "a gap among the causes";
}

TEST(OwnCause, NoSystemErrorIsOne) {
  for (int error = 0; error <= kProbed; ++error) EXPECT_FALSE(IsOwnCause(error)) << error;
}

}  // namespace
}  // namespace tarnwick
