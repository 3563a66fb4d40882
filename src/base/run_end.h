#pragma once

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "base/own_cause.h"

namespace tarnwick {

/// The messages of the catalogue; each ends the run.
enum class Message {
  MsgUsage, MsgVersion, MsgNoSharing, MsgNoLora, MsgNoConfig, MsgNoPath, MsgNoCallLog, MsgLockBusy
};

/// Thrown to end the run with a catalogue message. Main prints it; the stack between
/// unwinds first, so whatever owns a file cleans up after itself.
struct MessageExit {
  Message message;
  std::string variable;  // the directory that MsgNoConfig and MsgNoPath name
  int cause = 0;         // the system's error or OwnCause behind the message, 0 when none
  std::string subject;   // the entry that `cause` is about
};

/// Thrown to end the run with a run-time error report.
struct RuntimeErrorExit {
  int number;
  std::string operation;  // "open", "read", "write", ...
  std::string file;
  int cause = 0;  // the system's error behind `number` where that is not one (101),
                  // or an OwnCause; 0: `number` itself
};

/// Error numbers of the reads and writes that come back short or fail.
inline constexpr int kRecordNotReadWhole = 100;
inline constexpr int kWriteFailed = 101;
/// Error number of a run that ran out of memory.
inline constexpr int kOutOfMemory = 203;

/// Ends the run with a catalogue message (by throwing, so that destructors run first);
/// a `cause` other than 0 is the system's error on `subject` that led to it.
[[noreturn]] inline void ShowMessageAndExit(Message message, std::string_view variable = {}, int cause = 0,
                                            std::string_view subject = {}) {
  throw MessageExit{message, std::string(variable), cause, std::string(subject)};
}

/// Ends the run with a run-time error report of `operation` failing on `file`; `cause`
/// is the system's error where `number` is not one of its own (101).
[[noreturn]] inline void ExitWithRuntimeError(int number, std::string_view operation,
                                              std::string_view file, int cause = 0) {
  throw RuntimeErrorExit{number, std::string(operation), std::string(file), cause};
}

/// Runs `step` and returns what it returns; memory running out in it ends the run with
/// run-time error 203 at `operation` on `file`, once the stack up to here has unwound.
template <typename Step>
decltype(auto) OutOfMemoryAt(std::string_view operation, std::string_view file, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const std::bad_alloc&) {
    ExitWithRuntimeError(kOutOfMemory, operation, file, kCauseOutOfMemory);
  }
}

}  // namespace tarnwick
