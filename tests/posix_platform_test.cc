#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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

  // Opens the file `path` for reading through its directory, as the run opens the files
  // of the BBS home; the error of whichever step fails.
  int OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
    const std::size_t name_start = path.rfind('/') + 1;
    std::unique_ptr<DirectoryHandle> directory;
    if (const int error = platform_->OpenDirectoryToRead(path.substr(0, name_start), &directory)) return error;
    return directory->OpenForReading(path.substr(name_start), file);
  }
  // The test directory, or `sub` in it, opened as a run opens the BBS home.
  std::unique_ptr<DirectoryHandle> OpenToRead(const std::string& sub = "") {
    std::unique_ptr<DirectoryHandle> directory;
    EXPECT_EQ(platform_->OpenDirectoryToRead(dir_ + sub, &directory), 0);
    return directory;
  }

  // A directory "bbs" here holding tarnwick.cfg of `bytes`, given `mode`, opened to read
  // as the run opens the BBS home; nothing when it cannot be.
  std::unique_ptr<DirectoryHandle> HeldHome(const std::string& bytes, mode_t mode) {
    fs::create_directory(dir_ + "bbs");
    std::ofstream(dir_ + "bbs/tarnwick.cfg", std::ios::binary) << bytes;
    EXPECT_EQ(::chmod((dir_ + "bbs").c_str(), mode), 0);
    return OpenToRead("bbs/");
  }

  // The test directory, or `sub` in it, opened as a run opens its bulletin directory.
  std::unique_ptr<DirectoryHandle> Open(const std::string& sub = "") {
    std::unique_ptr<DirectoryHandle> directory;
    EXPECT_EQ(platform_->OpenDirectory(dir_ + sub, &directory), 0);
    return directory;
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
  ASSERT_EQ(OpenForReading(dir_ + "log", &file), 0);
  std::size_t total = 0;
  char buffer[300];
  for (std::size_t got = 1; got != 0; total += got) ASSERT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(PosixPlatformTest, OpenFailuresCarryTheirErrorNumber) {
  fs::create_directory(dir_ + "sub");
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(OpenForReading(dir_ + "missing", &file), ENOENT);
  EXPECT_EQ(OpenForReading(dir_ + "sub", &file), EISDIR);
  // A NUL would cut the name at the system boundary and open another file.
  WriteFile("a", "x");
  EXPECT_EQ(OpenForReading(dir_ + "a" + std::string(1, '\0') + "b", &file), EINVAL);
  EXPECT_EQ(file, nullptr);
}

TEST_F(PosixPlatformTest, ListsEntriesAndSeesLinksAsThemselves) {
  WriteFile("LASTCALL.BBS", "");
  fs::create_symlink(dir_ + "nowhere", dir_ + "dangling");
  const std::unique_ptr<DirectoryHandle> home = OpenToRead();
  ASSERT_NE(home, nullptr);
  std::vector<std::string> names = home->ListNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LASTCALL.BBS", "dangling"}));
  EXPECT_TRUE(home->EntryExists("dangling"));
  EXPECT_FALSE(home->EntryExists("lastcall.bbs"));
  // A directory that is not there has no names to list.
  std::unique_ptr<DirectoryHandle> missing;
  EXPECT_EQ(platform_->OpenDirectoryToRead(dir_ + "missing/", &missing), ENOENT);
}

// A directory opened to read is the one held, whatever its name leads to later: a
// directory swapped in under its name changes nothing read through it.
TEST_F(PosixPlatformTest, ADirectoryHeldToReadIsTheOneOpenedWhateverTakesItsName) {
  const std::unique_ptr<DirectoryHandle> home = HeldHome("held", 0750);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->Path(), dir_ + "bbs/");
  fs::rename(dir_ + "bbs", dir_ + "bbs.away");
  fs::create_directory(dir_ + "bbs");
  std::ofstream(dir_ + "bbs/TARNWICK.CFG", std::ios::binary) << "other";
  std::ofstream(dir_ + "bbs/lastcall.bbs", std::ios::binary) << "other";
  ASSERT_EQ(::chmod((dir_ + "bbs").c_str(), 0777), 0);

  EXPECT_EQ(home->ListNames(), std::vector<std::string>{"tarnwick.cfg"});
  EXPECT_FALSE(home->EntryExists("lastcall.bbs"));
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(home->OpenForReading("lastcall.bbs", &file), ENOENT);
  ASSERT_EQ(home->OpenForReading("tarnwick.cfg", &file), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "held");
  const Expected<DirectoryOwnership> ownership = home->Ownership();
  ASSERT_FALSE(ownership.Failed()) << ownership.Failure();
  EXPECT_EQ(ownership->permissions, 0750u);
  EXPECT_EQ(ownership->owner, ::geteuid());
}

