// The platform on Windows. The only file of the Windows program that includes system
// headers. Names go to the system as bytes in its ANSI code page (the A functions), so
// that a name read from tarnwick.cfg opens the file of that name.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// These name members of Platform, not the system's A and W variants.
#undef ReplaceFile
#undef WriteConsole

#include <array>
#include <random>

#include "platform/command_tail.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/text_attribute.h"

namespace tarnwick {
namespace {

// A failing call that left no error code must still not read as success.
int LastError() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// A name holding a NUL byte would reach the system cut at that byte, naming another file.
bool Unrepresentable(const std::string& path) { return path.find('\0') != std::string::npos; }

int CloseOnce(HANDLE* handle) {
  if (*handle == INVALID_HANDLE_VALUE) return 0;
  const BOOL closed = ::CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
  return closed ? 0 : LastError();
}

// The temporary files this run has made and not yet put in place or removed, for the
// console control handler, which runs on a thread of its own. Once the handler has
// started it keeps the lock until the process ends, so no file is made or renamed
// behind its back.
class Temporaries {
 public:
  Temporaries() { ::InitializeCriticalSection(&lock_); }
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;

  void Enter() { ::EnterCriticalSection(&lock_); }
  void Leave() { ::LeaveCriticalSection(&lock_); }

  /// Room for one more path, so that Add cannot fail.
  void MakeRoom() {
    Enter();
    try {
      paths_.reserve(paths_.size() + 1);
    } catch (...) {
      Leave();
      throw;
    }
    Leave();
  }
  // Called with the lock held, after MakeRoom.
  void Add(std::string&& path) noexcept { paths_.push_back(std::move(path)); }
  void Forget(const std::string& path) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (paths_[i] == path) {
        paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  void RemoveAllAndHold() {
    Enter();
    // Each file is still open for writing; it goes when the process closes its handle.
    for (const std::string& path : paths_) ::DeleteFileA(path.c_str());
  }

 private:
  CRITICAL_SECTION lock_;
  std::vector<std::string> paths_;
};

Temporaries& TheTemporaries() {
  static Temporaries temporaries;
  return temporaries;
}

BOOL WINAPI OnConsoleControl(DWORD) {
  TheTemporaries().RemoveAllAndHold();
  // With the status the system's own handler gives, whichever system runs it. Nothing
  // is left to flush, and no code of the stopped main thread (which may hold the heap)
  // runs again.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

class WindowsReadableFile final : public ReadableFile {
 public:
  explicit WindowsReadableFile(HANDLE handle) : handle_(handle) {}
  ~WindowsReadableFile() override { CloseOnce(&handle_); }

  int Read(char* buffer, std::size_t size, std::size_t* got) override {
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(handle_, buffer, wanted, &read, nullptr)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
      read = 0;
    }
    *got = read;
    return 0;
  }
  int Close() override { return CloseOnce(&handle_); }

 private:
  HANDLE handle_;
};

class WindowsWritableFile final : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~WindowsWritableFile() override { CloseOnce(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  const std::string& Path() const override { return path_; }

  int Write(const char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(handle_, bytes, chunk, &written, nullptr)) return LastError();
      if (written == 0) return ERROR_DISK_FULL;
      bytes += written;
      size -= written;
    }
    return 0;
  }
  // The system writes back lazily on its own; there is no call that only starts it.
  void StartWriteBack() override {}
  // A new file takes the security the directory gives its new files, as the old
  // bulletin did; a read-only old bulletin makes its replacement fail with access
  // denied.
  int SetPermissions(std::uint32_t) override { return 0; }
  int SetOwnership(const EntryAttributes&) override { return 0; }
  int Sync() override { return ::FlushFileBuffers(handle_) ? 0 : LastError(); }
  int Close() override { return CloseOnce(&handle_); }

 private:
  HANDLE handle_;
  std::string path_;
};

class WindowsDirectoryLock final : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(HANDLE handle) : handle_(handle) {}
  // Closing the handle releases the lock; so does the end of the process.
  ~WindowsDirectoryLock() override { CloseOnce(&handle_); }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform() : first_argument_(FirstArgumentOfCommandLine(::GetCommandLineA())) {
    for (const ConsoleStream stream : {ConsoleStream::Output, ConsoleStream::Error}) {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      Screen& screen = ScreenOf(stream);
      screen.console = ::GetConsoleScreenBufferInfo(Handle(stream), &info) != 0;
      if (screen.console) screen.normal = screen.current = NormalAttribute(info.wAttributes);
    }
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  }

