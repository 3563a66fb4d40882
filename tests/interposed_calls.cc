// A library the tests preload into the built program, so that the calls of its platform
// meet what a busy or hostile host does and no system-call filter can make: writes that
// come back short, temporary names another process took a moment before, a lock file
// that many runs look up at once, a FIFO put in the call log's place just after its
// check. Each is asked for by an environment variable; without one, every call goes
// straight through. Only the system's own headers that declare none of these calls.

#include <dlfcn.h>
#include <linux/fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool EndsWith(const char* text, const char* end) {
  const std::size_t size = std::strlen(text);
  const std::size_t end_size = std::strlen(end);
  return size >= end_size && std::strcmp(text + size - end_size, end) == 0;
}

// Bytes written to the program's own files come back short: half of each write, so
// that every write of more than one byte takes several calls.
using Write = ssize_t (*)(int, const void*, std::size_t);
Write RealWrite() {
  static const Write real = Real<Write>("write");
  return real;
}

// The directory TARNWICK_SHIM_EXCHANGE and the directory TARNWICK_SHIM_EXCHANGE_WITH
// trade places in one step right after the program first looked at or opened the first
// by its name (with or without a separator at its end), as a user who may write their
// parent would swap them: what the name leads to is no longer what the program saw.
bool g_exchanged = false;

void ExchangeAfterLook(const char* path) {
  const char* name = Setting("TARNWICK_SHIM_EXCHANGE");
  const char* with = Setting("TARNWICK_SHIM_EXCHANGE_WITH");
  if (g_exchanged || name == nullptr || with == nullptr) return;
  const std::size_t size = std::strlen(name);
  if (std::strncmp(path, name, size) != 0 || (path[size] != '\0' && std::strcmp(path + size, "/") != 0)) return;
  g_exchanged = true;
  const int error = errno;
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  ::syscall(SYS_renameat2, AT_FDCWD, name, AT_FDCWD, with, kExchange);
  errno = error;
}

// The first TARNWICK_SHIM_TAKEN_NAMES exclusive creations of a temporary find their
// name just taken by another process; with TARNWICK_SHIM_SIGNAL_AFTER_TAKEN the last of
// them is followed by SIGTERM.
int g_taken = 0;

using OpenAt = int (*)(int, const char*, int, ...);

int OpenAtThrough(const char* symbol, int directory, const char* path, int flags, unsigned mode) {
  const OpenAt real = Real<OpenAt>(symbol);
  const char* taken = Setting("TARNWICK_SHIM_TAKEN_NAMES");
  const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (taken == nullptr || !exclusive || !EndsWith(path, ".tmp") || g_taken >= std::atoi(taken)) {
    const int result = real(directory, path, flags, mode);
    if (result >= 0 && directory == AT_FDCWD) ExchangeAfterLook(path);
    return result;
  }
  ++g_taken;
  const int other = real(directory, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644u);
  if (other >= 0) {
    RealWrite()(other, "taken\n", 6);
    ::close(other);
  }
  const int result = real(directory, path, flags, mode);
  const int error = errno;
  if (g_taken == std::atoi(taken) && Setting("TARNWICK_SHIM_SIGNAL_AFTER_TAKEN") != nullptr) ::raise(SIGTERM);
  errno = error;
  return result;
}

unsigned ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 ? va_arg(arguments, unsigned) : 0u;
}

// Many runs started at once on a directory without a lock file: each one's look for it
// is slow, so that all of them find none and try to create it.
using StatAt = int (*)(int, const char*, void*, int);

void SwapForFifo(int directory, const char* path);

// Right after the program's TARNWICK_SHIM_SWAP_AT-th look (1 when not set) at the entry
// TARNWICK_SHIM_SWAP_NAME of a directory, the entry TARNWICK_SHIM_SWAP_WITH there is
// renamed into its place: what it looked at is not what it opens next. Once.
int g_looks = 0;

void SwapAfterLook(int directory, const char* path) {
  const char* name = Setting("TARNWICK_SHIM_SWAP_NAME");
  const char* with = Setting("TARNWICK_SHIM_SWAP_WITH");
  if (name == nullptr || with == nullptr || std::strcmp(path, name) != 0) return;
  const char* at = Setting("TARNWICK_SHIM_SWAP_AT");
  if (++g_looks != (at != nullptr ? std::atoi(at) : 1)) return;
  const int error = errno;
  ::syscall(SYS_renameat, directory, with, directory, path);
  errno = error;
}

int StatAtThrough(const char* symbol, int directory, const char* path, void* st, int flags) {
  const int result = Real<StatAt>(symbol)(directory, path, st, flags);
  if (result == 0) SwapAfterLook(directory, path);
  if (result != 0 && errno == ENOENT && Setting("TARNWICK_SHIM_SLOW_LOCK_LOOKUP") != nullptr &&
      std::strcmp(path, ".tarnwick.lock") == 0) {
    ::usleep(200000);
    errno = ENOENT;
  }
  // The look that follows links, which opening a file to read makes first.
  if (result == 0 && flags == 0) SwapForFifo(directory, path);
  return result;
}

using Open = int (*)(const char*, int, ...);

int OpenThrough(const char* symbol, const char* path, int flags, unsigned mode) {
  const int result = Real<Open>(symbol)(path, flags, mode);
  if (result >= 0) ExchangeAfterLook(path);
  return result;
}

// The file at TARNWICK_SHIM_FIFO_AFTER_CHECK is replaced by a FIFO right after the
// program has looked at it, by that full name or by its last name in a directory.
void SwapForFifo(int directory, const char* path) {
  const char* swapped = Setting("TARNWICK_SHIM_FIFO_AFTER_CHECK");
  if (swapped == nullptr) return;
  const char* last = std::strrchr(swapped, '/');
  const bool named = std::strcmp(path, swapped) == 0 ||
                     (directory != AT_FDCWD && last != nullptr && std::strcmp(path, last + 1) == 0);
  if (!named) return;
  ::syscall(SYS_unlinkat, directory, path, 0);
  ::syscall(SYS_mknodat, directory, path, 0010000 | 0644, 0);
}

using Stat = int (*)(const char*, void*);

int StatThrough(const char* symbol, const char* path, void* st) {
  const int result = Real<Stat>(symbol)(path, st);
  if (result == 0) ExchangeAfterLook(path);
  if (result == 0) SwapForFifo(AT_FDCWD, path);
  return result;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, std::size_t size) {
  if (fd >= 3 && size > 1 && Setting("TARNWICK_SHIM_SHORT_WRITES") != nullptr) size /= 2;
  return RealWrite()(fd, bytes, size);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenThrough("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenThrough("open64", path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtThrough("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const unsigned mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAtThrough("openat64", directory, path, flags, mode);
}

int fstatat(int directory, const char* path, void* st, int flags) {
  return StatAtThrough("fstatat", directory, path, st, flags);
}

int fstatat64(int directory, const char* path, void* st, int flags) {
  return StatAtThrough("fstatat64", directory, path, st, flags);
}

int stat(const char* path, void* st) { return StatThrough("stat", path, st); }

int stat64(const char* path, void* st) { return StatThrough("stat64", path, st); }

// The names the calls have on 32-bit systems with 64-bit times (armhf).
int __fstatat64_time64(int directory, const char* path, void* st, int flags) {
  return StatAtThrough("__fstatat64_time64", directory, path, st, flags);
}

int __stat64_time64(const char* path, void* st) { return StatThrough("__stat64_time64", path, st); }

}  // extern "C"