// A directory opened to read asks for no right on itself: one that may only be searched
// gives its files as their full names do, and lists no names.
TEST_F(PosixPlatformTest, ADirectoryThatMayOnlyBeSearchedIsOpenedToRead) {
  const std::unique_ptr<DirectoryHandle> home = HeldHome("x", 0100);
  ASSERT_NE(home, nullptr);
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(home->OpenForReading("tarnwick.cfg", &file), 0);
  EXPECT_TRUE(home->EntryExists("tarnwick.cfg"));
  if (::geteuid() != 0) {
    EXPECT_TRUE(home->ListNames().empty());
  }
  ASSERT_EQ(::chmod((dir_ + "bbs").c_str(), 0700), 0);
}

// Readable by its owner alone until its pass gives it the bulletin's own mode, so that
// the rows of a bulletin meant for fewer readers are never open to all meanwhile.
TEST_F(PosixPlatformTest, TemporaryFileIsNewHiddenAndItsOwnersAlone) {
  const mode_t old_mask = ::umask(0);
  std::unique_ptr<WritableFile> first, second;
  const std::unique_ptr<DirectoryHandle> directory = Open();
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &first), 0);
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &second), 0);
  ::umask(old_mask);
  const std::string first_path = dir_ + first->Name();
  const std::string second_path = dir_ + second->Name();
  EXPECT_NE(first_path, second_path);
  const std::string& name = first->Name();
  EXPECT_EQ(name.rfind(".lastnod.ans-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  EXPECT_EQ(ModeOf(first_path), 0600u);
  EXPECT_EQ(platform_->CreationMask(), static_cast<std::uint32_t>(old_mask));
  EXPECT_EQ(first->Write("abc", 3), 0);
  EXPECT_EQ(first->Sync(), 0);
  EXPECT_EQ(first->Close(), 0);
  EXPECT_EQ(fs::file_size(first_path), 3u);
}

// A file kept aside gets a second name of a temporary's pattern, the same file, so that
// it can be put back in its place; no entry, no second name.
TEST_F(PosixPlatformTest, AFileKeptAsideIsTheSameFileUnderATemporarysName) {
  WriteFile("LASTNOD.ANS", "yesterday");
  const std::unique_ptr<DirectoryHandle> directory = Open();
  std::string aside;
  ASSERT_EQ(directory->KeepAside("LASTNOD.ANS", "lastnod.ans", &aside), 0);
  EXPECT_EQ(aside.rfind(".lastnod.ans-", 0), 0u) << aside;
  EXPECT_EQ(aside.size(), std::string(".lastnod.ans-12345678.tmp").size()) << aside;
  EXPECT_TRUE(fs::equivalent(dir_ + aside, dir_ + "LASTNOD.ANS"));
  WriteFile("new", "today");
  ASSERT_EQ(directory->ReplaceFile("new", "LASTNOD.ANS"), 0);
  ASSERT_EQ(directory->ReplaceFile(aside, "LASTNOD.ANS"), 0);
  std::ifstream in(dir_ + "LASTNOD.ANS");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "yesterday");
  EXPECT_FALSE(fs::exists(dir_ + aside));
  EXPECT_EQ(directory->KeepAside("lasthum.ans", "lasthum.ans", &aside), 0);
  EXPECT_EQ(aside, "");
}

