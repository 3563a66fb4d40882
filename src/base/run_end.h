#pragma once

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

/// The messages of the catalogue; each ends the run.
enum class Message { MsgUsage, MsgVersion, MsgNoSharing, MsgNoLora, MsgNoConfig, MsgNoPath, MsgNoCallLog };

/// Thrown to end the run with a catalogue message. Main prints it; the stack between
/// unwinds first, so whatever owns a file cleans up after itself.
struct MessageExit {
  Message message;
  std::string variable;  // the directory that MsgNoConfig and MsgNoPath name
};

/// Thrown to end the run with a run-time error report.
struct RuntimeErrorExit {
  int number;
  std::string operation;  // "open", "read", "write", ...
  std::string file;
};

/// Error numbers of the reads and writes that come back short or fail.
inline constexpr int kRecordNotReadWhole = 100;
inline constexpr int kWriteFailed = 101;
/// Error number of a run that ran out of memory.
inline constexpr int kOutOfMemory = 203;

/// Ends the run with a catalogue message.
[[noreturn]] inline void ShowMessageAndExit(Message message, std::string_view variable = {}) {
  throw MessageExit{message, std::string(variable)};
}

/// Ends the run with a run-time error report of `operation` failing on `file`.
[[noreturn]] inline void ExitWithRuntimeError(int number, std::string_view operation,
                                              std::string_view file) {
  throw RuntimeErrorExit{number, std::string(operation), std::string(file)};
}

/// Runs `step` and returns what it returns; memory running out in it ends the run with
/// run-time error 203 at `operation` on `file`, once the stack up to here has unwound.
template <typename Step>
decltype(auto) OutOfMemoryAt(std::string_view operation, std::string_view file, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const std::bad_alloc&) {
    ExitWithRuntimeError(kOutOfMemory, operation, file);
  }
}

}  // namespace tarnwick
