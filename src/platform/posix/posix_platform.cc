// The platform on POSIX systems. The only file of the program that includes system headers.
// The rules both systems follow are in system_platform.cc; this file only does the
// system's part of each.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/entry_name.h"
#include "platform/live_temporaries.h"
#include "platform/sgr_color.h"
#include "platform/system_platform.h"

namespace tarnwick {
namespace {

// A failing call that left errno at 0 must still not read as success.
int LastError() { return errno != 0 ? errno : EIO; }

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// The signal mask before the outermost TemporariesGuard.
sigset_t g_mask_before_guard;
int g_guard_depth = 0;

// Removes what the run was writing, then ends the process by the same signal with its
// default action, so that the caller sees how the run ended. Only async-signal-safe calls.
extern "C" void EndRunBySignal(int signal) {
  for (const LiveTemporary& slot : TemporarySlots()) {
    if (slot.live) ::unlinkat(static_cast<int>(slot.directory), slot.name, 0);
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
  // A write to a pipe whose reader is gone then fails with EPIPE, reported as any other
  // failed write, instead of the process being killed.
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

// A file system that keeps no modes, owners or ACLs (FAT through FUSE, say) answers
// that it cannot: nothing is kept there, and the run goes on, as without locks.
int UnlessNotKept(int error) { return (error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP) ? 0 : error; }

// What opening an entry that is not a regular file reports.
int NotARegularFile(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

int CloseDescriptor(int* fd) {
  if (*fd < 0) return 0;
  const int result = ::close(*fd);
  *fd = -1;
  // After EINTR the descriptor is gone on Linux; retrying could close another file.
  return (result == 0 || errno == EINTR) ? 0 : LastError();
}

// A descriptor opened without waiting on a FIFO, kept only when it is a regular file,
// and then made to block as ordinary files do.
int KeepIfRegular(int fd) {
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = LastError();
  } else if (!S_ISREG(st.st_mode)) {
    error = NotARegularFile(st);
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) error = LastError();
  }
  if (error != 0) ::close(fd);
  return error;
}

#ifdef __linux__
constexpr char kAccessAclName[] = "system.posix_acl_access";

// The file's access ACL, empty when it has none or the file system keeps none.
std::string AccessControlOf(int fd) {
  const ssize_t size = ::fgetxattr(fd, kAccessAclName, nullptr, 0);
  if (size <= 0) return {};
  std::string acl(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::fgetxattr(fd, kAccessAclName, acl.data(), acl.size());
  if (got <= 0) return {};
  acl.resize(static_cast<std::size_t>(got));
  return acl;
}

// The access ACL of the file `seen` as `name` in `directory`, for a file the run may not
// open (mode 0240, say): read by its name under the directory's own descriptor, never
// through a link. Returns 0 with `*acl` empty when it has none; the error when it cannot
// be read, or the name leads to another file by now.
int AccessControlByName(int directory, const std::string& name, const struct stat& seen, std::string* acl) {
  const std::string path = "/proc/self/fd/" + std::to_string(directory) + "/" + name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  if (st.st_ino != seen.st_ino || st.st_dev != seen.st_dev) return EAGAIN;
  for (;;) {
    const ssize_t size = ::lgetxattr(path.c_str(), kAccessAclName, nullptr, 0);
    if (size < 0) return (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) ? 0 : LastError();
    acl->assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), kAccessAclName, acl->data(), acl->size());
    if (got >= 0) {
      acl->resize(static_cast<std::size_t>(got));
      return 0;
    }
    // Grown since its size was asked: again.
    if (errno != ERANGE) return LastError();
  }
}

// The permissions that the file's own group has by its access ACL (`acl` as the system
// stores it): its entry, within the mask, as group bits of a mode; the mode itself
// shows only the mask. Nothing when `acl` holds no such entry.
std::optional<mode_t> GroupBitsOf(const std::string& acl) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  constexpr unsigned kGroupObject = 0x04;
  constexpr unsigned kMask = 0x10;
  const auto little_endian16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(acl[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(acl[at + 1])) << 8;
  };
  std::optional<unsigned> group;
  unsigned mask = 07;
  for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
    const unsigned tag = little_endian16(at);
    const unsigned permissions = little_endian16(at + 2) & 07;
    if (tag == kGroupObject) group = permissions;
    if (tag == kMask) mask = permissions;
  }
  if (!group) return std::nullopt;
  return static_cast<mode_t>((*group & mask) << 3);
}
#endif

