#include "view/view_run.h"

#include <memory>
#include <string_view>

#include "view/html_page.h"
#include "view/screen_codes.h"
#include "view/terminal_text.h"

namespace tarnwick {

namespace {

constexpr std::string_view kUsage =
    "usage: tarnwick-view [--html] FILE...\n"
    "Shows bulletins (code page 437 text, ANSI or AVATAR colour) as a caller sees them;\n"
    "--html writes them as one HTML page instead.\n";

// Output is written out in pieces of about this size, so a large file is never held
// twice.
constexpr std::size_t kFlushBytes = 64u << 10;

// A name as given may hold control bytes; it never reaches the terminal as them.
std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

void Complain(Platform& platform, std::string_view line) {
  platform.WriteConsole(ConsoleStream::Error, "tarnwick-view: " + std::string(line) + "\n");
}

// The whole file, or an error number; -1: larger than kMostViewedBytes.
int ReadWhole(Platform& platform, const std::string& path, std::string* bytes) {
  std::unique_ptr<ReadableFile> file;
  if (const int error = platform.OpenForReading(path, &file)) return error;
  bytes->clear();
  char buffer[kFlushBytes];
  for (;;) {
    std::size_t got = 0;
    if (const int error = file->Read(buffer, sizeof buffer, &got)) return error;
    if (got == 0) break;
    if (bytes->size() + got > kMostViewedBytes) return -1;
    bytes->append(buffer, got);
  }
  return file->Close();
}

bool ReadOrComplain(Platform& platform, const std::string& path, std::string* bytes) {
  const int error = ReadWhole(platform, path, bytes);
  if (error == 0) return true;
  if (error < 0) {
    Complain(platform, Shown(path) + ": larger than " + std::to_string(kMostViewedBytes >> 20) +
                           " MiB, not a bulletin");
  } else {
    Complain(platform, Shown(path) + ": cannot be read (error " + std::to_string(error) + ")");
  }
  return false;
}

void ShowOnTerminal(Platform& platform, std::string_view bytes, Dialect dialect) {
  TerminalText text;
  DecodeScreen(bytes, dialect, [&](const ScreenPiece& piece) {
    text.Add(piece);
    if (text.Bytes().size() >= kFlushBytes) {
      platform.WriteConsole(ConsoleStream::Output, text.Bytes());
      text.Bytes().clear();
    }
  });
  text.Finish();
  platform.WriteConsole(ConsoleStream::Output, text.Bytes());
}

}  // namespace

int ViewMain(Platform& platform, const std::vector<std::string>& arguments) {
  bool html = false;
  bool options_end = false;
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    if (options_end || argument.empty() || argument[0] != '-') {
      paths.push_back(argument);
    } else if (argument == "--") {
      options_end = true;
    } else if (argument == "--html") {
      html = true;
    } else if (argument == "--help" || argument == "-h") {
      platform.WriteConsole(ConsoleStream::Output, kUsage);
      return 0;
    } else {
      Complain(platform, "unknown option " + Shown(argument));
      platform.WriteConsole(ConsoleStream::Error, kUsage);
      return 2;
    }
  }
  if (paths.empty()) {
    platform.WriteConsole(ConsoleStream::Error, kUsage);
    return 2;
  }

  int status = 0;
  std::string bytes;
  if (!html) {
    for (const std::string& path : paths) {
      if (ReadOrComplain(platform, path, &bytes)) {
        ShowOnTerminal(platform, bytes, DialectOf(path));
      } else {
        status = 1;
      }
    }
    return status;
  }

  std::vector<std::string> screens;
  std::string title;
  for (const std::string& path : paths) {
    if (!ReadOrComplain(platform, path, &bytes)) {
      status = 1;
      continue;
    }
    screens.push_back(HtmlScreenOf(bytes, DialectOf(path)));
    const std::size_t slash = path.find_last_of(platform.DirectorySeparator());
    if (!title.empty()) title += ", ";
    title += slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // A page that lacks a screen is not written: it would be published as if whole.
  if (status == 0) platform.WriteConsole(ConsoleStream::Output, HtmlPage(title, screens));
  return status;
}

}  // namespace tarnwick
