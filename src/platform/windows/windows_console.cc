#include "platform/windows/windows_console.h"

#include <atomic>
#include <string>

namespace tarnwick {
namespace {

// What the control handler gives back: at most one console's mode and code page, set
// before the handler may read them.
struct ChangedConsole {
  std::atomic<bool> changed{false};
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  UINT code_page = 0;
};
ChangedConsole g_changed;

}  // namespace

DWORD TerminalTextMode(DWORD mode) { return mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING; }

ConsoleOutput::ConsoleOutput(HANDLE handle) : handle_(handle) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(handle, &info) != 0;
  if (console_) start_attribute_ = info.wAttributes;
}

ConsoleOutput::~ConsoleOutput() { GiveBackTerminal(); }

void ConsoleOutput::GiveBackTerminal() {
  if (!terminal_changed_) return;
  terminal_changed_ = false;
  g_changed.changed = false;
  ::SetConsoleMode(handle_, start_mode_);
  ::SetConsoleOutputCP(start_code_page_);
}

void ConsoleOutput::UseUtf8Terminal() {
  if (!console_ || terminal_changed_) return;
  decoder_ = ConsoleTextDecoder(CP_UTF8);
  if (!::GetConsoleMode(handle_, &start_mode_)) return;
  start_code_page_ = ::GetConsoleOutputCP();
  terminal_changed_ = true;
  if (!g_changed.changed) {
    g_changed.handle = handle_;
    g_changed.mode = start_mode_;
    g_changed.code_page = start_code_page_;
    g_changed.changed = true;
  }
  // Older consoles (before Windows 10) refuse the mode: the sequences then show as text.
  ::SetConsoleMode(handle_, TerminalTextMode(start_mode_));
  ::SetConsoleOutputCP(CP_UTF8);
}

int ConsoleOutput::Write(std::string_view bytes) {
  if (console_) return WriteCharacters(decoder_.Decode(bytes));
  return WriteBytes(bytes);
}

int ConsoleOutput::WriteText(std::string_view utf8) {
  std::wstring text;
  // Bytes that are no UTF-8 are written as any other text is.
  if (!Widen(utf8, &text, CP_UTF8)) return Write(utf8);
  if (console_) return WriteCharacters(text);
  std::string bytes;
  Narrow(text, &bytes);
  return WriteBytes(bytes);
}

int ConsoleOutput::WriteCharacters(std::wstring_view text) {
  while (!text.empty()) {
    const DWORD chunk = text.size() > 0x4000 ? 0x4000 : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!::WriteConsoleW(handle_, text.data(), chunk, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

int ConsoleOutput::WriteBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

void RestoreChangedConsoles() {
  if (!g_changed.changed) return;
  ::SetConsoleMode(g_changed.handle, g_changed.mode);
  ::SetConsoleOutputCP(g_changed.code_page);
}

}  // namespace tarnwick
