#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/temporary_name.h"

namespace tarnwick {
namespace {

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

class FakeReadableFile final : public ReadableFile {
 public:
  // Follows its file when its directory is moved, as an open file does.
  FakeReadableFile(FakePlatform& platform, const std::string& path)
      : platform_(platform), location_(platform.Track(path)), path_(*location_) {}

  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    if (const int error = platform_.Check(FakeOp::Read, path_)) return error;
    // Reads the file as it is now, so that a test can append while a walk goes on.
    const std::string& bytes = platform_.files.at(path_).bytes;
    const std::size_t left = offset_ < bytes.size() ? bytes.size() - offset_ : 0;
    *got = std::min({size, left, platform_.max_read});
    bytes.copy(buffer, *got, offset_);
    offset_ += *got;
    return 0;
  }
  Status Rewind() override {
    if (const int error = platform_.Check(FakeOp::Rewind, path_)) return error;
    offset_ = 0;
    return 0;
  }
  Status Size(std::uint64_t* size) override {
    if (const int error = platform_.Check(FakeOp::Size, path_)) return error;
    *size = platform_.files.at(path_).bytes.size();
    return 0;
  }
  Status Seek(std::uint64_t offset) override {
    if (const int error = platform_.Check(FakeOp::Seek, path_)) return error;
    offset_ = static_cast<std::size_t>(offset);
    return 0;
  }
  Status Close() override {
    closed_ = true;
    return platform_.Check(FakeOp::CloseRead, path_);
  }
  ~FakeReadableFile() override {
    if (!closed_) platform_.Record(FakeOp::DropRead, path_);
  }

 private:
  FakePlatform& platform_;
  std::shared_ptr<std::string> location_;
  const std::string& path_;
  std::size_t offset_ = 0;
  bool closed_ = false;
};

class FakeWritableFile final : public WritableFile {
 public:
  FakeWritableFile(FakePlatform& platform, std::string path)
      : platform_(platform), path_(std::move(path)), name_(path_.substr(path_.rfind('/') + 1)) {}

  const std::string& Name() const override { return name_; }
  Status Write(const char* bytes, std::size_t size) override {
    if (const int error = platform_.Check(FakeOp::Write, path_)) return error;
    FakePlatform::File& file = platform_.files.at(path_);
    platform_.OnDisk([&] {
      return FakePlatform::DiskEvent{.kind = FakePlatform::DiskEvent::Write,
                                     .call = platform_.failable_calls,
                                     .path = path_,
                                     .to = {},
                                     .inode = file.inode,
                                     .offset = file.bytes.size(),
                                     .bytes = std::string(bytes, size)};
    });
    file.bytes.append(bytes, size);
    file.write_sizes.push_back(size);
    return 0;
  }
  void StartWriteBack() override { platform_.Record(FakeOp::WriteBack, path_); }
  Status SetPermissions(std::uint32_t permissions) override {
    if (const int error = platform_.Check(FakeOp::Chmod, path_)) return error;
    platform_.files.at(path_).mode = permissions;
    return 0;
  }
  Status SetOwnership(const EntryAttributes& attributes) override {
    if (const int error = platform_.Check(FakeOp::Chown, path_)) return error;
    if (platform_.CheckOwnershipKept(attributes) != 0) return EPERM;
    FakePlatform::File& file = platform_.files.at(path_);
    if (platform_.as_root) file.owner = attributes.owner;
    file.group = attributes.group;
    return 0;
  }
  Status SetAccessControl(const EntryAttributes& attributes) override {
    if (attributes.access_control.empty()) return 0;
    if (const int error = platform_.Check(FakeOp::SetAcl, path_)) return error;
    platform_.files.at(path_).access_control = attributes.access_control;
    return 0;
  }
  Status Sync() override {
    if (const int error = platform_.Check(FakeOp::Sync, path_)) return error;
    platform_.OnDisk([&] {
      return FakePlatform::DiskEvent{.kind = FakePlatform::DiskEvent::SyncFile,
                                     .call = platform_.failable_calls,
                                     .path = path_,
                                     .to = {},
                                     .inode = platform_.files.at(path_).inode};
    });
    return 0;
  }
  Status Close() override {
    closed_ = true;
    return platform_.Check(FakeOp::CloseWrite, path_);
  }
  ~FakeWritableFile() override {
    if (!closed_) platform_.Record(FakeOp::DropWrite, path_);
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  std::string name_;
  bool closed_ = false;
};

// An open directory of the fake: its names are full paths of the platform's maps, under
// where the directory is now.
class FakeDirectory final : public DirectoryHandle {
 public:
  FakeDirectory(FakePlatform& platform, std::string path, std::shared_ptr<const std::string> location)
      : platform_(platform), path_(std::move(path)), location_(std::move(location)) {}