// A file of the longest name an entry holds is replaced too: its temporary's name, which
// adds 14 bytes, is cut to fit, between two characters.
TEST_F(PosixPlatformTest, ATemporarysNameFitsWhereItsTargetsFits) {
  const std::string long_ascii(255, 'p');
  // 127 two-byte characters and one byte: a cut at 241 bytes would split the 121st.
  std::string long_utf8;
  for (int i = 0; i < 127; ++i) long_utf8 += "\xC3\xA9";
  long_utf8 += "x";
  struct Case {
    std::string name;
    std::size_t stem;  // bytes of the name that the temporary's name keeps
  };
  for (const Case& c : {Case{long_ascii, 241}, Case{long_utf8, 240}}) {
    const std::string& name = c.name;
    SCOPED_TRACE(c.stem);
    const std::unique_ptr<DirectoryHandle> directory = Open();
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(directory->CreateTemporary(name, &file), 0);
    const std::string temporary = file->Name();
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(temporary.substr(0, c.stem + 2), "." + name.substr(0, c.stem) + "-") << "cut between two characters";
    EXPECT_EQ(file->Close(), 0);
    ASSERT_EQ(directory->ReplaceFile(temporary, name), 0);
    EXPECT_TRUE(fs::is_regular_file(dir_ + name));
    EXPECT_EQ(fs::remove(dir_ + name), true);
  }
}

// A file already at the name a temporary would get stays as it is: the temporary takes
// another name. A child, which holds a copy of the directory's choice of names, makes the
// next one the sysop's file.
TEST_F(PosixPlatformTest, FileAtATemporarysWouldBeNameIsLeftAlone) {
  const std::unique_ptr<DirectoryHandle> directory = Open();
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<WritableFile> planted;
    const bool ok = directory->CreateTemporary("lastnod.ans", &planted) == 0 && planted->Write("the sysop's", 11) == 0 &&
                    planted->Close() == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> planted = Names(dir_);
  ASSERT_EQ(planted.size(), 1u);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &file), 0);
  EXPECT_NE(file->Name(), planted[0]);
  EXPECT_EQ(file->Write("new", 3), 0);
  EXPECT_EQ(file->Close(), 0);
  std::ifstream in(dir_ + planted[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the sysop's");
  EXPECT_EQ(directory->RemoveFile(file->Name()), 0);
}

TEST_F(PosixPlatformTest, WriteBackHintBetweenWritesKeepsEveryByteInOrder) {
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(Open()->CreateTemporary("lasthum.asc", &file), 0);
  const std::string path = dir_ + file->Name();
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

TEST_F(PosixPlatformTest, MissingDirectoryCannotBeOpened) {
  std::unique_ptr<DirectoryHandle> directory;
  EXPECT_EQ(platform_->OpenDirectory(dir_ + "missing/", &directory), ENOENT);
  WriteFile("file", "x");
  EXPECT_EQ(platform_->OpenDirectory(dir_ + "file/", &directory), ENOTDIR);
  EXPECT_EQ(platform_->OpenDirectory(dir_ + std::string(1, '\0') + "/", &directory), EINVAL);
  EXPECT_EQ(directory, nullptr);
}

// Names in an open directory are single entries: a path would reach another directory.
TEST_F(PosixPlatformTest, NamesThatAreNotOneEntryAreRefused) {
  fs::create_directory(dir_ + "sub");
  const std::unique_ptr<DirectoryHandle> directory = Open();
  std::unique_ptr<WritableFile> file;
  for (const std::string& name : std::vector<std::string>{"sub/x", "..", ".", "", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(directory->CreateTemporary(name, &file), EINVAL);
    EXPECT_EQ(directory->RemoveFile(name), EINVAL);
    EXPECT_EQ(directory->ReplaceFile(name, "x"), EINVAL);
    EXPECT_EQ(directory->InspectEntry(name), std::nullopt);
  }
  EXPECT_EQ(file, nullptr);
}

TEST_F(PosixPlatformTest, ReplacementKeepsTheReplacedFilesPermissions) {
  WriteFile("lastnod.ans", "old", 0640);
  const std::unique_ptr<DirectoryHandle> directory = Open();
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &file), 0);
  const std::string name = file->Name();
  ASSERT_EQ(file->Write("new", 3), 0);
  const std::optional<EntryAttributes> old = directory->InspectEntry("lastnod.ans");
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->regular_file);
  EXPECT_EQ(directory->InspectEntry("no-such-file"), std::nullopt);
  ASSERT_EQ(file->SetPermissions(old->permissions), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(directory->CheckReplaceable("lastnod.ans"), 0);
  ASSERT_EQ(directory->ReplaceFile(name, "lastnod.ans"), 0);
  EXPECT_EQ(ModeOf(dir_ + "lastnod.ans"), 0640u);
  std::ifstream in(dir_ + "lastnod.ans");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_FALSE(fs::exists(dir_ + name));
  EXPECT_EQ(directory->RemoveFile(name), ENOENT);
}

// Renaming over a directory fails; found before any rename, a set fails whole.
TEST_F(PosixPlatformTest, DirectoryInABulletinsPlaceCannotBeReplaced) {
  fs::create_directory(dir_ + "lastnod.avt");
  WriteFile("lastnod.ans", "old");
  ::mkfifo((dir_ + "lastnod.asc").c_str(), 0644);
  const std::unique_ptr<DirectoryHandle> directory = Open();
  EXPECT_EQ(directory->CheckReplaceable("lastnod.avt"), EISDIR);
  EXPECT_EQ(directory->CheckReplaceable("lastnod.ans"), 0);
  EXPECT_EQ(directory->CheckReplaceable("lastnod.asc"), 0);
  EXPECT_EQ(directory->CheckReplaceable("missing"), 0);
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory->CreateTemporary("lastnod.avt", &file), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(directory->ReplaceFile(file->Name(), "lastnod.avt"), EISDIR);
}

// The directory is looked up once: swapped for a link to another one afterwards (by a
// user who may write its parent), it still gets every file and loses the ones it gives
// up, and the other gets none.
TEST_F(PosixPlatformTest, DirectorySwappedForALinkStillGetsTheFiles) {
  fs::create_directory(dir_ + "pub");
  fs::create_directory(dir_ + "elsewhere");
  const std::unique_ptr<DirectoryHandle> directory = Open("pub/");
  fs::rename(dir_ + "pub", dir_ + "pub.real");
  fs::create_directory_symlink(dir_ + "elsewhere", dir_ + "pub");
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory->CreateTemporary("lasthum.ans", &file), 0);
  ASSERT_EQ(file->Close(), 0);
  ASSERT_EQ(directory->ReplaceFile(file->Name(), "lasthum.ans"), 0);
  // A temporary given up goes from the directory it was made in.
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &file), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(directory->RemoveFile(file->Name()), 0);
  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(directory->Lock(std::chrono::milliseconds(0), &lock), 0);
  EXPECT_EQ(directory->Sync(), 0);
  EXPECT_EQ(Names(dir_ + "pub.real"), (std::vector<std::string>{".tarnwick.lock", "lasthum.ans"}));
  EXPECT_TRUE(Names(dir_ + "elsewhere").empty());
  EXPECT_EQ(directory->Path(), dir_ + "pub/");
}

