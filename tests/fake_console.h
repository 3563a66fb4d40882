#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarnwick {

/// An in-memory console for tests: what is written to each stream is kept, and a test
/// chooses which streams are terminals and which writes fail.
class FakeConsole : public virtual ConsoleStreams {
 public:
  // The console a test sets up.
  bool output_is_terminal = false;
  bool error_is_terminal = false;
  /// The error a write to standard output or standard error fails with (0: none).
  int output_write_error = 0;
  int error_write_error = 0;
  /// The error closing standard output fails with (0: none), and whether it was closed.
  int output_close_error = 0;
  bool output_closed = false;

  // What was written.
  std::string output;  // standard output
  std::string error;   // standard error
  /// How many bytes of standard output were written when the run asked for a terminal of
  /// UTF-8 text there; nothing when it did not.
  std::optional<std::size_t> output_utf8_terminal_at;

  /// The UTF-8 text of each write of text to standard output that succeeded, in order.
  std::vector<std::string> output_texts;

  bool IsTerminal(ConsoleStream stream) override;
  void UseUtf8Terminal(ConsoleStream stream) override;
  Status WriteConsole(ConsoleStream stream, std::string_view bytes) override;
  /// Kept as given, and written as bytes: where names are a code page, text beyond
  /// ASCII comes out as "?", as in code page 1252 for the glyphs it lacks.
  Status WriteConsoleText(ConsoleStream stream, std::string_view utf8) override;
  Status CloseOutput() override;
  void SetConsoleColor(ConsoleStream stream, PcColor color) override;
  void RestoreConsoleColor(ConsoleStream stream) override;

 protected:
  /// How the system writes names, which the console's text follows: UTF-8 alone.
  virtual NameEncoding ConsoleNames() { return NameEncoding::Utf8(); }
  /// The error a write of `bytes` to `stream`, or the close of standard output (no
  /// bytes), fails with, 0 when it succeeds: none fails here, a fake that fails calls of
  /// a run decides.
  enum class ConsoleCall { Write, CloseOutput };
  virtual int ConsoleFailure(ConsoleCall, ConsoleStream, std::string_view) { return 0; }
};

}  // namespace tarnwick
