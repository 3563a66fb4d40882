#pragma once

namespace tarnwick {

/// Causes of a failure that no system error number says, carried in the same int as one
/// (0: none). All are negative, which no errno value is and no Windows system error code
/// either, so an error is one or the other. A new cause goes at the end, one below the
/// last; tests/own_cause_test.cc fails to compile until it lists it too.
enum OwnCause : int {
  /// Another run held the directory's lock for the whole wait.
  kLockStillHeld = -1,
  /// A call record ended before its last byte.
  kCauseRecordCutShort = -2,
  /// Memory ran out.
  kCauseOutOfMemory = -3,
  /// A name to be replaced is a directory, device, FIFO, socket or link, never replaced.
  kNotARegularFile = -4,
  /// A file is larger than the viewer reads.
  kFileTooLarge = -5,
  /// The lock file is none of this program's, left as it is: not a regular file ...
  kLockFileNotRegular = -6,
  /// ... or a file with other names too (planted by a hard link).
  kLockFileLinked = -7,
  /// LORA is not set, or set to nothing.
  kCauseLoraNotSet = -8,
  kCauseLoraEmpty = -9,
  /// What keeps a tarnwick.cfg that exists from naming the bulletin directory: saved as
  /// UTF-16, no line 2, an empty one, one over its bound, a NUL in it.
  kCauseConfigUtf16 = -10,
  kCauseNoLine2 = -11,
  kCauseEmptyLine2 = -12,
  kCauseLine2TooLong = -13,
  kCauseNulInLine2 = -14,
  /// ... or a file holding bytes, which a lock file of this program never does (another
  /// file of the user's moved there).
  kLockFileNotEmpty = -15,
  /// A setting after line 2 of tarnwick.cfg that is known but wrong: calls that is no
  /// whole number from 1 to 9999, or given twice; hide with no name, with one longer
  /// than any in the call log, or given more often than its limit.
  kCauseBadCalls = -16,
  kCauseCallsTwice = -17,
  kCauseHideWithoutName = -18,
  kCauseHideNameTooLong = -19,
  kCauseTooManyHidden = -20,
  /// A name Windows cannot keep for a file: a device's (CON, COM1.html) ...
  kCauseDeviceName = -21,
  /// ... the null device's (NUL, nul.html) ...
  kCauseNulName = -22,
  /// ... or one ending in a dot or a space, which every other program drops.
  kCauseNameEndsInDotOrSpace = -23,
  /// The viewer's output names one of the files it shows, which it would replace.
  kCauseOutputIsInput = -24,
  /// A directory of root's that its group (other than root's) or everyone may write: a
  /// root run takes no one's rights in it, and reads nothing there.
  kCauseRootsOpenToOthers = -25,
};

/// Whether `error` is one of the causes above rather than the system's.
constexpr bool IsOwnCause(int error) { return error < 0; }

}  // namespace tarnwick