// The names of an open directory stream, without "." and ".."; closes it. Empty when
// there is none.
std::vector<std::string> NamesOf(DIR* dir) {
  std::vector<std::string> names;
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

class PosixReadableFile final : public ReadableFile {
 public:
  ~PosixReadableFile() override { CloseDescriptor(&fd_); }

  void Adopt(int fd) { fd_ = fd; }

  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return LastError();
    }
  }
  Status Rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0 ? 0 : LastError(); }
  Status Size(std::uint64_t* size) override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return LastError();
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
  }
  Status Seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    const off_t to = static_cast<off_t>(offset);
    return ::lseek(fd_, to, SEEK_SET) == to ? 0 : LastError();
  }
  Status Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_ = -1;
};

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(std::string name) : name_(std::move(name)) {}
  ~PosixWritableFile() override { CloseDescriptor(&fd_); }

  void Adopt(int fd) { fd_ = fd; }
  const std::string& Name() const override { return name_; }

  Status Write(const char* bytes, std::size_t size) override {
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
  Status SetPermissions(std::uint32_t permissions) override {
    return ::fchmod(fd_, static_cast<mode_t>(permissions)) == 0 ? 0 : UnlessNotKept(LastError());
  }
  Status SetOwnership(const EntryAttributes& attributes) override {
    // Only root may give a file away; anyone may pass it to a group they belong to.
    const uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(attributes.owner) : static_cast<uid_t>(-1);
    return ::fchown(fd_, owner, static_cast<gid_t>(attributes.group)) == 0 ? 0 : UnlessNotKept(LastError());
  }
  Status SetAccessControl(const EntryAttributes& attributes) override {
    if (attributes.access_control.empty()) return 0;
#ifdef __linux__
    // A list that was read is kept, or the file does not take the old one's place: one
    // given up here, a deny entry say, would let read whom it kept out.
    const std::string& acl = attributes.access_control;
    return ::fsetxattr(fd_, kAccessAclName, acl.data(), acl.size(), 0) == 0 ? 0 : LastError();
#else
    return 0;
#endif
  }
  Status Sync() override { return ::fsync(fd_) == 0 ? 0 : LastError(); }
  Status Close() override { return CloseDescriptor(&fd_); }

 private:
  int fd_ = -1;
  std::string name_;
};

class PosixLockFile final : public LockFile {
 public:
  PosixLockFile(int fd, int directory, std::string name, bool made_here)
      : fd_(fd), directory_(directory), name_(std::move(name)), made_here_(made_here) {}
  // Closing the descriptor releases the lock; so does the end of the process.
  ~PosixLockFile() override { CloseDescriptor(&fd_); }

  LockAttempt TryLock(int* error) override {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return LockAttempt::Held;
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return LockAttempt::Busy;
      if (errno == ENOLCK || errno == EOPNOTSUPP) return LockAttempt::NotOffered;
      *error = LastError();
      return LockAttempt::Failed;
    }
  }
  bool StillNamed() override {
    struct stat named {};
    struct stat held {};
    return ::fstatat(directory_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd_, &held) == 0 &&
           named.st_ino == held.st_ino && named.st_dev == held.st_dev;
  }
  // A lock file others may read lets any of them hold the lock for ever: only the
  // directory's group (and owner) may open it. Done where this run owns the file.
  void Tighten() override {
    struct stat directory {};
    struct stat st {};
    if (::fstat(directory_, &directory) != 0 || ::fstat(fd_, &st) != 0) return;
    mode_t group_bits = st.st_mode & 060;
#ifdef __linux__
    // Its entries would let others open it whatever its mode (inherited from the
    // directory's default ACL, say); the mode then shows only their mask.
    const std::string acl = AccessControlOf(fd_);
    if (!acl.empty()) {
      if (const std::optional<mode_t> own_group = GroupBitsOf(acl)) group_bits &= *own_group;
      ::fremovexattr(fd_, kAccessAclName);
    }
#endif
    const uid_t owner = ::geteuid() == 0 ? directory.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd_, owner, directory.st_gid) != 0) {
      // Outside the directory's group the file keeps the group it was made with.
    }
    // A file found here, perhaps another of the user's files moved into this name, only
    // loses what it gave: nobody gains a permission by its being taken for the lock.
    ::fchmod(fd_, made_here_ ? 0660 : (st.st_mode & 0600) | group_bits);
  }

 private:
  int fd_;
  int directory_;
  std::string name_;
  bool made_here_;
};

