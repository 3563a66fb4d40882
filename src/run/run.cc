#include "run/run.h"

#include <cstddef>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "bulletin/bulletin_directory.h"
#include "bulletin/bulletin_pass.h"
#include "calllog/call_log.h"
#include "calllog/call_log_survey.h"
#include "run/check.h"
#include "run/check_report.h"
#include "run/console.h"
#include "run/message_catalogue.h"
#include "run/reason_line.h"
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

// A report or reason that cannot be written has nowhere else to go; the status says how
// the run ended all the same.
int ReportOutOfMemory(ConsoleStreams& console) {
  console.WriteConsole(ConsoleStream::Output, kOutOfMemoryReport).Ignore();
  console.WriteConsole(ConsoleStream::Error, kReasonStart).Ignore();
  console.WriteConsole(ConsoleStream::Error, kOutOfMemoryReason).Ignore();
  console.WriteConsole(ConsoleStream::Error, kLineEnd).Ignore();
  return kOutOfMemory;
}

void WriteReason(ConsoleStreams& console, const std::string& line) {
  if (!line.empty()) console.WriteConsole(ConsoleStream::Error, line).Ignore();
}

// Writes the report's lines on standard output; the error of the first write that
// failed, 0 when none did.
int WriteReport(Console& console, const CheckReport& report) {
  int write_error = 0;
  for (std::size_t i = 0; i < report.lines.size(); ++i) {
    const std::string& line = report.lines[i];
    const int error = i == report.text_line ? console.WriteTextLine(ConsoleStream::Output, line)
                                            : console.WriteLine(ConsoleStream::Output, line);
    if (write_error == 0) write_error = error;
  }
  return write_error;
}

int ShowMessage(Platform& platform, Console& console, const MessageExit& exit, const RunSettings& settings) {
  const MessageText text = CatalogueMessage(exit.message, exit.variable, platform.SystemNameEncoding());
  if (text.color) console.SetColor(text.stream, *text.color);
  int write_error = 0;
  for (const std::string& line : text.lines) {
    const int error = console.WriteLine(text.stream, line);
    if (write_error == 0) write_error = error;
  }
  WriteReason(platform, MessageReason(platform, exit, settings));
  // A screen that was asked for and never arrived is no success.
  return write_error != 0 && text.status == 0 ? 1 : text.status;
}

void ShowRuntimeError(Platform& platform, const RuntimeErrorExit& error) {
  platform.WriteConsole(ConsoleStream::Output, RuntimeErrorReport(error, platform.SystemNameEncoding())).Ignore();
  WriteReason(platform, RuntimeErrorReason(platform, error));
}

// tarnwick --check: what a run would do, then the message a run would end with, as a
// run shows it. Status 0 when a run would write the bulletins, 1 when it would not or
// the lines could not be written.
int Check(Platform& platform, Console& console) {
  const CheckFindings findings = CheckWhatARunWouldDo(platform, platform);
  const int write_error = WriteReport(console, CheckReportOf(findings, platform));
  if (findings.message) {
    ShowMessage(platform, console, *findings.message, findings.settings);
    return 1;
  }
  if (findings.runtime_error) {
    ShowRuntimeError(platform, *findings.runtime_error);
    return 1;
  }
  return write_error == 0 ? 0 : 1;
}

void RunSequence(Platform& platform, Console& console, RunSettings& settings, int& status) {
  if (!platform.SharingAvailable()) ShowMessageAndExit(Message::MsgNoSharing);
  const std::string first_argument = platform.FirstArgument();
  if (IsHelpRequest(first_argument)) ShowMessageAndExit(Message::MsgUsage);
  if (IsVersionRequest(first_argument)) ShowMessageAndExit(Message::MsgVersion);
  if (IsCheckRequest(first_argument)) {
    status = Check(platform, console);
    return;
  }
  std::unique_ptr<DirectoryHandle> home;
  settings = GatherSettings(platform, platform, &home);
  // Held until both passes are done, so that concurrent runs replace whole sets in turn.
  const BulletinDirectory directory = OpenBulletinDirectory(platform, platform, settings.OutputDir);
  std::optional<CallLog> log;
  const UnlikeCalls nodes = RunPass(platform, *home, *directory.handle, log, ListKind::Nodes, settings);
  const UnlikeCalls humans = RunPass(platform, *home, *directory.handle, log, ListKind::Humans, settings);
  // The bulletins are written all the same, and the status stays 0; this line is what
  // cron's mail and the journal then show of a log that is none of this BBS's.
  const UnlikeCalls& read = nodes.records >= humans.records ? nodes : humans;
  if (read.Most()) {
    WriteReason(platform, ReasonLine(platform, log->Path(),
                                     std::to_string(read.unlike) + " of " + std::to_string(read.records) +
                                         " records do not look like this BBS's calls; run tarnwick --check"));
  }
}

}  // namespace

int Main(Platform& platform) {
  Console console(platform, platform);
  int status = 0;
  RunSettings settings;
  try {
    try {
      RunSequence(platform, console, settings, status);
    } catch (const MessageExit& exit) {
      status = ShowMessage(platform, console, exit, settings);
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
