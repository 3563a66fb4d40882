#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace tarnwick