// Why an entry is no lock file of this program, which makes it an empty regular file of
// one name: 0 when it is one.
int NotALockFile(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return kLockFileNotRegular;
  if (st.st_nlink != 1) return kLockFileLinked;
  return st.st_size == 0 ? 0 : kLockFileNotEmpty;
}

class PosixDirectory final : public DirectoryPrimitives {
 public:
  ~PosixDirectory() override { CloseDescriptor(&fd_); }

  void Adopt(int fd) { fd_ = fd; }

  std::intptr_t Native() const override { return fd_; }

  Expected<DirectoryOwnership> Ownership() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status(LastError());
    return DirectoryOwnership{static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid),
                              static_cast<std::uint32_t>(st.st_mode & 07777)};
  }
  bool Exists(const std::string& name) override {
    struct stat st {};
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  std::optional<EntryIdentity> Identify(const std::string& name, bool follow_link) override {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return EntryIdentity{static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}};
  }
  Status OpenReadable(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    // Opening a FIFO waits for a writer, and opening a device can act on it (a modem
    // line raises DTR): only what is a regular file, through links, is opened at all.
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, 0) != 0) return LastError();
    if (!S_ISREG(st.st_mode)) return NotARegularFile(st);
    auto owner = std::make_unique<PosixReadableFile>();
    // Without waiting, should the entry have been swapped for a FIFO meanwhile.
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    if (const int error = KeepIfRegular(fd)) return error;
    owner->Adopt(fd);
    *file = std::move(owner);
    return 0;
  }
  std::vector<std::string> Names() override {
    // A descriptor of its own: closedir closes it, and reading moves its offset.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
    return NamesOf(dir);
  }
  std::optional<EntryAttributes> Inspect(const std::string& name) override {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    EntryAttributes attributes{S_ISREG(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777),
                               static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid), {}};
#ifdef __linux__
    if (attributes.regular_file) {
      // Not waiting on a FIFO swapped in meanwhile; the same file or none.
      const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat opened {};
      if (fd >= 0) {
        if (::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev) {
          attributes.access_control = AccessControlOf(fd);
        }
        ::close(fd);
      } else if (errno == EACCES || errno == EPERM) {
        attributes.access_control_error = AccessControlByName(fd_, name, st, &attributes.access_control);
      }
    }