// The read of a second list starts again at the first byte of the same file.
TEST_F(PosixPlatformTest, RewoundFileIsReadAgainFromItsStart) {
  WriteFile("log", "abc");
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(OpenForReading(dir_ + "log", &file), 0);
  char bytes[8];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, &got), 0);
  // Replaced under its name meanwhile: the open file is still the one read.
  fs::remove(dir_ + "log");
  WriteFile("log", "other");
  ASSERT_EQ(file->Rewind(), 0);
  ASSERT_EQ(file->Read(bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "abc");
}

// Finding the newest calls: the size of the open file as it grows, and reads from any
// offset, past the end too.
TEST_F(PosixPlatformTest, OpenFileTellsItsSizeAndIsReadFromAnyOffset) {
  WriteFile("log", "abcdef");
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(OpenForReading(dir_ + "log", &file), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), 0);
  EXPECT_EQ(size, 6U);
  std::ofstream(dir_ + "log", std::ios::binary | std::ios::app) << "gh";
  ASSERT_EQ(file->Size(&size), 0);
  EXPECT_EQ(size, 8U);
  char bytes[8];
  std::size_t got = 0;
  ASSERT_EQ(file->Seek(4), 0);
  ASSERT_EQ(file->Read(bytes, 2, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "ef");
  ASSERT_EQ(file->Seek(1), 0);
  ASSERT_EQ(file->Read(bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(std::string(bytes, got), "bcdefgh");
  ASSERT_EQ(file->Seek(100), 0);
  ASSERT_EQ(file->Read(bytes, sizeof bytes, &got), 0);
  EXPECT_EQ(got, 0U);
  EXPECT_EQ(file->Close(), 0);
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
    EXPECT_EQ(OpenForReading(c.path, &file), c.error);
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
  const std::unique_ptr<DirectoryHandle> directory = Open();
  const std::optional<EntryAttributes> file = directory->InspectEntry("setuid");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->regular_file);
  EXPECT_EQ(file->permissions, 04755u);
  EXPECT_EQ(file->owner, ::geteuid());
  const std::optional<EntryAttributes> link = directory->InspectEntry("link");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->regular_file);
}

