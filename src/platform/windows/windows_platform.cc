// The platform on Windows. Names are read as bytes in the system's ANSI code page (from
// tarnwick.cfg and LORA) and shown so; each is converted once to UTF-16 for the W
// functions. A path becomes a full name with the \\?\ prefix, so that no name is cut at
// 260 characters; an entry of a directory held for a run is named relative to its handle
// (windows_directory.cc). The rules both systems follow are in system_platform.cc; this
// file and the other windows_* files only do the system's part of each.

#include "platform/windows/windows_text.h"
// After the system's main header, which it needs.
#include <shellapi.h>

#include <array>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/shown_name.h"
#include "platform/command_tail.h"
#include "platform/entry_name.h"
#include "platform/live_temporaries.h"
#include "platform/system_platform.h"
#include "platform/windows/text_attribute.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_directory.h"
#include "platform/windows/windows_text.h"

namespace tarnwick {
namespace {

// The guard of the live temporaries, shared with the console control handler, which
// runs on a thread of its own. Once the handler has started it keeps the lock until the
// process ends, so no file is made or renamed behind its back.
CRITICAL_SECTION& TemporariesLock() {
  static CRITICAL_SECTION lock = [] {
    CRITICAL_SECTION made;
    ::InitializeCriticalSection(&made);
    return made;
  }();
  return lock;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  ::EnterCriticalSection(&TemporariesLock());
  RemoveLiveTemporaries();
  RestoreChangedConsoles();
  // With the status the system's own handler gives, whichever system runs it. Nothing
  // is left to flush, and no code of the stopped main thread (which may hold the heap)
  // runs again.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

class WindowsPlatform final : public SystemPlatform {
 public:
  WindowsPlatform()
      : SystemPlatform({ERROR_INVALID_NAME, ERROR_TOO_MANY_OPEN_FILES}),
        first_argument_(FirstArgumentOfCommandLine(::GetCommandLineA())),
        outputs_{std::make_unique<ConsoleOutput>(::GetStdHandle(STD_OUTPUT_HANDLE)),
                 std::make_unique<ConsoleOutput>(::GetStdHandle(STD_ERROR_HANDLE))} {
    CPINFO code_page{};
    if (::GetCPInfo(CP_ACP, &code_page)) {
      // Pairs of first and last lead byte, ended by a pair of zeros.
      for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && code_page.LeadByte[i] != 0; i += 2) {
        for (unsigned byte = code_page.LeadByte[i]; byte <= code_page.LeadByte[i + 1]; ++byte) lead_bytes_.set(byte);
      }
    }
    for (const ConsoleStream stream : {ConsoleStream::Output, ConsoleStream::Error}) {
      Screen& screen = ScreenOf(stream);
      screen.console = OutputOf(stream).IsConsole();
      if (screen.console) screen.normal = screen.current = NormalAttribute(OutputOf(stream).StartAttribute());
    }
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  // Windows always shares files between processes.
  bool SharingAvailable() override { return true; }
  std::string FirstArgument() override { return first_argument_; }
  // No run here is root's, the user of every file: nobody else's to become.
  Status BecomeOwnerOf(DirectoryHandle&) override { return 0; }
  // Read in UTF-16 and given in the ANSI code page, like a name from tarnwick.cfg: the A
  // function counts in UTF-16 units on some systems (Wine), cutting a value that holds
  // double-byte characters.
  std::optional<std::string> Environment(const std::string& name) override {
    std::wstring wide_name;
    if (!Widen(name, &wide_name)) return std::nullopt;
    std::wstring value(256, L'\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        break;
      }
      value.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
    std::string bytes;
    Narrow(value, &bytes);
    return bytes;
  }
  // Notepad saves UTF-8: a line that is UTF-8 throughout and holds more than ASCII is
  // read so; any other line is bytes of the ANSI code page already.
  std::string NameFromConfiguration(std::string_view line) override {
    std::wstring wide;
    if (::GetACP() == CP_UTF8 || !IsUtf8BeyondAscii(line) || !Widen(line, &wide, CP_UTF8)) return std::string(line);
    std::string bytes;
    Narrow(wide, &bytes);
    return bytes;
  }
  // A run never changes its user here: whose it is needs no name.
  std::string UserName() override { return {}; }
  // Files here keep no owner or group that a replacement takes on.
  Status CheckOwnershipKept(const EntryAttributes&) override { return 0; }
  std::string ErrorText(int error) override {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = n != 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(error);
    if (text != nullptr) ::LocalFree(text);
    // The system ends its texts with a full stop and a line end; the caller adds its own.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
      words.pop_back();
    }
    // Every handle the program keeps is its own and stays open: one that turns invalid is
    // the held directory's, whose path Wine lost when a parent was renamed (Windows
    // refuses that rename). Its files can then be reached by no name of that path.
    if (error == ERROR_INVALID_HANDLE) {
      words += "; the directory was moved while the run worked in it, and may keep the run's temporary files";
    }
    return words;
  }
  bool MeansMissing(int error) override { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
  // What opening a device or a pipe for reading answers here.
  bool MeansNotARegularFile(int error) override { return error == ERROR_INVALID_FUNCTION; }
  bool MeansNoPermission(int error) override { return error == ERROR_ACCESS_DENIED; }
  bool MeansExists(int error) override { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
  // What another program's open handle gives a replace, for as long as it is open.
  bool MeansBusy(int error) override {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  // A bulletin takes the security the directory gives new files.
  std::uint32_t CreationMask() override { return 0; }
  char DirectorySeparator() override { return '\\'; }
  bool EndsWithSeparator(std::string_view text) override {
    return EndsWithSeparatorCharacter(text, '\\', lead_bytes_);
  }
  const LeadBytes& NameLeadBytes() override { return lead_bytes_; }

  bool IsTerminal(ConsoleStream stream) override { return ScreenOf(stream).console; }
  // The program's names are bytes of the ANSI code page, shown by the characters it
  // makes of them.
  NameEncoding SystemNameEncoding() override { return NameEncoding::CodePage(AnsiCharacter); }
  // Converted for a console from the code page of the text (ANSI; UTF-8 once asked
  // for), so that it shows in the console's own page: bytes elsewhere.
  Status WriteConsole(ConsoleStream stream, std::string_view bytes) override { return OutputOf(stream).Write(bytes); }
  Status WriteConsoleText(ConsoleStream stream, std::string_view utf8) override {
    return OutputOf(stream).WriteText(utf8);
  }
  void UseUtf8Terminal(ConsoleStream stream) override { OutputOf(stream).UseUtf8Terminal(); }
  Status CloseOutput() override {
    // The console is given back while the handle can still change it.
    OutputOf(ConsoleStream::Output).GiveBackTerminal();
    const HANDLE handle = Handle(ConsoleStream::Output);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
    return ::CloseHandle(handle) ? 0 : LastError();
  }
  void SetConsoleColor(ConsoleStream stream, PcColor color) override {
    Screen& screen = ScreenOf(stream);
    if (!screen.console) return;
    screen.current = ColoredAttribute(screen.current, static_cast<std::uint8_t>(color));
    ::SetConsoleTextAttribute(Handle(stream), screen.current);
  }
  void RestoreConsoleColor(ConsoleStream stream) override {
    Screen& screen = ScreenOf(stream);
    if (!screen.console) return;
    screen.current = screen.normal;
    ::SetConsoleTextAttribute(Handle(stream), screen.normal);
  }


 protected:
  Status OpenDirectoryAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) override {
    std::wstring name;
    if (const int error = SystemName(path, &name)) return error;
    if (name.empty() || name.back() != L'\\') name.push_back(L'\\');
    return OpenWindowsDirectory(name, directory);
  }
  Status OpenDirectoryToReadAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) override {
    std::wstring name;
    if (const int error = SystemName(path, &name)) return error;
    if (name.empty() || name.back() != L'\\') name.push_back(L'\\');
    return OpenWindowsDirectoryToRead(name, directory);
  }
  std::uint32_t ProcessNumber() override { return ::GetCurrentProcessId() ^ ::GetTickCount(); }

 private:
  struct Screen {
    bool console = false;
    std::uint8_t normal = 0;
    std::uint8_t current = 0;
  };

  static HANDLE Handle(ConsoleStream stream) {
    return ::GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  }
  Screen& ScreenOf(ConsoleStream stream) { return screens_[stream == ConsoleStream::Output ? 0 : 1]; }
  ConsoleOutput& OutputOf(ConsoleStream stream) { return *outputs_[stream == ConsoleStream::Output ? 0 : 1]; }

  std::string first_argument_;
  std::array<std::unique_ptr<ConsoleOutput>, 2> outputs_;
  std::array<Screen, 2> screens_;
  LeadBytes lead_bytes_;
};


}  // namespace

TemporariesGuard::TemporariesGuard() { ::EnterCriticalSection(&TemporariesLock()); }
TemporariesGuard::~TemporariesGuard() { ::LeaveCriticalSection(&TemporariesLock()); }

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

// The ANSI arguments Windows makes spell a character the code page lacks by a look-alike
// ("Ω" as "O", a full-width backslash as "\\"): they are taken from the UTF-16 command
// line instead, and one that the code page cannot spell is refused.
Status ProgramArguments(int argc, char** argv, std::vector<std::string>* arguments) {
  arguments->clear();
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    arguments->assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    return 0;
  }
  int error = 0;
  std::string bytes;
  for (int i = 1; i < count && error == 0; ++i) {
    if (!Narrow(wide[i], &bytes)) error = ERROR_NO_UNICODE_TRANSLATION;
    arguments->push_back(bytes);
  }
  ::LocalFree(wide);
  return error;
}

}  // namespace tarnwick