#endif
    return attributes;
  }
  Status ReplaceError(const std::string& name) override {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
  }
  Status CreateExclusive(const std::string& name, LiveTemporary* slot, std::unique_ptr<WritableFile>* file) override {
    auto owner = std::make_unique<PosixWritableFile>(name);
    // O_EXCL also refuses a link in the name's place, dangling or not.
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LastError();
    PublishTemporary(slot, fd_);
    owner->Adopt(fd);
    *file = std::move(owner);
    return 0;
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : LastError();
  }
  Status Remove(const std::string& name) override {
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : LastError();
  }
  // The entry itself, a link not followed. FAT says EPERM, some FUSE systems ENOSYS or
  // EOPNOTSUPP: no second names there.
  Status Link(const std::string& existing, const std::string& name, bool* kept) override {
    *kept = false;
    if (::linkat(fd_, existing.c_str(), fd_, name.c_str(), 0) == 0) {
      *kept = true;
      return 0;
    }
    const int error = errno;
    if (error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS) return 0;
    return error;
  }
  Status Sync() override {
    const int error = ::fsync(fd_) == 0 ? 0 : LastError();
    // A file system that cannot sync a directory says EINVAL: nothing more can be done.
    return error == EINVAL ? 0 : error;
  }
  Status OpenLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    // Looked at first, so that what is not this program's is not even opened (a device
    // may act on an open).
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    if (const int refusal = NotALockFile(st)) return refusal;
    // For writing where the run may: flock on NFS is a POSIX lock, which needs it.
    // Read-only is enough elsewhere, so a lock file made by another user who may not
    // write it (root, say) still serves. Not waiting on a FIFO put in its place.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(fd_, name.c_str(), O_RDWR | kFlags);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = ::openat(fd_, name.c_str(), O_RDONLY | kFlags);
    return Adopt(fd, name, false, file);
  }
  Status CreateLockFile(const std::string& name, std::unique_ptr<LockFile>* file) override {
    return Adopt(::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0660), name,
                 true, file);
  }
  // Asked with the effective ids, as a creation is decided; a read-only mount says EROFS.
  Status WriteAccess() override { return ::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : LastError(); }

 private:
  // Keeps an open lock file when it is still one of this program's, made to block as
  // ordinary files do.
  int Adopt(int fd, const std::string& name, bool made_here, std::unique_ptr<LockFile>* file) {
    if (fd < 0) return LastError();
    struct stat st {};
    int error = ::fstat(fd, &st) == 0 ? NotALockFile(st) : LastError();
    if (error == 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) error = LastError();
    }
    if (error != 0) {
      ::close(fd);
      return error;
    }
    *file = std::make_unique<PosixLockFile>(fd, fd_, name, made_here);
    return 0;
  }

  int fd_ = -1;
};

class PosixPlatform final : public SystemPlatform {
 public:
  PosixPlatform(int argc, char** argv)
      : SystemPlatform({EINVAL, EMFILE}), first_argument_(argc > 1 ? argv[1] : "") {
    InstallSignalHandlers();
    // Reading the mask means setting it; put back at once, before any file is made.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    creation_mask_ = static_cast<std::uint32_t>(mask);
  }

