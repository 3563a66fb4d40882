#pragma once

// The Windows console: text the program writes reaches a console as characters, through
// WriteConsoleW, so that it shows the same whatever code page the console has (its OEM
// page, not the ANSI page the text was made in). Redirected output gets the bytes.

#include <cstdint>
#include <string_view>

#include "platform/windows/windows_text.h"

namespace tarnwick {

/// The console mode that acts on colour sequences: `mode` with output processing and
/// virtual terminal processing turned on.
DWORD TerminalTextMode(DWORD mode);

/// One of the program's two output streams.
class ConsoleOutput {
 public:
  /// `handle` is the stream's standard handle; it is a console when the system says it
  /// has a screen buffer.
  explicit ConsoleOutput(HANDLE handle);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  bool IsConsole() const { return console_; }
  /// The attribute found on the screen at start-up (the colour it shows text in).
  WORD StartAttribute() const { return start_attribute_; }

  /// Text of the ANSI code page from now on taken as UTF-8 with colour sequences: the
  /// console acts on the sequences and shows UTF-8, until this goes. Nothing for a
  /// stream that is no console.
  void UseUtf8Terminal();
  /// Gives the console back the mode and code page UseUtf8Terminal changed; done when
  /// this goes at the latest.
  void GiveBackTerminal();
  /// Writes all bytes: converted for a console, as they are elsewhere.
  int Write(std::string_view bytes);
  /// Writes UTF-8 text: its characters to a console, whatever its code page and the
  /// ANSI one lack; elsewhere the ANSI code page's bytes, "?" for a character it lacks.
  int WriteText(std::string_view utf8);

 private:
  int WriteCharacters(std::wstring_view text);
  int WriteBytes(std::string_view bytes);

  HANDLE handle_;
  bool console_ = false;
  WORD start_attribute_ = 0;
  ConsoleTextDecoder decoder_;
  bool terminal_changed_ = false;
  DWORD start_mode_ = 0;
  UINT start_code_page_ = 0;
};

/// Gives every console changed by UseUtf8Terminal back its mode and code page, for the
/// console control handler: the process then ends without running its destructors.
void RestoreChangedConsoles();

}  // namespace tarnwick
