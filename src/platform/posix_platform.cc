// The platform on POSIX systems. The only file of the program that includes system headers.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "platform/platform.h"
#include "platform/sgr_color.h"

namespace tarnwick {
namespace {

// A failing call that left errno at 0 must still not read as success.
int LastError() { return errno != 0 ? errno : EIO; }

// A name holding a NUL byte would reach the system cut at that byte, naming another file.
bool Unrepresentable(const std::string& path) { return path.find('\0') != std::string::npos; }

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
  PosixPlatform(int argc, char** argv) : first_argument_(argc > 1 ? argv[1] : "") {}

  // POSIX file access is always shared.
  bool SharingAvailable() override { return true; }
  std::string FirstArgument() override { return first_argument_; }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  char DirectorySeparator() override { return '/'; }

  bool IsTerminal(ConsoleStream stream) override { return ::isatty(Descriptor(stream)) == 1; }
  void WriteConsole(ConsoleStream stream, std::string_view bytes) override {
    const int fd = Descriptor(stream);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    // Opening a directory succeeds on POSIX; it is no file to read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : LastError();
      ::close(fd);
      return error;
    }
    *file = std::make_unique<PosixReadableFile>(fd);
    return 0;
  }

  int CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    if (Unrepresentable(directory)) return EINVAL;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      std::string candidate = directory + "." + std::string(stem) + "-";
      for (int i = 0; i < 8; ++i) candidate.push_back(kLetters[pick(random_)]);
      candidate += ".tmp";
      // O_EXCL also refuses a link in the name's place, dangling or not.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        *file = std::make_unique<PosixWritableFile>(fd, std::move(candidate));
        return 0;
      }
      error = LastError();
    }
    return error;
  }
  int ReplaceFile(const std::string& from, const std::string& to) override {
    if (Unrepresentable(from) || Unrepresentable(to)) return EINVAL;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
  }
  int RemoveFile(const std::string& path) override {
    if (Unrepresentable(path)) return EINVAL;
    return ::unlink(path.c_str()) == 0 ? 0 : LastError();
  }
  int SyncDirectory(const std::string& directory) override {
    if (Unrepresentable(directory)) return EINVAL;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const int error = ::fsync(fd) == 0 ? 0 : LastError();
    ::close(fd);
    return error;
  }
  int LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock) override {
    if (Unrepresentable(directory)) return EINVAL;
    const std::string path = directory + ".tarnwick.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return LastError();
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
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(argc, argv);
}

}  // namespace tarnwick
