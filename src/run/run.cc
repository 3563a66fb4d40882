#include "run/run.h"

#include <new>
#include <stdexcept>

#include "base/run_end.h"
#include "bulletin/bulletin_directory.h"
#include "bulletin/bulletin_pass.h"
#include "run/console.h"
#include "run/message_catalogue.h"
#include "run/settings.h"
#include "run/upper_text.h"

namespace tarnwick {
namespace {

// The report of memory running out where no operation on a file was under way.
constexpr std::string_view kOutOfMemoryReport = "Runtime error 203.\r\n";

int ReportOutOfMemory(Platform& platform) {
  platform.WriteConsole(ConsoleStream::Output, kOutOfMemoryReport);
  return kOutOfMemory;
}

void RunSequence(Platform& platform) {
  if (!platform.SharingAvailable()) ShowMessageAndExit(Message::MsgNoSharing);
  const std::string first_argument = platform.FirstArgument();
  if (IsHelpRequest(first_argument)) ShowMessageAndExit(Message::MsgUsage);
  if (IsVersionRequest(first_argument)) ShowMessageAndExit(Message::MsgVersion);
  const RunSettings settings = GatherSettings(platform);
  // Held until both passes are done, so that concurrent runs replace whole sets in turn.
  const std::unique_ptr<DirectoryLock> lock = LockBulletinDirectory(platform, settings.OutputDir);
  RunPass(platform, ListKind::Nodes, settings);
  RunPass(platform, ListKind::Humans, settings);
}

int ShowMessage(Console& console, const MessageExit& exit) {
  const MessageText text = CatalogueMessage(exit.message, exit.variable);
  if (text.color) console.SetColor(text.stream, *text.color);
  int write_error = 0;
  for (const std::string& line : text.lines) {
    const int error = console.WriteLine(text.stream, line);
    if (write_error == 0) write_error = error;
  }
  // A screen that was asked for and never arrived is no success.
  return write_error != 0 && text.status == 0 ? 1 : text.status;
}

}  // namespace

int Main(Platform& platform) {
  Console console(platform);
  int status = 0;
  try {
    try {
      RunSequence(platform);
    } catch (const MessageExit& exit) {
      status = ShowMessage(console, exit);
    } catch (const RuntimeErrorExit& error) {
      platform.WriteConsole(ConsoleStream::Output, RuntimeErrorReport(error));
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
