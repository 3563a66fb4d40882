#include "view/view_run.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "base/version.h"
#include "view/file_to_read.h"
#include "view/html_page.h"
#include "view/replaced_file.h"
#include "view/screen_codes.h"
#include "view/screen_grid.h"
#include "base/shown_name.h"
#include "view/terminal_text.h"
#include "view/view_output.h"

namespace tarnwick {

namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick-view [--html] [-o OUTPUT] FILE...\n"
    "Shows bulletins (code page 437 text, ANSI or AVATAR colour) as a caller sees them;\n"
    "--html writes them as one HTML page instead.\n"
    "-o OUTPUT writes to OUTPUT instead, replacing it only once all is written.\n";

// Files are read in parts of this size, so that no file is ever held whole.
constexpr std::size_t kReadBytes = 64u << 10;

struct Options {
  bool html = false;
  std::string output_path;  // empty: standard output
  std::vector<std::string> paths;
};

void Complain(ConsoleStreams& console, std::string_view line) {
  console.WriteConsole(ConsoleStream::Error, "tarnwick-view: " + std::string(line) + "\n").Ignore();
}

// Why `error` kept a file from being read or written, for a person to read.
std::string ReasonOf(Process& process, int error) {
  switch (error) {
    case kFileTooLarge: {
      // Appended, not "text" + number: GCC 12's optimiser warns of an overlap there (-Wrestrict).
      std::string reason = "larger than ";
      reason += std::to_string(kMostViewedBytes >> 20);
      reason += " MiB, not a bulletin";
      return reason;
    }
    case kNotARegularFile: return "not a regular file, left as it is";
    case kCauseOutputIsInput: return "a file to be shown, which the output would replace; name another";
    case kCauseNulName:
      return "the name of the null device, which Windows keeps; leave out -o to write to standard output";
    case kCauseDeviceName: return "the name of a device, which Windows keeps with or without an extension; name another";
    case kCauseNameEndsInDotOrSpace: return "ends in a dot or a space, which Windows drops from names; name another";
    default: return process.ErrorText(error);
  }
}

void ComplainAbout(Platform& platform, std::string_view name, int error) {
  Complain(platform, ShownName(name, platform.SystemNameEncoding()) + ": " + ReasonOf(platform, error));
}

int WrongCommandLine(ConsoleStreams& console, std::string_view complaint) {
  if (!complaint.empty()) Complain(console, complaint);
  console.WriteConsole(ConsoleStream::Error, kUsage).Ignore();
  return 2;
}

// Reads the file at `path` part by part and, when `sink` is given, decodes it there as
// it comes; `stop` is asked after each part whether to stop. Returns the error,
// kFileTooLarge, or 0.
int DecodeFile(Files& files, Process& process, const std::string& path, const ScreenPieceSink* sink,
               const std::function<bool()>& stop) {
  FileToRead opened;
  if (const int error = OpenFileToRead(files, process, path, &opened)) return error;
  ReadableFile* const file = opened.file.get();
  const Dialect dialect = DialectOf(path);
  // A code cut by the end of a part waits at the start of the buffer for the rest.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kLongestOpenCode + kReadBytes);
  std::size_t kept = 0;
  std::size_t total = 0;
  for (;;) {
    std::size_t got = 0;
    if (const int error = file->Read(buffer.get() + kept, kReadBytes, &got)) return error;
    total += got;
    if (total > kMostViewedBytes) return kFileTooLarge;
    if (sink != nullptr) {
      const std::string_view at_hand(buffer.get(), kept + got);
      const std::size_t taken = DecodeScreenPart(at_hand, dialect, got == 0, *sink);
      kept = at_hand.size() - taken;
      std::memmove(buffer.get(), buffer.get() + taken, kept);
    }
    if (got == 0 || stop()) break;
  }
  return file->Close();
}

// Reads the file through without drawing it, naming it on standard error when it cannot
// be read whole: done first, so that no screen stops short because of what a read
// finds. Returns the error, or 0.
int CheckFile(Platform& platform, const std::string& path) {
  const int error = DecodeFile(platform, platform, path, nullptr, [] { return false; });
  if (error != 0) ComplainAbout(platform, path, error);
  return error;
}

// Ends a run that wrote to standard output: a write or close that failed makes it a
// failure, named with the system's reason.
int FinishOutput(Platform& platform, ViewOutput& out, int status) {
  int error = out.Flush();
  if (error == 0) error = platform.CloseOutput();
  if (error == 0) return status;
  Complain(platform, "standard output: " + platform.ErrorText(error));
  return 1;
}

int ShowOnTerminal(Platform& platform, const Options& options, ViewOutput& out) {
  int status = 0;
  const auto stop = [&out] { return out.Error() != 0; };
  for (const std::string& path : options.paths) {
    if (CheckFile(platform, path) != 0) {
      status = 1;
      continue;
    }
    TerminalText text;
    const ScreenPieceSink sink = [&](const ScreenPiece& piece) {
      text.Add(piece);
      if (text.Bytes().size() >= ViewOutput::kPieceBytes) {
        out.Add(text.Bytes());
        text.Bytes().clear();
      }
    };
    const int error = DecodeFile(platform, platform, path, &sink, stop);
    text.Finish();
    out.Add(text.Bytes());
    if (out.Error() != 0) break;
    if (error != 0) {
      // It changed since it was checked: what was shown of it stands.
      ComplainAbout(platform, path, error);
      status = 1;
    }
  }
  return status;
}

int WritePage(Platform& platform, const Options& options, ViewOutput& out) {
  int status = 0;
  std::string title;
  for (const std::string& path : options.paths) {
    if (CheckFile(platform, path) != 0) status = 1;
    const std::size_t slash = path.find_last_of(platform.DirectorySeparator());
    if (!title.empty()) title += ", ";
    title += slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // A page that lacks a screen is not written: it would be published as if whole.
  if (status != 0) return status;

  AppendPageHead(out.Buffer(), title);
  const auto stop = [&out] { return out.Error() != 0; };
  for (const std::string& path : options.paths) {
    out.Add(kScreenStart);
    ScreenGrid grid([&out](std::span<const ScreenCell> cells) {
      AppendHtmlRow(out.Buffer(), cells);
      out.Added();
    });
    const ScreenPieceSink sink = [&grid](const ScreenPiece& piece) { grid.Add(piece); };
    const int error = DecodeFile(platform, platform, path, &sink, stop);
    if (out.Error() != 0) return 1;
    if (error != 0) {
      // It changed since it was checked; the page ends unfinished.
      ComplainAbout(platform, path, error);
      return 1;
    }
    grid.Finish();
    out.Add(kScreenEnd);
  }
  out.Add(kPageEnd);
  return status;
}

int Show(Platform& platform, const Options& options, ViewOutput& out) {
  return options.html ? WritePage(platform, options, out) : ShowOnTerminal(platform, options, out);
}

// Shows the files into the file named by -o, which is replaced only when all of them
// were shown and written.
int ShowIntoFile(Platform& platform, const Options& options) {
  // A page put in place of one of the files it shows would lose that file.
  const auto shown_here = [&](const EntryIdentity& target) {
    for (const std::string& path : options.paths) {
      if (IdentityOfNamed(platform, platform, path, true) == target) return static_cast<int>(kCauseOutputIsInput);
    }
    return 0;
  };
  ReplacedFile file;
  if (const int error = file.Open(platform, platform, options.output_path, shown_here)) {
    ComplainAbout(platform, options.output_path, error);
    return 1;
  }
  ViewOutput out([&file](std::string_view bytes) { return file.Write(bytes); });
  const int status = Show(platform, options, out);
  int error = out.Flush();
  if (status != 0 && error == 0) return status;
  if (error == 0) error = file.Commit();
  if (error == 0) return 0;
  ComplainAbout(platform, options.output_path, error);
  return 1;
}

}  // namespace

int ViewMain(Platform& platform, const std::vector<std::string>& arguments) {
  // What the viewer writes there is UTF-8, colour sequences on a terminal.
  if (platform.IsTerminal(ConsoleStream::Output)) platform.UseUtf8Terminal(ConsoleStream::Output);
  ViewOutput out([&platform](std::string_view bytes) { return platform.WriteConsole(ConsoleStream::Output, bytes); });
  Options options;
  bool options_end = false;
  for (auto at = arguments.begin(); at != arguments.end(); ++at) {
    const std::string& argument = *at;
    if (options_end || argument.empty() || argument[0] != '-') {
      options.paths.push_back(argument);
    } else if (argument == "--") {
      options_end = true;
    } else if (argument == "--html") {
      options.html = true;
    } else if (argument == "-o") {
      if (at + 1 == arguments.end() || at[1].empty()) return WrongCommandLine(platform, "-o needs the name of a file");
      options.output_path = *++at;
    } else if (argument == "--help" || argument == "-h") {
      out.Add(kUsage);
      return FinishOutput(platform, out, 0);
    } else if (argument == "--version") {
      out.Add("tarnwick-view v" + std::string(kVersion) + "\n");
      return FinishOutput(platform, out, 0);
    } else {
      return WrongCommandLine(platform, "unknown option " + ShownName(argument, platform.SystemNameEncoding()));
    }
  }
  if (options.paths.empty()) return WrongCommandLine(platform, "");
  if (!options.output_path.empty()) return ShowIntoFile(platform, options);
  return FinishOutput(platform, out, Show(platform, options, out));
}

}  // namespace tarnwick
