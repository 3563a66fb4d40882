#include "run/run.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "base/run_end.h"
#include "bulletin/bulletin_directory.h"
#include "bulletin/bulletin_pass.h"
#include "calllog/call_log.h"
#include "run/console.h"
#include "run/message_catalogue.h"
#include "run/settings.h"
#include "run/upper_text.h"

namespace tarnwick {
namespace {

// The report of memory running out where no operation on a file was under way, and
// its reason; written without allocating.
constexpr std::string_view kOutOfMemoryReport = "Runtime error 203.\r\n";
constexpr std::string_view kReasonStart = "tarnwick: ";
constexpr std::string_view kOutOfMemoryReason = "out of memory";
constexpr std::string_view kLineEnd = "\r\n";

int ReportOutOfMemory(Platform& platform) {
  platform.WriteConsole(ConsoleStream::Output, kOutOfMemoryReport);
  platform.WriteConsole(ConsoleStream::Error, kReasonStart);
  platform.WriteConsole(ConsoleStream::Error, kOutOfMemoryReason);
  platform.WriteConsole(ConsoleStream::Error, kLineEnd);
  return kOutOfMemory;
}

// The one line on standard error that says why, in the system's words: the specified
// messages and reports keep their bytes, and a log that keeps only standard error
// still shows the cause.
void ShowReason(Platform& platform, std::string_view subject, std::string_view reason) {
  for (const std::string_view piece : {kReasonStart, subject, std::string_view(": "), reason, kLineEnd}) {
    platform.WriteConsole(ConsoleStream::Error, piece);
  }
}

void RunSequence(Platform& platform) {
  if (!platform.SharingAvailable()) ShowMessageAndExit(Message::MsgNoSharing);
  const std::string first_argument = platform.FirstArgument();
  if (IsHelpRequest(first_argument)) ShowMessageAndExit(Message::MsgUsage);
  if (IsVersionRequest(first_argument)) ShowMessageAndExit(Message::MsgVersion);
  const RunSettings settings = GatherSettings(platform);
  // Held until both passes are done, so that concurrent runs replace whole sets in turn.
  const BulletinDirectory directory = OpenBulletinDirectory(platform, settings.OutputDir);
  std::optional<CallLog> log;
  RunPass(platform, *directory.handle, log, ListKind::Nodes, settings);
  RunPass(platform, *directory.handle, log, ListKind::Humans, settings);
}

int ShowMessage(Platform& platform, Console& console, const MessageExit& exit) {
  const MessageText text = CatalogueMessage(exit.message, exit.variable);
  if (text.color) console.SetColor(text.stream, *text.color);
  int write_error = 0;
  for (const std::string& line : text.lines) {
    const int error = console.WriteLine(text.stream, line);
    if (write_error == 0) write_error = error;
  }
  if (exit.cause == kLockStillHeld) {
    ShowReason(platform, exit.subject, "held by another run all the wait");
  } else if (exit.cause == kLockFileNotRegular) {
    ShowReason(platform, exit.subject, "not a lock file of this program (not a regular file); remove it");
  } else if (exit.cause == kLockFileLinked) {
    ShowReason(platform, exit.subject, "not a lock file of this program (more than one link); remove it");
  } else if (exit.cause != 0 && !platform.MeansMissing(exit.cause)) {
    ShowReason(platform, exit.subject, platform.ErrorText(exit.cause));
  }
  // A screen that was asked for and never arrived is no success.
  return write_error != 0 && text.status == 0 ? 1 : text.status;
}

void ShowRuntimeError(Platform& platform, const RuntimeErrorExit& error) {
  platform.WriteConsole(ConsoleStream::Output, RuntimeErrorReport(error));
  const std::string subject = error.operation + " " + error.file;
  switch (error.cause) {
    case kCauseOutOfMemory: return ShowReason(platform, subject, kOutOfMemoryReason);
    case kCauseRecordCutShort: return ShowReason(platform, subject, "a call record could not be read whole");
    case 0: return ShowReason(platform, subject, platform.ErrorText(error.number));
    default: return ShowReason(platform, subject, platform.ErrorText(error.cause));
  }
}

}  // namespace

int Main(Platform& platform) {
  Console console(platform);
  int status = 0;
  try {
    try {
      RunSequence(platform);
    } catch (const MessageExit& exit) {
      status = ShowMessage(platform, console, exit);
    } catch (const RuntimeErrorExit& error) {
      ShowRuntimeError(platform, error);
      status = error.number;
    }
  } catch (const std::bad_alloc&) {
    // Also when memory ran out building the message or report: this one needs none.
    status = ReportOutOfMemory(platform);
  } catch (const std::length_error&) {
    // A text longer than memory could ever hold.
    status = ReportOutOfMemory(platform);
  }
  console.RestoreNormalColor();
  return status;
}

int Main(int argc, char** argv, std::unique_ptr<Platform> (*make_platform)(int, char**)) {
  std::unique_ptr<Platform> platform;
  try {
    platform = make_platform(argc, argv);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return Main(*platform);
}

}  // namespace tarnwick