  // Windows always shares files between processes.
  bool SharingAvailable() override { return true; }
  std::string FirstArgument() override { return first_argument_; }
  std::optional<std::string> Environment(const std::string& name) override {
    if (Unrepresentable(name)) return std::nullopt;
    std::string value(256, '\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD n = ::GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
  }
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
    return words;
  }
  char DirectorySeparator() override { return '\\'; }

  bool IsTerminal(ConsoleStream stream) override { return ScreenOf(stream).console; }
  int WriteConsole(ConsoleStream stream, std::string_view bytes) override {
    const HANDLE handle = Handle(stream);
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return LastError();
      if (written == 0) return ERROR_DISK_FULL;
      bytes.remove_prefix(written);
    }
    return 0;
  }
  int CloseOutput() override {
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

  bool EntryExists(const std::string& path) override {
    return !Unrepresentable(path) && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> ListDirectory(const std::string& directory) override {
    std::vector<std::string> names;
    if (Unrepresentable(directory)) return names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((directory + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string_view name = found.cFileName;
      if (name != "." && name != "..") names.emplace_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
  }
  std::optional<EntryAttributes> InspectEntry(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (Unrepresentable(path) || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    const DWORD attributes = data.dwFileAttributes;
    const bool regular =
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return EntryAttributes{regular, permissions, 0, 0};
  }

  int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    if (Unrepresentable(path)) return ERROR_INVALID_NAME;
    // Every sharing mode, so that the BBS can go on writing, renaming and deleting the log.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    // A device (CON, NUL, a pipe) would block or never end: only files on a disk are read.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ::CloseHandle(handle);
      return ERROR_INVALID_FUNCTION;
    }
    *file = std::make_unique<WindowsReadableFile>(handle);
    return 0;
  }

  int CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    if (Unrepresentable(directory)) return ERROR_INVALID_NAME;
    int error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
         ++attempt) {
      std::string candidate = TemporaryCandidate(directory, stem, random_);
      // Everything that may run out of memory happens before the file exists.
      auto owner = std::make_unique<WindowsWritableFile>(INVALID_HANDLE_VALUE, candidate);
      std::string entry = candidate;
      Temporaries& temporaries = TheTemporaries();
      temporaries.MakeRoom();
      temporaries.Enter();
      // CREATE_NEW also refuses a link in the name's place. Delete sharing lets the
      // control handler remove the file while it is open.
      const HANDLE handle = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      error = handle == INVALID_HANDLE_VALUE ? LastError() : 0;
      if (error == 0) temporaries.Add(std::move(entry));
      temporaries.Leave();
      if (error == 0) {
        owner->Adopt(handle);
        *file = std::move(owner);
        return 0;
      }
    }
    return error;
  }
  int ReplaceFile(const std::string& from, const std::string& to) override {
    if (Unrepresentable(from) || Unrepresentable(to)) return ERROR_INVALID_NAME;
    // Windows refuses to replace a read-only file; say so the same way wherever it runs.
    const DWORD target = ::GetFileAttributesA(to.c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    Temporaries& temporaries = TheTemporaries();
    temporaries.Enter();
    const int error = ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                          ? 0
                          : LastError();
    if (error == 0) temporaries.Forget(from);
    temporaries.Leave();
    return error;
  }
  int RemoveFile(const std::string& path) override {
    if (Unrepresentable(path)) return ERROR_INVALID_NAME;
    Temporaries& temporaries = TheTemporaries();
    temporaries.Enter();
    const int error = ::DeleteFileA(path.c_str()) ? 0 : LastError();
    if (error == 0) temporaries.Forget(path);
    temporaries.Leave();
    return error;
  }
  // The replacements were written through (MOVEFILE_WRITE_THROUGH); a directory cannot
  // be flushed on its own.
  int SyncDirectory(const std::string& directory) override {
    return Unrepresentable(directory) ? ERROR_INVALID_NAME : 0;
  }
  int LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock) override {
    if (Unrepresentable(directory)) return ERROR_INVALID_NAME;
    const std::string path = directory + ".tarnwick.lock";
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(handle);
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
      return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
    }
    *lock = std::make_unique<WindowsDirectoryLock>(handle);
    return 0;
  }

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

  std::string first_argument_;
  std::array<Screen, 2> screens_;
  std::minstd_rand random_{std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount()};
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

}  // namespace tarnwick
