#include "fake_console.h"

#include <cerrno>

#include "base/utf8.h"
#include "platform/sgr_color.h"

namespace tarnwick {

bool FakeConsole::IsTerminal(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? output_is_terminal : error_is_terminal;
}

void FakeConsole::UseUtf8Terminal(ConsoleStream stream) {
  if (stream == ConsoleStream::Output && !output_utf8_terminal_at) output_utf8_terminal_at = output.size();
}

Status FakeConsole::WriteConsole(ConsoleStream stream, std::string_view bytes) {
  if (stream == ConsoleStream::Output && output_closed) return EBADF;
  if (const int failure = ConsoleFailure(ConsoleCall::Write, stream, bytes)) return failure;
  const int failure = stream == ConsoleStream::Output ? output_write_error : error_write_error;
  if (failure != 0) return failure;
  (stream == ConsoleStream::Output ? output : error).append(bytes);
  return 0;
}

Status FakeConsole::CloseOutput() {
  output_closed = true;
  if (const int failure = ConsoleFailure(ConsoleCall::CloseOutput, ConsoleStream::Output, {})) return failure;
  return output_close_error;
}

Status FakeConsole::WriteConsoleText(ConsoleStream stream, std::string_view utf8) {
  std::string bytes;
  if (ConsoleNames().form == NameEncoding::Form::Utf8) {
    bytes = utf8;
  } else {
    for (std::string_view left = utf8; !left.empty();) {
      const Utf8Character character = DecodeUtf8(left);
      const std::size_t length = character.length == 0 ? 1 : character.length;
      bytes += character.length == 1 ? left.front() : '?';
      left.remove_prefix(length);
    }
  }
  const Status written = WriteConsole(stream, bytes);
  if (written == 0 && stream == ConsoleStream::Output) output_texts.emplace_back(utf8);
  return written;
}

// The fake's console is an ANSI terminal, as on POSIX.
void FakeConsole::SetConsoleColor(ConsoleStream stream, PcColor color) { WriteConsole(stream, SgrOf(color)).Ignore(); }

void FakeConsole::RestoreConsoleColor(ConsoleStream stream) { WriteConsole(stream, kSgrReset).Ignore(); }

}  // namespace tarnwick
