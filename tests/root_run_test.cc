// The built program run by root (from root's crontab, or by a sysop trying it) on a BBS
// home that belongs to the BBS's own user: the run is that user's, whatever the user
// wrote in the home.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_home_test.h"
#include "board_files.h"
#include "dock9_board.h"
#include "expected_messages.h"
#include "expected_outcome.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace by_hand;

const Log kLog = {&kMailBrest, &kIrma};

// What root alone may read, shaped like a user database: a run that read it would show
// its bytes as names and cities.
const std::string kRootsSecret = "root:$6$hidden.salt$hash-of-the-password-that-only-root-may-read:19000:0:99999:7:::\n";

struct stat EntryOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

class RootRunTest : public BbsHomeTest {
 protected:
  RootRunTest() : BbsHomeTest("tarnwick-root-run") {}

  void SetUp() override {
    BbsHomeTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as root on another user's home";
  }

  void WriteConfigFor(const std::string& directory) {
    WriteFile(bbs_ + "/tarnwick.cfg", "Dock 9\r\n" + directory + "\r\n");
  }
  // The home and everything in it made the BBS user's, as its own runs made them.
  void GiveHomeTo(uid_t user, gid_t group) {
    ASSERT_EQ(::chown(root_.c_str(), user, group), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
    }
  }
  void ExpectNewBulletinsOf(uid_t user, gid_t group) {
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const BulletinName& bulletin : kAllBulletins) {
      SCOPED_TRACE(bulletin.name);
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, kLog));
      const struct stat st = EntryOf(Bulletin(bulletin.name));
      EXPECT_EQ(st.st_uid, user);
      EXPECT_EQ(st.st_gid, group);
    }
  }
};

// The user sets line 2 to a directory only root may write: the run may not write there
// either, and leaves it as it was.
TEST_F(RootRunTest, LineTwoNamingADirectoryOfRootsIsNotWritten) {
  const std::string roots = root_ + "/roots";
  fs::create_directory(roots);
  WriteConfigFor(roots);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  GiveHomeTo(kNobody, kNobody);
  ASSERT_EQ(::chown(roots.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(roots.c_str(), 0700), 0);
  ExpectEndedWithMessage(Run(), MsgNoPath(roots + "/") + Reason(roots + "/", EACCES));
  EXPECT_EQ(Listing(roots), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(roots + "/" + kLockName));
}

// The user makes the call log a link to a file only root may read: the run cannot read
// it, and publishes none of it.
TEST_F(RootRunTest, CallLogLinkedToAFileOfRootsIsNotRead) {
  const std::string secret = root_ + "/secret";
  WriteConfigFor(txt_);
  MakeBulletinDirectory();
  WriteFile(secret, kRootsSecret + kRootsSecret, 0600);
  fs::create_symlink(secret, bbs_ + "/lastcall.bbs");
  GiveHomeTo(kNobody, kNobody);
  ASSERT_EQ(::chown(secret.c_str(), 0, 0), 0);
  ExpectEndedWithMessage(Run(), kMsgNoCallLog + Reason(bbs_ + "/lastcall.bbs", EACCES));
  EXPECT_EQ(Listing(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(secret), kRootsSecret + kRootsSecret);
}

// A call log linked to the kernel's message log, which root alone may open and whose read
// waits for the next message: the run cannot open it, and ends at once.
TEST_F(RootRunTest, CallLogLinkedToTheKernelsLogIsNotOpened) {
  if (!fs::exists("/proc/kmsg")) GTEST_SKIP() << "no /proc/kmsg here";
  WriteConfigFor(txt_);
  MakeBulletinDirectory();
  fs::create_symlink("/proc/kmsg", bbs_ + "/lastcall.bbs");
  GiveHomeTo(kNobody, kNobody);
  Invocation how;
  how.deadline = std::chrono::seconds(10);
  ExpectEndedWithMessage(Run(how), kMsgNoCallLog + Reason(bbs_ + "/lastcall.bbs", EACCES));
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// A first run as root leaves bulletins the BBS's user owns, so that the user's own runs
// go on replacing them; before, they failed for good at chown.
TEST_F(RootRunTest, BulletinsOfARootRunAreTheUsersAndTheUsersNextRunReplacesThem) {
  const passwd* nobody = ::getpwuid(kNobody);
  if (nobody == nullptr) GTEST_SKIP() << "this machine has no entry for nobody";
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  GiveHomeTo(kNobody, nobody->pw_gid);
  ExpectQuietSuccess(Run());
  ExpectNewBulletinsOf(kNobody, nobody->pw_gid);
  EXPECT_EQ(EntryOf(txt_ + "/" + kLockName).st_uid, kNobody);
  Invocation as_the_user;
  as_the_user.as_nobody = true;
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  ExpectQuietSuccess(Run(as_the_user));
  ExpectNewBulletinsOf(kNobody, nobody->pw_gid);
}

// A home whose owner the system has no entry of: the run takes the home's group.
TEST_F(RootRunTest, OwnerWithoutAnEntryGetsTheHomesGroup) {
  uid_t user = 4242;
  while (::getpwuid(user) != nullptr) ++user;
  const gid_t group = user + 1;
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  GiveHomeTo(user, group);
  ExpectQuietSuccess(Run());
  ExpectNewBulletinsOf(user, group);
}

// A home root owns leaves a root run root's: the bulletins in another user's directory
// are replaced, keeping that user as their owner.
TEST_F(RootRunTest, HomeOfRootsLeavesTheRunRoots) {
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  WriteOldBulletins(0640);
  ASSERT_EQ(::chown(txt_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(txt_.c_str(), 0700), 0);
  for (const BulletinName& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), kNobody, kNobody), 0);
  }
  ExpectQuietSuccess(Run());
  ExpectNewBulletinsOf(kNobody, kNobody);
}

}  // namespace
}  // namespace tarnwick