  const std::string& Path() const override { return path_; }
  Expected<DirectoryOwnership> Ownership() override { return platform_.Ownership(*location_); }
  bool EntryExists(std::string_view name) override { return platform_.EntryExists(Full(name)); }
  std::vector<std::string> ListNames() override { return platform_.ListDirectory(*location_); }
  Status OpenForReading(std::string_view name, std::unique_ptr<ReadableFile>* file) override {
    // The directory itself is opened by its own name.
    if (name == ".") return platform_.OpenForReading(location_->substr(0, location_->size() - 1), file);
    return platform_.OpenForReading(Full(name), file);
  }
  std::optional<EntryAttributes> InspectEntry(std::string_view name) override {
    return platform_.InspectEntry(Full(name));
  }
  std::optional<EntryIdentity> Identify(std::string_view name, bool) override {
    return platform_.Identify(name == "." ? location_->substr(0, location_->size() - 1) : Full(name));
  }
  Status CheckReplaceable(std::string_view name) override { return platform_.CheckReplaceable(Full(name)); }
  Status CreateTemporary(std::string_view stem, std::unique_ptr<WritableFile>* file) override {
    return platform_.CreateTemporary(*location_, stem, file);
  }
  Status ReplaceFile(std::string_view from, std::string_view to) override {
    return platform_.ReplaceFile(Full(from), Full(to));
  }
  Status RemoveFile(std::string_view name) override { return platform_.RemoveFile(Full(name)); }
  Status KeepAside(std::string_view name, std::string_view stem, std::string* aside) override {
    const int error = platform_.KeepAside(Full(name), Full(stem), aside);
    if (!aside->empty()) aside->erase(0, location_->size());
    return error;
  }
  Status Sync() override { return platform_.SyncDirectory(*location_); }
  Status Lock(std::chrono::milliseconds wait, std::unique_ptr<DirectoryLock>* lock) override {
    platform_.lock_wait = wait;
    return platform_.LockDirectory(*location_, lock);
  }
  Status CheckWritable() override { return platform_.CheckWritable(*location_); }
  Status ProbeLock(LockProbe* probe) override { return platform_.ProbeLock(*location_, probe); }

 private:
  std::string Full(std::string_view name) const { return *location_ + std::string(name); }

  FakePlatform& platform_;
  std::string path_;
  std::shared_ptr<const std::string> location_;
};

class FakeDirectoryLock final : public DirectoryLock {
 public:
  explicit FakeDirectoryLock(FakePlatform& platform) : platform_(platform) { platform_.lock_held = true; }
  ~FakeDirectoryLock() override { platform_.lock_held = false; }

 private:
  FakePlatform& platform_;
};

}  // namespace

std::string_view NameOf(FakeOp op) {
  switch (op) {
    case FakeOp::Sharing: return "sharing";
    case FakeOp::Argument: return "argument";
    case FakeOp::Environment: return "environment";
    case FakeOp::Exists: return "exists";
    case FakeOp::List: return "list";
    case FakeOp::Inspect: return "inspect";
    case FakeOp::Open: return "open";
    case FakeOp::Read: return "read";
    case FakeOp::Rewind: return "rewind";
    case FakeOp::Size: return "size";
    case FakeOp::Seek: return "seek";
    case FakeOp::CloseRead: return "close-read";
    case FakeOp::DropRead: return "drop-read";
    case FakeOp::OpenDirectory: return "open-directory";
    case FakeOp::OpenDirectoryToRead: return "open-directory-to-read";
    case FakeOp::Ownership: return "ownership";
    case FakeOp::CheckReplace: return "check-replace";
    case FakeOp::Create: return "create";
    case FakeOp::Write: return "write";
    case FakeOp::WriteBack: return "write-back";
    case FakeOp::Chmod: return "chmod";
    case FakeOp::Chown: return "chown";
    case FakeOp::SetAcl: return "setfacl";
    case FakeOp::Sync: return "sync";
    case FakeOp::CloseWrite: return "close-write";
    case FakeOp::DropWrite: return "drop-write";
    case FakeOp::Replace: return "replace";
    case FakeOp::KeepAside: return "keep-aside";
    case FakeOp::Remove: return "remove";
    case FakeOp::SyncDirectory: return "sync-directory";
    case FakeOp::Lock: return "lock";
    case FakeOp::CheckWritable: return "check-writable";
    case FakeOp::ProbeLock: return "probe-lock";
    case FakeOp::SetGroups: return "setgroups";
    case FakeOp::SetGid: return "setgid";
    case FakeOp::SetUid: return "setuid";
    case FakeOp::WriteConsole: return "write-console";
    case FakeOp::CloseOutput: return "close-output";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, const FakeCall& call) {
  os << NameOf(call.op);
  if (!call.path.empty()) os << ' ' << call.path;
  if (!call.second_path.empty()) os << ' ' << call.second_path;
  return os;
}

void FakePlatform::AddFile(const std::string& path, std::string bytes, std::uint32_t mode) {
  directories.insert(DirectoryOf(path));
  files[path] = File{std::move(bytes), mode};
}

void FakePlatform::RecordDisk() {
  for (auto& [path, file] : files) file.inode = NewInode();
  disk_start = files;
  disk_events.clear();
  recording_disk_ = true;
}

std::vector<std::string> FakePlatform::FilesIn(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& [path, file] : files) {
    if (DirectoryOf(path) == directory) names.push_back(path.substr(directory.size()));
  }
  return names;
}

namespace {

// A call recorded as the other kind would pass every sweep unseen: the test is wrong, and
// stops at once.
void RequireKind(FakeOp op, bool failable) {
  if (IsFailable(op) == failable) return;
  std::fprintf(stderr, "fake platform: %.*s is %s kFailableOps but was called as %s\n",
               static_cast<int>(NameOf(op).size()), NameOf(op).data(), failable ? "not in" : "in",
               failable ? "failable" : "unfailable");
  std::abort();
}

}  // namespace

void FakePlatform::Note(FakeOp op, std::string path, std::string second_path) {
  FakeCall call{op, std::move(path), std::move(second_path)};
  if (watch) watch(call);
  calls.push_back(std::move(call));
}

void FakePlatform::Record(FakeOp op, std::string path, std::string second_path) {
  RequireKind(op, false);
  Note(op, std::move(path), std::move(second_path));
}

int FakePlatform::Check(FakeOp op, const std::string& path, const std::string& second_path) {
  RequireKind(op, true);
  const bool console = IsConsoleOp(op);
  if (console) {
    console_calls.push_back({op, path, second_path});
  } else {
    Note(op, path, second_path);
    ++failable_calls;
  }
  for (Fault& fault : faults_) {
    if ((fault.op ? *fault.op != op : console) || path.find(fault.path_part) == std::string::npos) continue;
    // A countdown at 0 has run out: the fault has fired, and fires again only if it persists.
    if (fault.countdown > 0 ? --fault.countdown > 0 : !fault.persistent) continue;
    if (fault.out_of_memory) throw std::bad_alloc();
    return fault.error;
  }
  return 0;
}

int FakePlatform::IdentityFailure(IdentityStep step, const std::string& path) {
  switch (step) {
    case IdentityStep::SetGroups: return Check(FakeOp::SetGroups, path);
    case IdentityStep::SetGid: return Check(FakeOp::SetGid, path);
    case IdentityStep::SetUid: return Check(FakeOp::SetUid, path);
  }
  return 0;
}

int FakePlatform::ConsoleFailure(ConsoleCall call, ConsoleStream stream, std::string_view bytes) {
  const std::string name = stream == ConsoleStream::Output ? "standard output" : "standard error";
  switch (call) {
    case ConsoleCall::Write: return Check(FakeOp::WriteConsole, name, std::string(bytes));
    case ConsoleCall::CloseOutput: return Check(FakeOp::CloseOutput, name);
  }
  return 0;
}

void FakePlatform::Record(Asked asked, const std::string& name) {
  switch (asked) {
    case Asked::Sharing: return Record(FakeOp::Sharing);
    case Asked::Argument: return Record(FakeOp::Argument);
    case Asked::Environment: return Record(FakeOp::Environment, name);
  }
}

bool FakePlatform::EntryExists(const std::string& path) {
  Record(FakeOp::Exists, path);
  return files.count(path) != 0 || directories.count(path + "/") != 0;
}

std::vector<std::string> FakePlatform::ListDirectory(const std::string& directory) {
  Record(FakeOp::List, directory);
  if (directories.count(directory) == 0) return {};
  return FilesIn(directory);
}

std::optional<EntryAttributes> FakePlatform::InspectEntry(const std::string& path) {
  Record(FakeOp::Inspect, path);
  const auto found = files.find(path);
  if (found != files.end()) {
    const File& file = found->second;
    // A link's own mode says nothing; lstat shows 0777.
    if (file.kind == Kind::LinkToFile) return EntryAttributes{false, 0777, file.owner, file.group, {}};
    return EntryAttributes{file.kind == Kind::Regular, file.mode,           file.owner,
                           file.group,                  file.access_control, file.access_control_error};
  }
  if (directories.count(path + "/") != 0) return EntryAttributes{false, 0755, 0, 0, {}};
  return std::nullopt;
}

std::optional<EntryIdentity> FakePlatform::Identify(const std::string& path) {
  if (files.count(path) == 0 && directories.count(path + "/") == 0) return std::nullopt;
  return EntryIdentity{0, {std::hash<std::string>{}(path), 0}};
}

Status FakePlatform::CheckReplaceable(const std::string& path) {
  if (const int failure = Check(FakeOp::CheckReplace, path)) return failure;
  return directories.count(path + "/") != 0 ? EISDIR : 0;
}

Status FakePlatform::OpenDirectory(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) {
  if (const int failure = Check(FakeOp::OpenDirectory, path)) return failure;
  return Hold(path, directory);
}

Status FakePlatform::OpenDirectoryToRead(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) {
  if (const int failure = Check(FakeOp::OpenDirectoryToRead, path)) return failure;
  return Hold(path, directory);
}

int FakePlatform::Hold(const std::string& path, std::unique_ptr<DirectoryHandle>* directory) {
  // A directory is there when it or one below it is; a name of a file with a separator
  // after it names no directory.
  const auto below = directories.lower_bound(path);
  if (below == directories.end() || below->rfind(path, 0) != 0) {
    return files.count(path.substr(0, path.size() - 1)) != 0 ? ENOTDIR : ENOENT;
  }
  *directory = std::make_unique<FakeDirectory>(*this, path, Track(path));
  return 0;
}

std::shared_ptr<std::string> FakePlatform::Track(const std::string& path) {
  auto location = std::make_shared<std::string>(path);
  held_.push_back(location);
  return location;
}

Expected<DirectoryOwnership> FakePlatform::Ownership(const std::string& directory) {
  if (const int failure = Check(FakeOp::Ownership, directory)) return Status(failure);
  if (directories.count(directory) == 0) return Status(ENOENT);
  const auto found = directory_ownership.find(directory);
  return found != directory_ownership.end() ? found->second : DirectoryOwnership{0, 0, 0755};
}

void FakePlatform::MoveDirectory(const std::string& from, const std::string& to) {
  const auto moved = [&](const std::string& path) { return path.rfind(from, 0) == 0; };
  const auto renamed = [&](const std::string& path) { return to + path.substr(from.size()); };
  std::map<std::string, File> kept;
  for (auto& [path, file] : files) (moved(path) ? kept[renamed(path)] : kept[path]) = std::move(file);
  files = std::move(kept);
  std::set<std::string> kept_directories;
  for (const std::string& path : directories) kept_directories.insert(moved(path) ? renamed(path) : path);
  directories = std::move(kept_directories);
  for (const std::weak_ptr<std::string>& held : held_) {
    if (const std::shared_ptr<std::string> location = held.lock(); location && moved(*location)) *location = renamed(*location);
  }
}

Status FakePlatform::OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  if (const int failure = Check(FakeOp::Open, path)) return failure;
  const auto found = files.find(path);
  if (found == files.end()) return directories.count(path + "/") != 0 ? EISDIR : ENOENT;
  if (found->second.kind == Kind::Special) return EINVAL;
  *file = std::make_unique<FakeReadableFile>(*this, path);
  return 0;
}

Status FakePlatform::CreateTemporary(const std::string& directory, std::string_view stem,
                                  std::unique_ptr<WritableFile>* file) {
  // Exclusively, as on the systems: a name already taken is passed over.
  std::string candidate;
  do {
    char letters[16];
    std::snprintf(letters, sizeof letters, "%0*d", static_cast<int>(kTemporaryRandomSize), ++temporaries_made_);
    candidate = directory + "." + std::string(stem) + "-" + letters + std::string(kTemporaryEnd);
  } while (files.count(candidate) != 0);
  if (const int failure = Check(FakeOp::Create, candidate)) return failure;
  if (directories.count(directory) == 0) return ENOENT;
  // As on the systems, what may run out of memory comes before the file exists.
  auto made = std::make_unique<FakeWritableFile>(*this, candidate);
  File& created = files[candidate];
  created = File{};
  created.mode = 0600;
  created.inode = NewInode();
  *file = std::move(made);
  OnDisk([&] {
    return DiskEvent{.kind = DiskEvent::Create, .call = failable_calls, .path = candidate, .to = {}, .inode = created.inode};
  });
  return 0;
}

Status FakePlatform::ReplaceFile(const std::string& from, const std::string& to) {
  if (const int failure = Check(FakeOp::Replace, from, to)) return failure;
  const auto found = files.find(from);
  if (found == files.end()) return ENOENT;
  File moved = std::move(found->second);
  files.erase(found);
  files[to] = std::move(moved);
  OnDisk([&] { return DiskEvent{.kind = DiskEvent::Rename, .call = failable_calls, .path = from, .to = to}; });
  return 0;
}

Status FakePlatform::KeepAside(const std::string& path, const std::string& stem_path, std::string* aside) {
  aside->clear();
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  const std::string stem = stem_path.substr(directory.size());
  std::string candidate;
  do {
    char letters[16];
    std::snprintf(letters, sizeof letters, "a%0*d", static_cast<int>(kTemporaryRandomSize - 1), ++asides_made_);
    candidate = directory + "." + stem + "-" + letters + std::string(kTemporaryEnd);
  } while (files.count(candidate) != 0);
  if (const int failure = Check(FakeOp::KeepAside, path, candidate)) return failure;
  const auto found = files.find(path);
  if (found == files.end() || !second_names) return 0;
  // One file of two names: the fake's copy carries the same inode, and neither is
  // written again.
  files[candidate] = found->second;
  *aside = candidate;
  OnDisk([&] { return DiskEvent{.kind = DiskEvent::Link, .call = failable_calls, .path = path, .to = candidate}; });
  return 0;
}

Status FakePlatform::RemoveFile(const std::string& path) {
  if (const int failure = Check(FakeOp::Remove, path)) return failure;
  if (files.erase(path) == 0) return ENOENT;
  OnDisk([&] { return DiskEvent{.kind = DiskEvent::Remove, .call = failable_calls, .path = path, .to = {}}; });
  return 0;
}

Status FakePlatform::SyncDirectory(const std::string& directory) {
  if (const int failure = Check(FakeOp::SyncDirectory, directory)) return failure;
  if (directories.count(directory) == 0) return ENOENT;
  OnDisk([&] {
    return DiskEvent{.kind = DiskEvent::SyncDirectory, .call = failable_calls, .path = directory, .to = {}};
  });
  return 0;
}

Status FakePlatform::LockDirectory(const std::string& directory, std::unique_ptr<DirectoryLock>* lock) {
  if (const int failure = Check(FakeOp::Lock, directory)) return failure;
  if (directories.count(directory) == 0) return ENOENT;
  std::string lock_path = directory;
  lock_path += kLockFileName;
  const auto made = files.try_emplace(lock_path);
  if (made.second) {
    File& lock_file = made.first->second;
    lock_file.mode = 0660;
    lock_file.inode = NewInode();
    OnDisk([&] {
      return DiskEvent{.kind = DiskEvent::Create, .call = failable_calls, .path = lock_path, .to = {}, .inode = lock_file.inode};
    });
  }
  if (lock_busy) return kLockStillHeld;
  if (locks_offered) *lock = std::make_unique<FakeDirectoryLock>(*this);
  return 0;
}

Status FakePlatform::CheckWritable(const std::string& directory) {
  if (const int failure = Check(FakeOp::CheckWritable, directory)) return failure;
  return directories.count(directory) == 0 ? ENOENT : 0;
}

Status FakePlatform::ProbeLock(const std::string& directory, LockProbe* probe) {
  *probe = LockProbe::Free;
  if (const int failure = Check(FakeOp::ProbeLock, directory)) return failure;
  if (lock_busy) *probe = LockProbe::Held;
  else if (!locks_offered) *probe = LockProbe::NotOffered;
  return 0;
}

}  // namespace tarnwick