  // POSIX file access is always shared.
  bool SharingAvailable() override { return true; }
  std::string FirstArgument() override { return first_argument_; }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  Status BecomeOwnerOf(DirectoryHandle& home) override {
    if (::geteuid() != 0) return 0;
    const Expected<DirectoryOwnership> looked = home.Ownership();
    if (looked.Failed()) return looked.Failure().At("stat");
    const DirectoryOwnership& ownership = *looked;
    // A home root owns is root's to run in, unless others may put there what root
    // would then read for them.
    if (ownership.owner == 0) return ownership.OthersMayWrite() ? kCauseRootsOpenToOthers : 0;
    return BecomeUser(static_cast<uid_t>(ownership.owner), static_cast<gid_t>(ownership.group));
  }
  Status CheckOwnershipKept(const EntryAttributes& attributes) override {
    // Root may give a file to anyone; others to a group they belong to.
    const auto group = static_cast<gid_t>(attributes.group);
    if (::geteuid() == 0 || ::getegid() == group) return 0;
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return LastError();
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgroups(count, groups.data()) < 0) return LastError();
    return std::find(groups.begin(), groups.end(), group) != groups.end() ? 0 : EPERM;
  }
  std::string UserName() override {
    const uid_t user = ::geteuid();
    if (const passwd* entry = ::getpwuid(user)) return entry->pw_name;
    return std::to_string(user);
  }
  std::string ErrorText(int error) override { return std::strerror(error); }
  bool MeansMissing(int error) override { return error == ENOENT; }
  bool MeansNotARegularFile(int error) override { return error == EINVAL; }
  bool MeansNoPermission(int error) override { return error == EACCES || error == EPERM; }
  std::uint32_t CreationMask() override { return creation_mask_; }
  bool MeansExists(int error) override { return error == EEXIST; }
  // No other program's open file stands in a rename's way.
  bool MeansBusy(int) override { return false; }
  char DirectorySeparator() override { return '/'; }
  // Names are bytes: each byte is a character of its own.
  bool EndsWithSeparator(std::string_view text) override { return EndsWithSeparatorCharacter(text, '/', {}); }
  // Names are UTF-8, whose every byte of a character beyond ASCII is 80h or more.
  const LeadBytes& NameLeadBytes() override {
    static const LeadBytes none;
    return none;
  }
  // Names are bytes, whatever the text they came from.
  std::string NameFromConfiguration(std::string_view line) override { return std::string(line); }
  // A terminal here takes the sequences and UTF-8 as it is.
  void UseUtf8Terminal(ConsoleStream) override {}

  bool IsTerminal(ConsoleStream stream) override { return ::isatty(Descriptor(stream)) == 1; }
  // Names are bytes; UTF-8 is what terminals and locales of today show them in.
  NameEncoding SystemNameEncoding() override { return NameEncoding::Utf8(); }
  Status WriteConsole(ConsoleStream stream, std::string_view bytes) override {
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
  // Names are UTF-8 here: the text is the bytes the other lines are in.
  Status WriteConsoleText(ConsoleStream stream, std::string_view utf8) override { return WriteConsole(stream, utf8); }
  Status CloseOutput() override {
    if (::close(STDOUT_FILENO) == 0 || errno == EINTR || errno == EBADF) return 0;
    return LastError();
  }
  void SetConsoleColor(ConsoleStream stream, PcColor color) override { WriteConsole(stream, SgrOf(color)).Ignore(); }
  void RestoreConsoleColor(ConsoleStream stream) override { WriteConsole(stream, kSgrReset).Ignore(); }

 protected:
  Status OpenDirectoryAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) override {
    auto owner = std::make_unique<PosixDirectory>();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    owner->Adopt(fd);
    *directory = std::move(owner);
    return 0;
  }
  Status OpenDirectoryToReadAt(const std::string& path, std::unique_ptr<DirectoryPrimitives>* directory) override {
    auto owner = std::make_unique<PosixDirectory>();
#ifdef O_PATH
    // No right on the directory itself: each entry is then opened as by its full name,
    // with the directory searched for it.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
#endif
    if (fd < 0) return LastError();
    owner->Adopt(fd);
    *directory = std::move(owner);
    return 0;
  }
  std::uint32_t ProcessNumber() override { return static_cast<std::uint32_t>(::getpid()); }

 private:
  // The user's groups from the user database; a user without an entry gets only
  // `group`. Then the user id, checked, so that no way back to root is left.
  static Status BecomeUser(uid_t user, gid_t group) {
    if (const passwd* entry = ::getpwuid(user)) {
      group = entry->pw_gid;
      if (::initgroups(entry->pw_name, group) != 0) return Status(LastError()).At("setgroups");
    } else if (::setgroups(1, &group) != 0) {
      return Status(LastError()).At("setgroups");
    }
    if (::setgid(group) != 0) return Status(LastError()).At("setgid");
    if (::getgid() != group || ::getegid() != group) return Status(EPERM).At("setgid");
    if (::setuid(user) != 0) return Status(LastError()).At("setuid");
    if (::getuid() != user || ::geteuid() != user || ::setuid(0) == 0) return Status(EPERM).At("setuid");
    return 0;
  }

  static int Descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  }

  std::string first_argument_;
  std::uint32_t creation_mask_ = 022;
};

}  // namespace

TemporariesGuard::TemporariesGuard() {
  if (g_guard_depth++ > 0) return;
  const sigset_t set = EndingSignals();
  ::sigprocmask(SIG_BLOCK, &set, &g_mask_before_guard);
}

TemporariesGuard::~TemporariesGuard() {
  if (--g_guard_depth > 0) return;
  ::sigprocmask(SIG_SETMASK, &g_mask_before_guard, nullptr);
}

std::unique_ptr<Platform> MakeSystemPlatform(int argc, char** argv) {
  return std::make_unique<PosixPlatform>(argc, argv);
}

// Names are bytes: every argument is one.
Status ProgramArguments(int argc, char** argv, std::vector<std::string>* arguments) {
  arguments->assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  return 0;
}

}  // namespace tarnwick
