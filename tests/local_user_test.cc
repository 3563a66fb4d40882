// The built program against another local user of the same host, who may write the
// parent of the bulletin directory, read its files, or open them while a run goes on.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bbs_home_test.h"
#include "board_files.h"
#include "dock9_board.h"
#include "expected_messages.h"
#include "expected_outcome.h"
#include "open_watch.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace by_hand;

// A file's access ACL as the system stores it; nothing when it has none.
std::optional<std::string> AccessAcl(const std::string& path) {
  char value[512];
  const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

class LocalUserTest : public BbsHomeTest {
 protected:
  LocalUserTest() : BbsHomeTest("tarnwick-local") {}

  void WriteConfigFor(const std::string& directory) {
    WriteFile(bbs_ + "/tarnwick.cfg", "Dock 9\r\n" + directory + "\r\n");
  }
  void WriteLog(const Log& log) { WriteFile(bbs_ + "/lastcall.bbs", LogOf(log)); }
  std::string WholeOf(const RunBulletin& bulletin, const Log& log) const {
    return WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, log);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

// The user who may write the parent swaps the bulletin directory for a link while a run
// waits for the lock: the run still writes where it locked, and nothing elsewhere.
TEST_F(LocalUserTest, DirectorySwappedForALinkDuringARunGetsNothingWritten) {
  const std::string pub = root_ + "/pub";
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directory(pub);
  fs::create_directory(elsewhere);
  WriteFile(elsewhere + "/lasthum.ans", "root's own file\r\n");
  WriteConfigFor(pub);
  const Log log = {&kIrma, &kMailBrest};
  WriteLog(log);
  const int held = ::open((pub + "/" + kLockName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0660);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  OpenWatch watch(pub + "/" + kLockName);

  Invocation how;
  how.while_running = watch.OnceOpened([&] {
    fs::rename(pub, pub + ".real");
    fs::create_directory_symlink(elsewhere, pub);
    ::close(held);
  });
  const Outcome outcome = Run(how);
  if (!watch.Acted()) ::close(held);
  ASSERT_TRUE(watch.Acted()) << "the run never opened the lock file";
  ExpectQuietSuccess(outcome);
  EXPECT_EQ(Listing(pub + ".real"), kBulletinNamesSorted);
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(ReadFile(pub + ".real/" + bulletin.name), WholeOf(bulletin, log)) << bulletin.name;
  }
  EXPECT_EQ(Listing(elsewhere), std::vector<std::string>{"lasthum.ans"});
  EXPECT_EQ(ReadFile(elsewhere + "/lasthum.ans"), "root's own file\r\n");
}

// Whoever may open the lock file may hold the lock: only the directory's group may.
TEST_F(LocalUserTest, LockFileCanBeOpenedOnlyByThoseWhoMayWriteTheDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to try the lock file as another user";
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  MakeBulletinDirectory();
  ASSERT_EQ(::chmod(txt_.c_str(), 0755), 0);
  ExpectQuietSuccess(Run());
  const std::string lock = txt_ + "/" + kLockName;
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  struct stat directory {};
  ASSERT_EQ(::stat(txt_.c_str(), &directory), 0);
  EXPECT_EQ(st.st_gid, directory.st_gid);
  // As nobody, as `runuser -u nobody -- flock -s` would: not even opened.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::open(lock.c_str(), O_RDONLY);
    ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody opened the lock file";
}

// Whether nobody, as `runuser -u nobody -- flock -s` would, can open `path` for reading;
// nothing where the test cannot become nobody.
std::optional<bool> NobodyOpens(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// A member of the directory's group moves another file of the user's, with bytes, into
// the lock file's place: it is no lock file of this program's, refused and left as it
// was, not opened to the group.
TEST_F(LocalUserTest, FileMovedIntoTheLockFilesPlaceIsNotWidened) {
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  WriteOldBulletins();
  const std::string lock = txt_ + "/" + kLockName;
  WriteFile(lock, "the user's own secret\n", 0600);
  struct stat before {};
  ASSERT_EQ(::stat(lock.c_str(), &before), 0);
  ExpectEndedWithMessage(Run(), MsgNoPath(txt_ + "/") + "tarnwick: " + lock +
                                    ": not a lock file of this program (not empty); remove it\r\n");
  ExpectOldBulletins();
  struct stat after {};
  ASSERT_EQ(::stat(lock.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFile(lock), "the user's own secret\n");
  // An empty one serves as the lock, and gives nobody more than it did.
  WriteFile(lock, "", 0600);
  ExpectQuietSuccess(Run());
  EXPECT_EQ(ModeOf(lock), 0600u);
}

// A default ACL on the bulletin directory (setfacl -d, to let a web server read new
// bulletins) would let its user hold the lock: the lock file, made or found, keeps none.
TEST_F(LocalUserTest, LockFileKeepsNoAccessControlEntries) {
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  MakeBulletinDirectory();
  const std::string lock = txt_ + "/" + kLockName;
  const std::string inherit = "setfacl -d -m u:65534:r '" + txt_ + "' 2>/dev/null";
  if (std::system(inherit.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or this file system keeps no ACL";
  ExpectQuietSuccess(Run());
  EXPECT_EQ(AccessAcl(lock), std::nullopt) << "the directory's default ACL reached the lock file";
  EXPECT_EQ(ModeOf(lock), 0660u);
  // One found with entries of its own loses them, and its group gains nothing that the
  // entries' mask showed: the group itself had no permission.
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  const std::string entry = "setfacl -m u:65534:rw '" + lock + "'";
  ASSERT_EQ(std::system(entry.c_str()), 0);
  ASSERT_EQ(ModeOf(lock), 0660u) << "the mode shows the mask";
  ExpectQuietSuccess(Run());
  EXPECT_EQ(AccessAcl(lock), std::nullopt);
  EXPECT_EQ(ModeOf(lock), 0600u);
  if (::geteuid() != 0) return;
  EXPECT_EQ(NobodyOpens(lock), std::optional<bool>(false));
}

// In a sticky shared directory with protected_regular, the kernel refuses an open that
// may create of a file that another user owns, to root too: an existing lock file is
// opened without asking to create it.
TEST_F(LocalUserTest, LockFileOfAnotherUserInAStickyDirectoryServes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own a file as another user";
  const char* const setting = "/proc/sys/fs/protected_regular";
  const std::string before = fs::exists(setting) ? ReadFile(setting) : "";
  std::string value = before;
  if (!value.empty() && value[0] == '0') {
    std::ofstream(setting) << "1\n";
    value = ReadFile(setting);
  }
  // The host's setting comes back however the test ends.
  const std::unique_ptr<const char, std::function<void(const char*)>> restore(
      setting, [&](const char* path) { if (ReadFile(path) != before) std::ofstream(path) << before; });
  if (value.empty() || value[0] == '0') GTEST_SKIP() << "fs.protected_regular is off here and cannot be set";
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  MakeBulletinDirectory();
  ASSERT_EQ(::chmod(txt_.c_str(), 01777), 0);
  const std::string lock = txt_ + "/" + kLockName;
  WriteFile(lock, "", 0644);
  ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
  const Outcome outcome = Run();
  ExpectQuietSuccess(outcome);
  EXPECT_EQ(Listing(), kBulletinNamesSorted);
}

// Rows of a bulletin meant for few readers are never open to all: a temporary is its
// owner's alone while its pass writes it.
TEST_F(LocalUserTest, TemporaryIsOwnersAloneWhileItsPassRuns) {
  WriteConfigFor(txt_);
  const Log log = LargeLog(200000);
  WriteLog(log);
  WriteOldBulletins(0600);
  int seen = 0;
  std::vector<std::string> open_to_others;
  Invocation how;
  how.while_running = [&] {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(txt_, error)) {
      const std::string name = entry.path().filename().string();
      if (!IsTemporary(name)) continue;
      const mode_t mode = ModeOf(entry.path().string());
      if (mode == 0) continue;  // renamed meanwhile
      ++seen;
      if ((mode & 077) != 0) open_to_others.push_back(name);
    }
  };
  ExpectQuietSuccess(Run(how));
  if (seen == 0) GTEST_SKIP() << "the run was done before a temporary could be seen";
  EXPECT_TRUE(open_to_others.empty()) << open_to_others.front();
  for (const RunBulletin& bulletin : kAllBulletins) EXPECT_EQ(ModeOf(Bulletin(bulletin.name)), 0600u) << bulletin.name;
}

// A directory in the place of a bulletin fails its pass before any of its bulletins is
// replaced, with the error its rename would give.
TEST_F(LocalUserTest, DirectoryInABulletinsPlaceLeavesItsListAsItWas) {
  WriteConfigFor(txt_);
  WriteLog({&kIrma, &kMailBrest});
  WriteOldBulletins();
  fs::remove(Bulletin("lastnod.avt"));
  fs::create_directory(Bulletin("lastnod.avt"));
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.status, EISDIR);
  EXPECT_EQ(outcome.out, "Runtime error 021 at rename " + txt_ + "/lastnod.avt.\r\n");
  EXPECT_EQ(outcome.err, "tarnwick: rename " + txt_ + "/lastnod.avt: Is a directory\r\n");
  EXPECT_EQ(ReadFile(Bulletin("lastnod.ans")), OldBytes("lastnod.ans"));
  EXPECT_EQ(ReadFile(Bulletin("lastnod.asc")), OldBytes("lastnod.asc"));
  EXPECT_EQ(ReadFile(Bulletin("lasthum.ans")), OldBytes("lasthum.ans"));
}

// The BBS replaces its log once a run has opened it: both lists come from the log the
// run opened, never half from each.
TEST_F(LocalUserTest, LogReplacedDuringARunGivesBothListsFromTheSameLog) {
  WriteConfigFor(txt_);
  const Log log = LargeLog(200000);
  WriteLog(log);
  MakeBulletinDirectory();
  const std::string replacement = bbs_ + "/lastcall.new";
  const Log other = {&kIrma, &kIrma, &kIrma};
  WriteFile(replacement, LogOf(other));
  OpenWatch watch(bbs_ + "/lastcall.bbs");
  Invocation how;
  how.while_running = watch.OnceOpened([&] { fs::rename(replacement, bbs_ + "/lastcall.bbs"); });
  ExpectQuietSuccess(Run(how));
  ASSERT_TRUE(watch.Acted()) << "the run never opened its log";
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_TRUE(ReadFile(Bulletin(bulletin.name)) == WholeOf(bulletin, log)) << bulletin.name;
  }
}

// A web server given read access to a bulletin by an ACL keeps it.
TEST_F(LocalUserTest, AccessControlListOfABulletinIsKept) {
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  WriteOldBulletins(0640);
  const std::string bulletin = Bulletin("lasthum.asc");
  const std::string command = "setfacl -m u:65534:r '" + bulletin + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or this file system keeps no ACL";
  const std::optional<std::string> before = AccessAcl(bulletin);
  ASSERT_TRUE(before.has_value());
  ExpectQuietSuccess(Run());
  EXPECT_EQ(AccessAcl(bulletin), before) << "the ACL was dropped or changed";
  EXPECT_EQ(ModeOf(bulletin), 0640u);
  // The others keep none.
  EXPECT_EQ(AccessAcl(Bulletin("lasthum.ans")), std::nullopt);
}

// The BBS's user keeps a bulletin write-only to itself and readable by one other user
// through an ACL (mode 0240 and u:33:r): the run, which may not open it, reads its ACL by
// name, and the new bulletin keeps it.
TEST_F(LocalUserTest, AccessControlListOfABulletinTheRunMayNotOpenIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the board another user's";
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  WriteOldBulletins(0640);
  const std::string bulletin = Bulletin("lasthum.asc");
  const std::string command = "setfacl -m u:33:r '" + bulletin + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or this file system keeps no ACL";
  ASSERT_EQ(::chmod(bulletin.c_str(), 0240), 0);
  const std::optional<std::string> before = AccessAcl(bulletin);
  ASSERT_TRUE(before.has_value());
  // Run as root on the user's home: the run is the user's, who may not read the bulletin.
  ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ExpectQuietSuccess(Run());
  EXPECT_EQ(AccessAcl(bulletin), before) << "the ACL was dropped or changed";
  EXPECT_EQ(ModeOf(bulletin), 0240u);
}

// The same bulletin without any ACL: the run, which may not open it, finds by its name
// that it has none, and replaces it all the same.
TEST_F(LocalUserTest, BulletinTheRunMayNotOpenWithoutAnAccessControlListIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the board another user's";
  WriteConfigFor(txt_);
  WriteLog({&kIrma});
  WriteOldBulletins(0240);
  ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ExpectQuietSuccess(Run());
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), WholeOf(bulletin, {&kIrma}));
    EXPECT_EQ(ModeOf(Bulletin(bulletin.name)), 0240u);
    EXPECT_EQ(AccessAcl(Bulletin(bulletin.name)), std::nullopt);
  }
}

}  // namespace
}  // namespace tarnwick
