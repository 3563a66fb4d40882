// The platform on Windows. The only file of the Windows program that includes system
// headers. Names go to the system as bytes in its ANSI code page (the A functions), so
// that a name read from tarnwick.cfg opens the file of that name. The rules both systems
// follow are in system_platform.cc; this file only does the system's part of each.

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
#include <cstring>

#include "platform/command_tail.h"
#include "platform/live_temporaries.h"
#include "platform/system_platform.h"
#include "platform/text_attribute.h"

namespace tarnwick {
namespace {

// A failing call that left no error code must still not read as success.
int LastError() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

int CloseOnce(HANDLE* handle) {
  if (*handle == INVALID_HANDLE_VALUE) return 0;
  const BOOL closed = ::CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
  return closed ? 0 : LastError();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
  // Each file is still open for writing; it goes when the process closes its handle.
  // A live slot's directory is the directory's full name, NUL-terminated, kept by the
  // directory object for as long as it can hold temporaries.
  for (const LiveTemporary& slot : TemporarySlots()) {
    if (!slot.live) continue;
    const char* directory = reinterpret_cast<const char*>(slot.directory);
    char path[MAX_PATH * 2];
    const std::size_t directory_size = std::strlen(directory);
    const std::size_t name_size = std::strlen(slot.name);
    if (directory_size + name_size >= sizeof path) continue;
    std::memcpy(path, directory, directory_size);
    std::memcpy(path + directory_size, slot.name, name_size + 1);
    ::DeleteFileA(path);
  }
  // With the status the system's own handler gives, whichever system runs it. Nothing
  // is left to flush, and no code of the stopped main thread (which may hold the heap)
  // runs again.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// A device (CON, NUL, a pipe) would block or never end: only files on a disk are used.
bool IsFileOnDisk(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The names in `directory` (which ends with its separator), without "." and "..".
std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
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

class WindowsReadableFile final : public ReadableFile {
 public:
  ~WindowsReadableFile() override { CloseOnce(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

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
  int Rewind() override {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) ? 0 : LastError();
  }
  int Close() override { return CloseOnce(&handle_); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class WindowsWritableFile final : public WritableFile {
 public:
  explicit WindowsWritableFile(std::string name) : name_(std::move(name)) {}
  ~WindowsWritableFile() override { CloseOnce(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  const std::string& Name() const override { return name_; }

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
  int SetAccessControl(const EntryAttributes&) override { return 0; }
  int Sync() override { return ::FlushFileBuffers(handle_) ? 0 : LastError(); }
  int Close() override { return CloseOnce(&handle_); }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string name_;
};

class WindowsLockFile final : public LockFile {
 public:
  explicit WindowsLockFile(HANDLE handle) : handle_(handle) {}
  // Closing the handle releases the lock; so does the end of the process.
  ~WindowsLockFile() override { CloseOnce(&handle_); }

  LockAttempt TryLock(int* error) override {
    OVERLAPPED whole{};
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
      return LockAttempt::Held;
    }
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) return LockAttempt::Busy;
    if (failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION) return LockAttempt::NotOffered;
    *error = failure != ERROR_SUCCESS ? static_cast<int>(failure) : ERROR_GEN_FAILURE;
    return LockAttempt::Failed;
  }
  // The file takes the security the directory gives new files.
  void Tighten() override {}

 private:
  HANDLE handle_;
};

class WindowsDirectory final : public DirectoryPrimitives {
 public:
  explicit WindowsDirectory(std::string path) : path_(std::move(path)) {}
  ~WindowsDirectory() override { CloseOnce(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  // The console control handler removes a live temporary by this name.
  std::intptr_t Native() const override { return reinterpret_cast<std::intptr_t>(path_.c_str()); }

  bool Exists(const std::string& name) override {
    return ::GetFileAttributesA(PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> Names() override { return NamesIn(path_); }
  std::optional<EntryAttributes> Inspect(const std::string& name) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(PathOf(name).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    const DWORD attributes = data.dwFileAttributes;
    const bool regular =
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return EntryAttributes{regular, permissions, 0, 0, {}};
  }
  // Windows refuses to replace a directory or a read-only file.
  int ReplaceError(const std::string& name) override {
    const DWORD attributes = ::GetFileAttributesA(PathOf(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return ERROR_ACCESS_DENIED;
    return 0;
  }
  int CreateExclusive(const std::string& name, LiveTemporary* slot, std::unique_ptr<WritableFile>* file) override {
    auto owner = std::make_unique<WindowsWritableFile>(name);
    const std::string path = PathOf(name);
    // CREATE_NEW also refuses a link in the name's place. Delete sharing lets the
    // control handler remove the file while it is open.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    PublishTemporary(slot, Native(), reinterpret_cast<std::intptr_t>(handle));
    owner->Adopt(handle);
    *file = std::move(owner);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    // Windows refuses to replace a read-only file; say so the same way wherever it runs.
    const DWORD target = ::GetFileAttributesA(PathOf(to).c_str());
    if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    return ::MoveFileExA(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }
  int Remove(const std::string& name) override { return ::DeleteFileA(PathOf(name).c_str()) ? 0 : LastError(); }
  // The replacements were written through (MOVEFILE_WRITE_THROUGH); a directory cannot
  // be flushed on its own.
  int Sync() override { return 0; }
  int OpenLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, OPEN_EXISTING, file);
  }
  int CreateLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, CREATE_NEW, file);
  }

 private:
  std::string PathOf(const std::string& name) const { return path_ + name; }

  // LockFileEx needs only read access, so a read-only lock file serves too.
  int OpenLock(const std::string& name, DWORD disposition, std::unique_ptr<LockFile>* file) {
    const HANDLE handle = ::CreateFileA(PathOf(name).c_str(), GENERIC_READ, kShareAll, nullptr, disposition,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsFileOnDisk(handle) || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(handle);
      return ERROR_INVALID_FUNCTION;
    }
    *file = std::make_unique<WindowsLockFile>(handle);
    return 0;
  }

  std::string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class WindowsPlatform final : public SystemPlatform {
 public:
  WindowsPlatform()
      : SystemPlatform({ERROR_INVALID_NAME, ERROR_TOO_MANY_OPEN_FILES}),
        first_argument_(FirstArgumentOfCommandLine(::GetCommandLineA())) {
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
  bool MeansMissing(int error) override { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
  bool MeansExists(int error) override { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }
  // A bulletin takes the security the directory gives new files.
  std::uint32_t CreationMask() override { return 0; }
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


 protected:
  bool ExistsAt(const std::string& path) override {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> NamesAt(const std::string& directory) override { return NamesIn(directory); }
  int OpenReadableAt(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    auto owner = std::make_unique<WindowsReadableFile>();
    // Every sharing mode, so that the BBS can go on writing, renaming and deleting the log.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    if (!IsFileOnDisk(handle)) {
      ::CloseHandle(handle);
      return ERROR_INVALID_FUNCTION;
    }
    owner->Adopt(handle);
    *file = std::move(owner);
    return 0;
  }
  // Held without delete sharing for the whole run, so that the directory cannot be
  // renamed or removed while names in it are used.
  int OpenDirectoryAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) override {
    auto owner = std::make_unique<WindowsDirectory>(path);
    const HANDLE handle = ::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    owner->Adopt(handle);
    *directory = std::move(owner);
    return 0;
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

  std::string first_argument_;
  std::array<Screen, 2> screens_;
};


}  // namespace

TemporariesGuard::TemporariesGuard() { ::EnterCriticalSection(&TemporariesLock()); }
TemporariesGuard::~TemporariesGuard() { ::LeaveCriticalSection(&TemporariesLock()); }

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

}  // namespace tarnwick
