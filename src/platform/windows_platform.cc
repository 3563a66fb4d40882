// The platform on Windows. The only file of the Windows program that includes system
// headers. Names are read as bytes in the system's ANSI code page (from tarnwick.cfg and
// LORA) and shown so; each is converted once to UTF-16 and given to the W functions as a
// full name with the \\?\ prefix, so that no name is cut at 260 characters and none is
// read as anything but characters of that code page. The rules both systems follow are
// in system_platform.cc; this file only does the system's part of each.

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
#include <climits>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/command_tail.h"
#include "platform/entry_name.h"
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
// Given to every open: a named pipe in a file's place (\\.\pipe\...) connects, but its
// server cannot act as this program's user.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS;

// The ANSI code page's bytes as UTF-16; false for bytes that are no character there.
bool Widen(std::string_view bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int size = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(), n) == n;
}

// UTF-16 from the system in the ANSI code page's bytes; false when a character has no
// bytes there and stands as the code page's default character, never as a look-alike.
bool Narrow(std::wstring_view wide, std::string* bytes) {
  bytes->clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX / 4) return false;
  const int size = static_cast<int>(wide.size());
  // UTF-8 as the ANSI code page takes neither the flag nor the question.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* asked = utf8 ? nullptr : &defaulted;
  const int n = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, asked);
  if (n <= 0) return false;
  bytes->resize(static_cast<std::size_t>(n));
  if (::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, bytes->data(), n, nullptr, asked) != n) {
    bytes->clear();
    return false;
  }
  return !defaulted;
}

bool StartsWith(std::wstring_view text, std::wstring_view start) { return text.substr(0, start.size()) == start; }

// The name the W functions take for `path`, at any length: its full name, completed as
// the system completes a name it is given (from the current directory, dots and spaces
// at the ends of parts dropped), behind the \\?\ prefix that lifts the limit of 260
// characters. A name that already has it, or names a device (\\.\), goes as it is.
int SystemName(const std::string& path, std::wstring* name) {
  std::wstring wide;
  if (!Widen(path, &wide)) return ERROR_NO_UNICODE_TRANSLATION;
  if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
    *name = std::move(wide);
    return 0;
  }
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return LastError();
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
    *name = std::move(full);
  } else if (StartsWith(full, L"\\\\")) {
    *name = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *name = L"\\\\?\\" + full;
  }
  return 0;
}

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

// Room for the longest full name the system takes, and a temporary's name after it.
wchar_t g_ending_path[32768 + sizeof LiveTemporary::name];

