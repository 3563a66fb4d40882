// A fresh BBS home on a real disk for each test that runs the built program:
// <root>/bbs holds tarnwick.cfg and lastcall.bbs, the bulletins go to <root>/bbs/txt.

#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_files.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {

class BbsHomeTest : public testing::Test {
 protected:
  explicit BbsHomeTest(const std::string& temp_prefix) : temp_dir_(temp_prefix) {}

  void SetUp() override {
    ASSERT_FALSE(temp_dir_.Path().empty());
    root_ = temp_dir_.Path().substr(0, temp_dir_.Path().size() - 1);
    bbs_ = root_ + "/bbs";
    txt_ = bbs_ + "/txt";
    std::filesystem::create_directory(bbs_);
  }

  static void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    tarnwick::WriteFile(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  std::string Bulletin(const std::string& name) const { return txt_ + "/" + name; }
  // The bulletin directory's names, sorted, without the lock file.
  std::vector<std::string> Listing() const { return Listing(txt_); }
  static std::vector<std::string> Listing(const std::string& directory) { return tarnwick::Listing(directory); }

  void MakeBulletinDirectory() { std::filesystem::create_directory(txt_); }
  void WriteOldBulletins(mode_t mode = 0644) {
    MakeBulletinDirectory();
    for (const RunBulletin& bulletin : kAllBulletins) WriteFile(Bulletin(bulletin.name), OldBytes(bulletin.name), mode);
  }
  // Starts the bulletin directory afresh: empty, or holding yesterday's six bulletins
  // with `mode`.
  void FreshBulletinDirectory(bool earlier_bulletins, mode_t mode = 0644) {
    std::filesystem::remove_all(txt_);
    if (earlier_bulletins) {
      WriteOldBulletins(mode);
    } else {
      MakeBulletinDirectory();
    }
  }

  Outcome Run(Invocation how = {}) {
    how.lora = bbs_;
    return RunTarnwick(how);
  }

  void ExpectOldBulletins() const {
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), OldBytes(bulletin.name)) << bulletin.name;
    }
  }
  // The bulletin directory as FreshBulletinDirectory left it: no temporary, nothing new.
  void ExpectBulletinDirectoryAsItWas(bool earlier_bulletins) const {
    if (earlier_bulletins) {
      ExpectOldBulletins();
    } else {
      EXPECT_EQ(Listing(), std::vector<std::string>{});
    }
  }

  ScopedTempDir temp_dir_;
  std::string root_, bbs_, txt_;
};

}  // namespace tarnwick
