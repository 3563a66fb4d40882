// The platform on POSIX systems. The only file of the program that includes system headers.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/platform.h"
#include "platform/sgr_color.h"
#include "platform/temporary_name.h"

namespace tarnwick {
namespace {

// A failing call that left errno at 0 must still not read as success.
int LastError() { return errno != 0 ? errno : EIO; }

// A name holding a NUL byte would reach the system cut at that byte, naming another file.
bool Unrepresentable(const std::string& path) { return path.find('\0') != std::string::npos; }

// The temporary files that exist now, for the handler of the signals that end a run: a
// handler may not allocate or lock, so the names live in fixed slots. A run has at most
// three temporary files at a time.
struct TemporarySlot {
  volatile std::sig_atomic_t used;
  char path[PATH_MAX];
};
TemporarySlot g_temporaries[8];

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Holds back the ending signals while a file and its slot change together, so that the
// handler never misses a file that exists nor sees a slot half written.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t set = EndingSignals();
    ::sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// False when every slot is taken or the name does not fit (the system refuses such a
// name anyway).
bool RememberTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    return true;
  }
  return false;
}

void ForgetTemporary(const std::string& path) {
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used && path == slot.path) slot.used = 0;
  }
}

// Removes what the run was writing, then ends the process by the same signal with its
// default action, so that the caller sees how the run ended. Only async-signal-safe calls.
extern "C" void EndRunBySignal(int signal) {
  for (TemporarySlot& slot : g_temporaries) {
    if (slot.used) ::unlink(slot.path);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction handler {};
  handler.sa_handler = EndRunBySignal;
  handler.sa_mask = EndingSignals();
  for (const int signal : kEndingSignals) {
    struct sigaction before {};
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &handler, nullptr);
  }
  // Over a file-size limit a write then fails with EFBIG, an error the run reports and
  // cleans up after, instead of the process being killed.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// Names of temporary files need to differ between runs more than to be unpredictable:
// they are created exclusively, never through a link. Unlike std::random_device, this
// cannot throw. The address varies with each start where addresses are randomised.
std::minstd_rand::result_type NameSeed() {
  using Seed = std::minstd_rand::result_type;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto address = reinterpret_cast<std::uintptr_t>(&now);
  return static_cast<Seed>(now.tv_nsec) ^ static_cast<Seed>(now.tv_sec) ^
         (static_cast<Seed>(::getpid()) << 12) ^ static_cast<Seed>(address >> 4);
}

// What opening an entry that is not a regular file reports.
int NotARegularFile(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

int CloseDescriptor(int* fd) {
  if (*fd < 0) return 0;
  const int result = ::close(*fd);
  *fd = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close another file.
  return (result == 0 || errno == EINTR) ? 0 : LastError();
}

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override { CloseDescriptor(&fd_); }

  int Read(char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return LastError();
    }
  }
  int Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
};

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override { CloseDescriptor(&fd_); }

  const std::string& Path() const override { return path_; }

  int Write(const char* bytes, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, bytes, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  void StartWriteBack() override {
#ifdef __linux__
    // The whole file: pages already on their way are left alone, so this costs little.
    // Once the data is out, the later fsync has only the metadata left to wait for.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  int SetPermissions(std::uint32_t permissions) override {
    return ::fchmod(fd_, static_cast<mode_t>(permissions)) == 0 ? 0 : LastError();
  }
  int SetOwnership(const EntryAttributes& attributes) override {
    // Only root may give a file away; anyone may pass it to a group they belong to.
    const uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(attributes.owner) : static_cast<uid_t>(-1);
    return ::fchown(fd_, owner, static_cast<gid_t>(attributes.group)) == 0 ? 0 : LastError();
  }
  int Sync() override { return ::fsync(fd_) == 0 ? 0 : LastError(); }
  int Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_;
  std::string path_;
};

class PosixDirectoryLock final : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  // Closing the descriptor releases the lock; so does the end of the process.
  ~PosixDirectoryLock() override { CloseDescriptor(&fd_); }

 private:
  int fd_;
};

class PosixPlatform final : public Platform {
 public:
  PosixPlatform(int argc, char** argv) : first_argument_(argc > 1 ? argv[1] : "") { InstallSignalHandlers(); }

  // POSIX file access is always shared.
  bool SharingAvailable() override { return true; }
  std::string FirstArgument() override { return first_argument_; }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::string ErrorText(int error) override { return std::strerror(error); }
  char DirectorySeparator() override { return '/'; }

  bool IsTerminal(ConsoleStream stream) override { return ::isatty(Descriptor(stream)) == 1; }
  int WriteConsole(ConsoleStream stream, std::string_view bytes) override {
    const int fd = Descriptor(stream);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return EIO;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }
  int CloseOutput() override {
    if (::close(STDOUT_FILENO) == 0 || errno == EINTR || errno == EBADF) return 0;
    return LastError();
  }
  void SetConsoleColor(ConsoleStream stream, PcColor color) override { WriteConsole(stream, SgrOf(color)); }
  void RestoreConsoleColor(ConsoleStream stream) override { WriteConsole(stream, kSgrReset); }

  bool EntryExists(const std::string& path) override {
    struct stat st {};
    return !Unrepresentable(path) && ::lstat(path.c_str(), &st) == 0;
  }
  std::vector<std::string> ListDirectory(const std::string& directory) override {
    std::vector<std::string> names;
    if (Unrepresentable(directory)) return names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }
  std::optional<EntryAttributes> InspectEntry(const std::string& path) override {
    struct stat st {};
    if (Unrepresentable(path) || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return EntryAttributes{S_ISREG(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777),
                           static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)};
  }

  int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    if (Unrepresentable(path)) return EINVAL;
    // Opening a FIFO waits for a writer, and opening a device can act on it (a modem
    // line raises DTR): only what is a regular file, through links, is opened at all.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return LastError();
    if (!S_ISREG(st.st_mode)) return NotARegularFile(st);
    // Without waiting, should the entry have been swapped for a FIFO meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = LastError();
    } else if (!S_ISREG(st.st_mode)) {
      error = NotARegularFile(st);
    } else {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) error = LastError();
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    *file = std::make_unique<PosixReadableFile>(fd);
    return 0;
  }

  int CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    if (Unrepresentable(directory)) return EINVAL;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      std::string candidate = TemporaryCandidate(directory, stem, random_);
      // O_EXCL also refuses a link in the name's place, dangling or not.
      const EndingSignalsHeld held;
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        error = LastError();
        continue;
      }
      if (!RememberTemporary(candidate)) {
        ::close(fd);
        ::unlink(candidate.c_str());
        return EMFILE;
      }
      *file = std::make_unique<PosixWritableFile>(fd, std::move(candidate));
      return 0;
    }
    return error;
  }
  int ReplaceFile(const std::string& from, const std::string& to) override {
    if (Unrepresentable(from) || Unrepresentable(to)) return EINVAL;
    const EndingSignalsHeld held;
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    ForgetTemporary(from);
    return 0;
  }
  int RemoveFile(const std::string& path) override {
    if (Unrepresentable(path)) return EINVAL;
    const EndingSignalsHeld held;
    const int error = ::unlink(path.c_str()) == 0 ? 0 : LastError();
    // Gone either way: nothing left for the signal handler to remove.
    if (error == 0 || error == ENOENT) ForgetTemporary(path);
    return error;
  }
  int SyncDirectory(const std::string& directory) override {
    if (Unrepresentable(directory)) return EINVAL;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    int error = ::fsync(fd) == 0 ? 0 : LastError();
    // A file system that cannot sync a directory says EINVAL: nothing more can be done.
    if (error == EINVAL) error = 0;
    ::close(fd);
    return error;
  }
  int LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock) override {
    if (Unrepresentable(directory)) return EINVAL;
    const std::string path = directory + ".tarnwick.lock";
    // Read-only is enough for flock, so a lock file made by another user who may not
    // write it (root, say) still serves. Not waiting on a FIFO put in its place.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return LastError();
    struct stat st {};
    const int kind_error =
        ::fstat(fd, &st) != 0 ? LastError() : (S_ISREG(st.st_mode) ? 0 : NotARegularFile(st));
    if (kind_error != 0) {
      ::close(fd);
      return kind_error;
    }
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return (error == ENOLCK || error == EOPNOTSUPP) ? 0 : (error != 0 ? error : EIO);
    }
    *lock = std::make_unique<PosixDirectoryLock>(fd);
    return 0;
  }

 private:
  static int Descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  }

  std::string first_argument_;
  std::minstd_rand random_{NameSeed()};
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(argc, argv);
}

}  // namespace tarnwick