BOOL WINAPI OnConsoleControl(DWORD) {
  ::EnterCriticalSection(&TemporariesLock());
  // Each file is still open for writing; it goes when the process closes its handle.
  // A live slot's directory is the directory's system name (UTF-16, NUL-terminated),
  // kept by the directory object for as long as it can hold temporaries.
  for (const LiveTemporary& slot : TemporarySlots()) {
    if (!slot.live) continue;
    const wchar_t* directory = reinterpret_cast<const wchar_t*>(slot.directory);
    const std::size_t directory_size = std::wcslen(directory);
    constexpr std::size_t kRoom = sizeof g_ending_path / sizeof g_ending_path[0];
    if (directory_size >= kRoom - sizeof slot.name) continue;
    std::wmemcpy(g_ending_path, directory, directory_size);
    const int n = ::MultiByteToWideChar(CP_ACP, 0, slot.name, -1, g_ending_path + directory_size,
                                        static_cast<int>(kRoom - directory_size));
    if (n > 0) ::DeleteFileW(g_ending_path);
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

// The names in the directory of system name `directory` (which ends with its
// separator), without "." and "..", in the ANSI code page.
std::vector<std::string> NamesIn(const std::wstring& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((directory + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  std::string name;
  do {
    // A name with a character the code page lacks could not be asked for again.
    if (Narrow(found.cFileName, &name) && name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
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
  // `system_name` is the directory's system name, ending with its separator.
  explicit WindowsDirectory(std::wstring system_name) : system_name_(std::move(system_name)) {}
  ~WindowsDirectory() override { CloseOnce(&handle_); }

  void Adopt(HANDLE handle) { handle_ = handle; }

  // The console control handler removes a live temporary by this name.
  std::intptr_t Native() const override { return reinterpret_cast<std::intptr_t>(system_name_.c_str()); }

  bool Exists(const std::string& name) override {
    std::wstring path;
    return PathOf(name, &path) == 0 && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> Names() override { return NamesIn(system_name_); }
  std::optional<EntryAttributes> Inspect(const std::string& name) override {
    std::wstring path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (PathOf(name, &path) != 0 || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      return std::nullopt;
    }
    const DWORD attributes = data.dwFileAttributes;
    const bool regular =
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
    const std::uint32_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    return EntryAttributes{regular, permissions, 0, 0, {}};
  }
  // Windows refuses to put a file in place of a directory, a read-only file, what is no
  // file on a disk, and a file that another program holds open without delete sharing
  // (a BBS node showing the bulletin): each rename fails with access denied.
  int ReplaceError(const std::string& name) override {
    std::wstring path;
    if (const int error = PathOf(name, &path)) return error;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const int error = LastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    const HANDLE handle = ::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      if (error == ERROR_FILE_NOT_FOUND) return 0;
      return error == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : error;
    }
    const bool on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return on_disk ? 0 : ERROR_ACCESS_DENIED;
  }
  int CreateExclusive(const std::string& name, LiveTemporary* slot, std::unique_ptr<WritableFile>* file) override {
    auto owner = std::make_unique<WindowsWritableFile>(name);
    std::wstring path;
    if (const int error = PathOf(name, &path)) return error;
    // CREATE_NEW also refuses a link in the name's place. Delete sharing lets the
    // control handler remove the file while it is open. Hidden by its attribute, not
    // only by its dot, so that Explorer does not show it either.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    PublishTemporary(slot, Native());
    owner->Adopt(handle);
    *file = std::move(owner);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    std::wstring source;
    std::wstring target;
    if (const int error = PathOf(from, &source)) return error;
    if (const int error = PathOf(to, &target)) return error;
    // Windows refuses to replace a read-only file; say so the same way wherever it runs.
    const DWORD replaced = ::GetFileAttributesW(target.c_str());
    if (replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    // The temporary was hidden; the bulletin it becomes is not.
    const DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
      const DWORD shown = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
      if (!::SetFileAttributesW(source.c_str(), shown != 0 ? shown : FILE_ATTRIBUTE_NORMAL)) return LastError();
    }
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  }
  int Remove(const std::string& name) override {
    std::wstring path;
    if (const int error = PathOf(name, &path)) return error;
    return ::DeleteFileW(path.c_str()) ? 0 : LastError();
  }
  // The replacements were written through (MOVEFILE_WRITE_THROUGH); a directory cannot
  // be flushed on its own.
  int Sync() override { return 0; }
  int OpenLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, OPEN_EXISTING, file);
  }
  int CreateLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return OpenLock(name, CREATE_NEW, file);
  }
  // The right to add a file, asked of the directory's security descriptor by opening
  // the directory for it; nothing is made.
  int WriteAccess() override {
    const HANDLE handle = ::CreateFileW(system_name_.c_str(), FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    ::CloseHandle(handle);
    return 0;
  }

 private:
  int PathOf(const std::string& name, std::wstring* path) const {
    std::wstring wide;
    if (!Widen(name, &wide)) return ERROR_NO_UNICODE_TRANSLATION;
    *path = system_name_ + wide;
    return 0;
  }

  // LockFileEx needs only read access, so a read-only lock file serves too.
  int OpenLock(const std::string& name, DWORD disposition, std::unique_ptr<LockFile>* file) {
    std::wstring path;
    if (const int error = PathOf(name, &path)) return error;
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, disposition,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation, nullptr);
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

  std::wstring system_name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class WindowsPlatform final : public SystemPlatform {
 public:
  WindowsPlatform()
      : SystemPlatform({ERROR_INVALID_NAME, ERROR_TOO_MANY_OPEN_FILES}),
        first_argument_(FirstArgumentOfCommandLine(::GetCommandLineA())) {
    CPINFO code_page{};
    if (::GetCPInfo(CP_ACP, &code_page)) {
      // Pairs of first and last lead byte, ended by a pair of zeros.
      for (std::size_t i = 0; i + 1 < MAX_LEADBYTES && code_page.LeadByte[i] != 0; i += 2) {
        for (unsigned byte = code_page.LeadByte[i]; byte <= code_page.LeadByte[i + 1]; ++byte) lead_bytes_.set(byte);
      }
    }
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
  // No run here is root's, the user of every file: nobody else's to become.
  int BecomeOwnerOf(const std::string&, std::string_view*) override { return 0; }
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

  bool IsTerminal(ConsoleStream stream) override { return ScreenOf(stream).console; }
  // The program's names are bytes of the ANSI code page.
  NameEncoding SystemNameEncoding() override { return NameEncoding::CodePage; }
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
    std::wstring name;
    return SystemName(path, &name) == 0 && ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> NamesAt(const std::string& directory) override {
    std::wstring name;
    if (SystemName(directory, &name) != 0) return {};
    return NamesIn(name);
  }
  // A link to a file is followed, as on every system: tarnwick.cfg and the call log may
  // be links, and are only read.
  int OpenReadableAt(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    auto owner = std::make_unique<WindowsReadableFile>();
    std::wstring name;
    if (const int error = SystemName(path, &name)) return error;
    // Every sharing mode, so that the BBS can go on writing, renaming and deleting the log.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | kNoImpersonation, nullptr);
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
    std::wstring name;
    if (const int error = SystemName(path, &name)) return error;
    if (name.empty() || name.back() != L'\\') name.push_back(L'\\');
    auto owner = std::make_unique<WindowsDirectory>(name);
    const HANDLE handle = ::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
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
  LeadBytes lead_bytes_;
};


}  // namespace

TemporariesGuard::TemporariesGuard() { ::EnterCriticalSection(&TemporariesLock()); }
TemporariesGuard::~TemporariesGuard() { ::LeaveCriticalSection(&TemporariesLock()); }

std::unique_ptr<Platform> MakeSystemPlatform(int, char**) { return std::make_unique<WindowsPlatform>(); }

}  // namespace tarnwick