TEST_F(PosixPlatformTest, OwnershipKeepsAGroupOfTheUser) {
  const std::unique_ptr<DirectoryHandle> directory = Open();
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(directory->CreateTemporary("lastnod.ans", &file), 0);
  const std::string path = dir_ + file->Name();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(file->SetOwnership({true, 0644, static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid), {}}), 0);
  if (::geteuid() != 0) {
    // A group the user is not a member of cannot be given.
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    gid_t other = 0;
    while (other == ::getegid() || std::find(groups.begin(), groups.end(), other) != groups.end()) ++other;
    EXPECT_EQ(file->SetOwnership({true, 0644, 0, static_cast<std::uint32_t>(other), {}}), EPERM);
  } else {
    // Root gives the file away too.
    EXPECT_EQ(file->SetOwnership({true, 0644, 65534, 65534, {}}), 0);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(directory->RemoveFile(file->Name()), 0);
}

TEST_F(PosixPlatformTest, DirectorySync) { EXPECT_EQ(Open()->Sync(), 0); }

// The descriptor this process holds on the directory `path`, -1 when none.
int DescriptorOf(const std::string& path) {
  const fs::path wanted = fs::canonical(path);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(fd.path(), error) == wanted && !error) return std::stoi(fd.path().filename().string());
  }
  return -1;
}

constexpr int kNoFilterHere = 125;

// A child opens the directory, has the sync of that descriptor fail with `error` and
// exits with what the sync returned.
int SyncReturnsUnder(Platform& platform, const std::string& dir, int error) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<DirectoryHandle> directory;
    if (platform.OpenDirectory(dir, &directory) != 0) ::_exit(126);
    const int fd = DescriptorOf(dir);
    if (fd < 0) ::_exit(127);
    if (!InstallSyscallFilter({FailingCall::Fsync, error, fd})) ::_exit(kNoFilterHere);
    ::_exit(directory->Sync());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sync of the directory itself is made, and its failure reported, except EINVAL: a
// file system that cannot sync a directory says so, and nothing more can be done.
TEST_F(PosixPlatformTest, DirectorySyncErrors) {
  struct Case {
    int error;
    int returned;
  };
  for (const Case& c : {Case{EINVAL, 0}, Case{EIO, EIO}, Case{ENOSPC, ENOSPC}}) {
    SCOPED_TRACE(strerror(c.error));
    const int returned = SyncReturnsUnder(*platform_, dir_, c.error);
    if (returned == kNoFilterHere) GTEST_SKIP() << "no system-call filter can be installed here";
    EXPECT_EQ(returned, c.returned);
  }
}

// Whether another process could take a lock on `path` now: a shared one, which even a
// shared lock held elsewhere would allow, so that only an exclusive one shows as held.
bool LockFree(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PosixPlatformTest, DirectoryLockIsHeldWhileItLivesAndItsFileStays) {
  const std::string lock_file = dir_ + ".tarnwick.lock";
  const mode_t old_mask = ::umask(0);
  {
    std::unique_ptr<DirectoryLock> lock;
    ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &lock), 0);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(fs::is_regular_file(lock_file));
    EXPECT_FALSE(LockFree(lock_file));
  }
  ::umask(old_mask);
  EXPECT_TRUE(LockFree(lock_file));
  // Only those who may write the directory may open it, and so hold the lock.
  EXPECT_EQ(ModeOf(lock_file), 0660u);
  // One made by another user, who left it read-only, serves as well.
  ASSERT_EQ(::chmod(lock_file.c_str(), 0444), 0);
  std::unique_ptr<DirectoryLock> again;
  const std::unique_ptr<DirectoryHandle> directory = Open();
  ASSERT_EQ(directory->Lock(std::chrono::milliseconds(0), &again), 0);
  EXPECT_NE(again, nullptr);
  EXPECT_FALSE(LockFree(lock_file));
}

// Whoever holds the lock (another run, or anyone who may open the file) holds up a run
// only for the wait it was given.
// A lock file left open to others (by an older run, say) is closed to them again.
TEST_F(PosixPlatformTest, ExistingLockFileIsTightenedWhereTheRunMay) {
  const std::string lock_file = dir_ + ".tarnwick.lock";
  // Only what others were given is taken away: no permission is added.
  const std::pair<mode_t, mode_t> kModes[] = {{0644, 0640}, {0666, 0660}, {0600, 0600}, {0444, 0440}, {0604, 0600}};
  for (const auto& [found, tightened] : kModes) {
    SCOPED_TRACE(found);
    WriteFile(".tarnwick.lock", "", found);
    std::unique_ptr<DirectoryLock> held;
    ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &held), 0);
    EXPECT_EQ(ModeOf(lock_file), tightened);
  }
  std::unique_ptr<DirectoryLock> lock;
  if (::geteuid() != 0) return;
  // Root gives it the directory's owner and group, so that the BBS's own runs may
  // open it.
  lock.reset();
  fs::create_directory(dir_ + "bbs");
  ASSERT_EQ(::chown((dir_ + "bbs").c_str(), 65534, 65534), 0);
  ASSERT_EQ(Open("bbs/")->Lock(std::chrono::milliseconds(0), &lock), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "bbs/.tarnwick.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A file holding bytes is no lock file of this program (another of the user's files
// moved there): refused, by a check too, and left as it is.
TEST_F(PosixPlatformTest, LockFileHoldingBytesIsRefusedAsItIs) {
  const std::string lock_file = dir_ + ".tarnwick.lock";
  WriteFile(".tarnwick.lock", "x", 0600);
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(Open()->Lock(std::chrono::milliseconds(0), &lock), kLockFileNotEmpty);
  EXPECT_EQ(lock, nullptr);
  LockProbe probe = LockProbe::Free;
  EXPECT_EQ(Open()->ProbeLock(&probe), kLockFileNotEmpty);
  EXPECT_EQ(ModeOf(lock_file), 0600u);
  std::ifstream kept(lock_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");
}

TEST_F(PosixPlatformTest, LockWaitIsBounded) {
  const std::unique_ptr<DirectoryHandle> directory = Open();
  std::unique_ptr<DirectoryLock> held;
  ASSERT_EQ(directory->Lock(std::chrono::milliseconds(0), &held), 0);
  const int fd = ::open((dir_ + ".tarnwick.lock").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  held.reset();
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(Open()->Lock(std::chrono::milliseconds(120), &lock), kLockStillHeld);
  EXPECT_EQ(lock, nullptr);
  ::close(fd);
  EXPECT_EQ(Open()->Lock(std::chrono::milliseconds(0), &lock), 0);
  EXPECT_NE(lock, nullptr);
}

TEST_F(PosixPlatformTest, LockFileThatCannotBeMadeIsAnError) {
  std::unique_ptr<DirectoryLock> lock;
  // Never through a link, never waiting on a FIFO.
  fs::create_directory(dir_ + "linked");
  fs::create_symlink(dir_ + "elsewhere", dir_ + "linked/.tarnwick.lock");
  EXPECT_EQ(Open("linked/")->Lock(std::chrono::milliseconds(0), &lock), kLockFileNotRegular);
  EXPECT_FALSE(fs::exists(dir_ + "elsewhere"));
  fs::create_directory(dir_ + "fifo");
  ASSERT_EQ(::mkfifo((dir_ + "fifo/.tarnwick.lock").c_str(), 0644), 0);
  EXPECT_EQ(Open("fifo/")->Lock(std::chrono::milliseconds(0), &lock), kLockFileNotRegular);
  EXPECT_EQ(lock, nullptr);
}

// A check looks at the lock without making its file or keeping the lock.
TEST_F(PosixPlatformTest, ProbeLockSeesAnotherRunsLockAndMakesNothing) {
  LockProbe probe = LockProbe::Held;
  EXPECT_EQ(Open()->ProbeLock(&probe), 0);
  EXPECT_EQ(probe, LockProbe::Free);
  EXPECT_FALSE(fs::exists(dir_ + ".tarnwick.lock"));

  std::unique_ptr<DirectoryLock> held;
  ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &held), 0);
  EXPECT_EQ(Open()->ProbeLock(&probe), 0);
  EXPECT_EQ(probe, LockProbe::Held);
  held.reset();
  EXPECT_EQ(Open()->ProbeLock(&probe), 0);
  EXPECT_EQ(probe, LockProbe::Free);
  // Given back: a run takes the lock at once.
  EXPECT_EQ(Open()->Lock(std::chrono::milliseconds(0), &held), 0);
  EXPECT_NE(held, nullptr);
  held.reset();

  // What no run could open is an error, as it is to a run; the entry stays as it is.
  fs::create_directory(dir_ + "linked");
  fs::create_symlink(dir_ + "elsewhere", dir_ + "linked/.tarnwick.lock");
  EXPECT_EQ(Open("linked/")->ProbeLock(&probe), kLockFileNotRegular);
  fs::create_directory(dir_ + "fifo");
  ASSERT_EQ(::mkfifo((dir_ + "fifo/.tarnwick.lock").c_str(), 0644), 0);
  EXPECT_EQ(Open("fifo/")->ProbeLock(&probe), kLockFileNotRegular);
  EXPECT_FALSE(fs::exists(dir_ + "elsewhere"));
}

// Whether this user may make files in the directory, asked without making one. Root may
// write anywhere: the user who may not is nobody, in a child that drops to it after the
// directory is open.
TEST_F(PosixPlatformTest, CheckWritableAsksForTheRunsOwnRights) {
  EXPECT_EQ(Open()->CheckWritable(), 0);
  EXPECT_EQ(fs::directory_iterator(dir_), fs::directory_iterator());
  if (::geteuid() != 0) {
    fs::create_directory(dir_ + "read-only");
    ::chmod((dir_ + "read-only").c_str(), 0555);
    EXPECT_EQ(Open("read-only/")->CheckWritable(), EACCES);
    return;
  }
  const std::unique_ptr<DirectoryHandle> directory = Open();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(directory->CheckWritable() == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A member of the directory's group links a file of the BBS user's as the lock file: it
// is no lock file of this program's, and is left as it was, not opened to the group.
TEST_F(PosixPlatformTest, HardLinkPlantedAsTheLockFileIsRefusedAsItIs) {
  const bool root = ::geteuid() == 0;
  fs::create_directory(dir_ + "shared");
  WriteFile("private", "the user's own secret\n", 0600);
  ASSERT_EQ(::link((dir_ + "private").c_str(), (dir_ + "shared/.tarnwick.lock").c_str()), 0);
  if (root) {
    ASSERT_EQ(::chown((dir_ + "shared").c_str(), 65534, 65534), 0);
  }
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(Open("shared/")->Lock(std::chrono::milliseconds(0), &lock), kLockFileLinked);
  EXPECT_EQ(lock, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_gid, ::getegid());
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_TRUE(LockFree(dir_ + "private"));
}

// A run waits on the lock of one file; meanwhile someone removes the lock file, and a
// new run creates another and holds its lock. The waiting run, given the first file's
// lock, must not go on beside the new run: it waits for the lock of the file the name
// now leads to.
TEST_F(PosixPlatformTest, LockOfARemovedLockFileIsTakenAnew) {
  const std::string lock_file = dir_ + ".tarnwick.lock";
  std::unique_ptr<DirectoryLock> first;
  ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &first), 0);
  std::atomic<bool> returned{false};
  int result = -100;
  std::unique_ptr<DirectoryLock> waited;
  std::thread waiting([&] {
    result = Open()->Lock(std::chrono::seconds(20), &waited);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::unlink(lock_file.c_str()), 0);
  const int second = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0660);
  ASSERT_GE(second, 0);
  ASSERT_EQ(::flock(second, LOCK_EX), 0);
  first.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(returned) << "the waiting run went on beside the run holding the new lock file";
  ::close(second);
  waiting.join();
  EXPECT_EQ(result, 0);
  ASSERT_NE(waited, nullptr);
  EXPECT_FALSE(LockFree(lock_file));
}

// flock on NFS is a POSIX lock, which needs a descriptor open for writing: the lock file
// is opened so where the run may write it, and read-only where it may not.
TEST_F(PosixPlatformTest, LockFileIsOpenForWritingWhereTheRunMay) {
  const auto lock_access = [&] {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(entry.path(), error).string() != dir_ + ".tarnwick.lock") continue;
      return ::fcntl(std::stoi(entry.path().filename().string()), F_GETFL) & O_ACCMODE;
    }
    return -1;
  };
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing lock file" : "a new lock file");
    std::unique_ptr<DirectoryLock> lock;
    ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &lock), 0);
    EXPECT_EQ(lock_access(), O_RDWR);
  }
  ASSERT_EQ(::chmod((dir_ + ".tarnwick.lock").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    std::unique_ptr<DirectoryLock> lock;
    ASSERT_EQ(Open()->Lock(std::chrono::milliseconds(0), &lock), 0);
    EXPECT_EQ(lock_access(), O_RDONLY);
    return;
  }
  // Root may write any file: the read-only case as nobody, in a directory nobody may
  // write, on root's read-only lock file.
  ASSERT_EQ(::chown((dir_ + ".tarnwick.lock").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::unique_ptr<DirectoryLock> lock;
    if (Open()->Lock(std::chrono::milliseconds(0), &lock) != 0 || lock == nullptr) ::_exit(3);
    ::_exit(lock_access() == O_RDONLY ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// In a child: makes the platform, writes two temporary files and puts one in a
// bulletin's place, then gets `signal`.
void KilledWhileWriting(const std::string& dir, int signal) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<DirectoryHandle> directory;
  std::unique_ptr<WritableFile> done, open;
  if (platform->OpenDirectory(dir, &directory) != 0 || directory->CreateTemporary("lastnod.ans", &done) != 0 ||
      directory->CreateTemporary("lastnod.asc", &open) != 0 || done->Write("new", 3) != 0 ||
      done->Close() != 0 || directory->ReplaceFile(done->Name(), "lastnod.ans") != 0 ||
      open->Write("half", 4) != 0) {
    ::_exit(1);
  }
  ::raise(signal);
  ::_exit(2);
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
  std::unique_ptr<DirectoryHandle> directory;
  std::unique_ptr<WritableFile> file;
  if (platform->OpenDirectory(dir, &directory) != 0 || directory->CreateTemporary("lastnod.ans", &file) != 0) {
    ::_exit(1);
  }
  ::raise(SIGHUP);
  ::_exit(3);
}

// nohup and background jobs ignore a signal for the program: it stays ignored. The
// child starts afresh, so that no platform made before the signal was ignored (by an
// earlier test of this process) has already set the handlers; without a fixture, which
// would make one. Under an emulator this program cannot be started again, but there
// CTest runs each test in a process of its own.
TEST(PosixPlatformSignals, IgnoredSignalStaysIgnored) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
#ifndef TARNWICK_EMULATOR
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  ScopedTempDir dir("tarnwick-platform");
  ASSERT_FALSE(dir.Path().empty());
  EXPECT_EXIT(HangUpIgnored(dir.Path()), testing::ExitedWithCode(3), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// In a child: writes more than the file-size limit allows; exits 0 on EFBIG.
void WriteOverTheLimit(const std::string& dir) {
  struct rlimit limit {};
  limit.rlim_cur = 1024;
  limit.rlim_max = 1024;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<DirectoryHandle> directory;
  std::unique_ptr<WritableFile> file;
  if (platform->OpenDirectory(dir, &directory) != 0 || directory->CreateTemporary("lastnod.ans", &file) != 0) {
    ::_exit(1);
  }
  const std::string bytes(4096, 'x');
  ::_exit(file->Write(bytes.data(), bytes.size()) == EFBIG ? 0 : 2);
}

// Over a file-size limit a write fails with EFBIG instead of the process being killed.
TEST_F(PosixPlatformTest, WriteOverTheFileSizeLimitFails) {
  EXPECT_EXIT(WriteOverTheLimit(dir_), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnwick
