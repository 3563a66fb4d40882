#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  void WriteFile(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
    ::chmod((dir_ + name).c_str(), mode);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  std::unique_ptr<Platform> platform_ = MakeSystemPlatform(0, nullptr);
  ScopedTempDir temp_dir_{"tarnwick-platform"};
  const std::string& dir_ = temp_dir_.Path();
};

TEST_F(PosixPlatformTest, FirstArgumentIsArgvOneOrEmpty) {
  char program[] = "tarnwick";
  char help[] = "/?";
  char second[] = "HELP";
  char* with_arguments[] = {program, help, second, nullptr};
  char* without[] = {program, nullptr};
  EXPECT_EQ(MakeSystemPlatform(3, with_arguments)->FirstArgument(), "/?");
  EXPECT_EQ(MakeSystemPlatform(1, without)->FirstArgument(), "");
  EXPECT_TRUE(platform_->SharingAvailable());
  EXPECT_EQ(platform_->DirectorySeparator(), '/');
}

TEST_F(PosixPlatformTest, ReadsWholeFileInPieces) {
  WriteFile("log", std::string(1000, 'x'), 0444);
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(platform_->OpenForReading(dir_ + "log", &file), 0);
  std::size_t total = 0;
  char buffer[300];
  for (std::size_t got = 1; got != 0; total += got) ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(PosixPlatformTest, OpenFailuresCarryTheirErrorNumber) {
  fs::create_directory(dir_ + "sub");
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(platform_->OpenForReading(dir_ + "missing", &file), ENOENT);
  EXPECT_EQ(platform_->OpenForReading(dir_ + "sub", &file), EISDIR);
  // A NUL would cut the name at the system boundary and open another file.
  WriteFile("a", "x");
  EXPECT_EQ(platform_->OpenForReading(dir_ + "a" + std::string(1, '\0') + "b", &file), EINVAL);
  EXPECT_EQ(file, nullptr);
}

TEST_F(PosixPlatformTest, ListsEntriesAndSeesLinksAsThemselves) {
  WriteFile("LASTCALL.BBS", "");
  fs::create_symlink(dir_ + "nowhere", dir_ + "dangling");
  std::vector<std::string> names = platform_->ListDirectory(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LASTCALL.BBS", "dangling"}));
  EXPECT_TRUE(platform_->EntryExists(dir_ + "dangling"));
  EXPECT_FALSE(platform_->EntryExists(dir_ + "lastcall.bbs"));
  EXPECT_TRUE(platform_->ListDirectory(dir_ + "missing/").empty());
}

TEST_F(PosixPlatformTest, TemporaryFileIsNewHiddenAndDefaultMode) {
  const mode_t old_mask = ::umask(027);
  std::unique_ptr<WritableFile> first, second;
  ASSERT_EQ(platform_->CreateTemporary(dir_, "lastnod.ans", &first), 0);
  ASSERT_EQ(platform_->CreateTemporary(dir_, "lastnod.ans", &second), 0);
  ::umask(old_mask);
  const std::string first_path = first->Path();
  const std::string second_path = second->Path();
  EXPECT_NE(first_path, second_path);
  const std::string name = first_path.substr(dir_.size());
  EXPECT_EQ(name.rfind(".lastnod.ans-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  EXPECT_EQ(ModeOf(first_path), 0640u);
  EXPECT_EQ(first->Write("abc", 3), 0);
  EXPECT_EQ(first->Sync(), 0);
  EXPECT_EQ(first->Close(), 0);
  EXPECT_EQ(fs::file_size(first_path), 3u);
}

TEST_F(PosixPlatformTest, WriteBackHintBetweenWritesKeepsEveryByteInOrder) {
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(platform_->CreateTemporary(dir_, "lasthum.asc", &file), 0);
  const std::string path = file->Path();
  file->StartWriteBack();  // nothing written yet
  const std::string first(256 * 1024, 'a');
  const std::string second = "tail of the last row\r\n";
  ASSERT_EQ(file->Write(first.data(), first.size()), 0);
  file->StartWriteBack();
  file->StartWriteBack();  // again, while the first may still be on its way
  ASSERT_EQ(file->Write(second.data(), second.size()), 0);
  file->StartWriteBack();
  EXPECT_EQ(file->Sync(), 0);
  EXPECT_EQ(file->Close(), 0);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), first.size() + second.size());
  EXPECT_TRUE(bytes == first + second);
}

TEST_F(PosixPlatformTest, TemporaryFileInMissingDirectoryFails) {
  std::unique_ptr<WritableFile> file;
  EXPECT_EQ(platform_->CreateTemporary(dir_ + "missing/", "lastnod.ans", &file), ENOENT);
  EXPECT_EQ(file, nullptr);
}

TEST_F(PosixPlatformTest, ReplacementKeepsTheReplacedFilesPermissions) {
  WriteFile("lastnod.ans", "old", 0600);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(platform_->CreateTemporary(dir_, "lastnod.ans", &file), 0);
  const std::string path = file->Path();
  ASSERT_EQ(file->Write("new", 3), 0);
  const std::optional<EntryAttributes> old = platform_->InspectEntry(dir_ + "lastnod.ans");
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->regular_file);
  EXPECT_EQ(platform_->InspectEntry(dir_ + "no-such-file"), std::nullopt);
  ASSERT_EQ(file->SetPermissions(old->permissions), 0);
  ASSERT_EQ(file->Close(), 0);
  ASSERT_EQ(platform_->ReplaceFile(path, dir_ + "lastnod.ans"), 0);
  EXPECT_EQ(ModeOf(dir_ + "lastnod.ans"), 0600u);
  std::ifstream in(dir_ + "lastnod.ans");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(platform_->RemoveFile(path), ENOENT);
}

// A FIFO would wait for a writer, a device never end or act on being opened: only what
// is a regular file, through links, is opened, and at once.
TEST_F(PosixPlatformTest, OnlyRegularFilesAreOpenedForReading) {
  WriteFile("log", "x");
  ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir_ + "log", dir_ + "link-to-log");
  fs::create_symlink(dir_ + "fifo", dir_ + "link-to-fifo");
  fs::create_symlink("/dev/zero", dir_ + "link-to-zero");
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {dir_ + "log", 0},
      {dir_ + "link-to-log", 0},
      {dir_ + "fifo", EINVAL},
      {dir_ + "link-to-fifo", EINVAL},
      {dir_ + "link-to-zero", EINVAL},
      {"/dev/zero", EINVAL},
      {"/dev/null", EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<ReadableFile> file;
    EXPECT_EQ(platform_->OpenForReading(c.path, &file), c.error);
    EXPECT_EQ(file != nullptr, c.error == 0);
    if (file) {
      // Read as any file is: waiting for bytes, not failing with EAGAIN.
      char byte = 0;
      std::size_t got = 0;
      EXPECT_EQ(file->Read(&byte, 1, &got), 0);
      EXPECT_EQ(got, 1u);
    }
  }
}

TEST_F(PosixPlatformTest, InspectEntryLooksAtTheEntryItself) {
  WriteFile("setuid", "x", 04755);
  fs::create_symlink(dir_ + "setuid", dir_ + "link");
  const std::optional<EntryAttributes> file = platform_->InspectEntry(dir_ + "setuid");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->regular_file);
  EXPECT_EQ(file->permissions, 04755u);
  EXPECT_EQ(file->owner, ::geteuid());
  const std::optional<EntryAttributes> link = platform_->InspectEntry(dir_ + "link");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->regular_file);
}

TEST_F(PosixPlatformTest, OwnershipKeepsAGroupOfTheUser) {
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(platform_->CreateTemporary(dir_, "lastnod.ans", &file), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file->Path().c_str(), &st), 0);
  EXPECT_EQ(file->SetOwnership({true, 0644, static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid)}), 0);
  if (::geteuid() != 0) {
    // A group the user is not a member of cannot be given.
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    gid_t other = 0;
    while (other == ::getegid() || std::find(groups.begin(), groups.end(), other) != groups.end()) ++other;
    EXPECT_EQ(file->SetOwnership({true, 0644, 0, static_cast<std::uint32_t>(other)}), EPERM);
  } else {
    // Root gives the file away too.
    EXPECT_EQ(file->SetOwnership({true, 0644, 65534, 65534}), 0);
    ASSERT_EQ(::stat(file->Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(platform_->RemoveFile(file->Path()), 0);
}

TEST_F(PosixPlatformTest, DirectorySync) {
  EXPECT_EQ(platform_->SyncDirectory(dir_), 0);
  EXPECT_EQ(platform_->SyncDirectory(dir_ + "missing/"), ENOENT);
}

// Whether another process could take the lock on `path` now.
bool LockFree(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixPlatformTest, DirectoryLockIsHeldWhileItLivesAndItsFileStays) {
  const std::string lock_file = dir_ + ".tarnwick.lock";
  {
    std::unique_ptr<DirectoryLock> lock;
    ASSERT_EQ(platform_->LockDirectory(dir_, &lock), 0);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(fs::is_regular_file(lock_file));
    EXPECT_FALSE(LockFree(lock_file));
  }
  EXPECT_TRUE(LockFree(lock_file));
  // One made by another user, who left it read-only, serves as well.
  ASSERT_EQ(::chmod(lock_file.c_str(), 0444), 0);
  std::unique_ptr<DirectoryLock> again;
  ASSERT_EQ(platform_->LockDirectory(dir_, &again), 0);
  EXPECT_NE(again, nullptr);
  EXPECT_FALSE(LockFree(lock_file));
}

TEST_F(PosixPlatformTest, LockFileThatCannotBeMadeIsAnError) {
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(platform_->LockDirectory(dir_ + "missing/", &lock), ENOENT);
  // Never through a link, never waiting on a FIFO.
  fs::create_directory(dir_ + "linked");
  fs::create_symlink(dir_ + "elsewhere", dir_ + "linked/.tarnwick.lock");
  EXPECT_EQ(platform_->LockDirectory(dir_ + "linked/", &lock), ELOOP);
  EXPECT_FALSE(fs::exists(dir_ + "elsewhere"));
  fs::create_directory(dir_ + "fifo");
  ASSERT_EQ(::mkfifo((dir_ + "fifo/.tarnwick.lock").c_str(), 0644), 0);
  EXPECT_EQ(platform_->LockDirectory(dir_ + "fifo/", &lock), EINVAL);
  EXPECT_EQ(lock, nullptr);
}

// In a child: makes the platform, writes two temporary files and puts one in a
// bulletin's place, then gets `signal`.
void KilledWhileWriting(const std::string& dir, int signal) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<WritableFile> done, open;
  if (platform->CreateTemporary(dir, "lastnod.ans", &done) != 0 ||
      platform->CreateTemporary(dir, "lastnod.asc", &open) != 0 || done->Write("new", 3) != 0 ||
      done->Close() != 0 || platform->ReplaceFile(done->Path(), dir + "lastnod.ans") != 0 ||
      open->Write("half", 4) != 0) {
    ::_exit(1);
  }
  ::raise(signal);
  ::_exit(2);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The run's temporary files go, the bulletins already replaced stay, and the process
// ends by the signal, as the caller should see.
TEST_F(PosixPlatformTest, EndingSignalRemovesTheTemporaryFilesAndEndsByTheSignal) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove_all(dir_ + "txt");
    fs::create_directory(dir_ + "txt");
    const std::string txt = dir_ + "txt/";
    EXPECT_EXIT(KilledWhileWriting(txt, signal), testing::KilledBySignal(signal), "");
    EXPECT_EQ(Names(txt), std::vector<std::string>{"lastnod.ans"});
  }
}

// In a child: ignores SIGHUP, as nohup does, makes the platform and gets SIGHUP.
void HangUpIgnored(const std::string& dir) {
  ::signal(SIGHUP, SIG_IGN);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<WritableFile> file;
  if (platform->CreateTemporary(dir, "lastnod.ans", &file) != 0) ::_exit(1);
  ::raise(SIGHUP);
  ::_exit(3);
}

// nohup and background jobs ignore a signal for the program: it stays ignored.
TEST_F(PosixPlatformTest, IgnoredSignalStaysIgnored) {
  EXPECT_EXIT(HangUpIgnored(dir_), testing::ExitedWithCode(3), "");
}

// In a child: writes more than the file-size limit allows; exits 0 on EFBIG.
void WriteOverTheLimit(const std::string& dir) {
  struct rlimit limit {};
  limit.rlim_cur = 1024;
  limit.rlim_max = 1024;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<WritableFile> file;
  if (platform->CreateTemporary(dir, "lastnod.ans", &file) != 0) ::_exit(1);
  const std::string bytes(4096, 'x');
  ::_exit(file->Write(bytes.data(), bytes.size()) == EFBIG ? 0 : 2);
}

// Over a file-size limit a write fails with EFBIG instead of the process being killed.
TEST_F(PosixPlatformTest, WriteOverTheFileSizeLimitFails) {
  EXPECT_EXIT(WriteOverTheLimit(dir_), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick
