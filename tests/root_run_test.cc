// The built program run by root (from root's crontab, or by a sysop trying it) on a BBS
// home that belongs to the BBS's own user: the run is that user's, whatever the user
// wrote in the home.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_home_test.h"
#include "board_files.h"
#include "dock9_board.h"
#include "expected_messages.h"
#include "expected_outcome.h"
#include "run_program.h"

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


// A user id that the user database has no entry for.
uid_t UserWithoutAnEntry() {
  uid_t user = 4242;
  while (::getpwuid(user) != nullptr) ++user;
  return user;
}

// The numbers of a line of /proc/PID/status ("Uid:", "Groups:"), in order.
std::vector<long> StatusNumbers(const std::string& status, const std::string& label) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(label, 0) != 0) continue;
    std::istringstream numbers(line.substr(label.size()));
    std::vector<long> values;
    for (long value = 0; numbers >> value;) values.push_back(value);
    return values;
  }
  return {};
}

// The status of the process whose environment holds `entry` and which has `file` open:
// the program, once it is past its start and at that file. Empty when there is none.
std::string StatusOfProcessAt(const std::string& entry, const std::string& file) {
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ_file(process.path() / "environ", std::ios::binary);
    const std::string environment((std::istreambuf_iterator<char>(environ_file)), {});
    if (environment.find(std::string(1, '\0') + entry + std::string(1, '\0')) == std::string::npos &&
        environment.rfind(entry + std::string(1, '\0'), 0) != 0) {
      continue;
    }
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", error)) {
      if (fs::read_symlink(fd.path(), error).string() != file) continue;
      std::ifstream status_file(process.path() / "status");
      return std::string((std::istreambuf_iterator<char>(status_file)), {});
    }
  }
  return {};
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
  // What --check prints on this board of kLog, with `home_owner` or `directory_owner`
  // the line of whose run it is, where not empty.
  std::string CheckOutput(const std::string& home_owner, const std::string& directory_owner) const {
    std::string out = kCheckTitle + "Board name:          Dock 9\r\nBBS home:            " + bbs_ + "/ (from LORA)\r\n";
    if (!home_owner.empty()) out += "Runs as:             " + home_owner + ", the owner of the BBS home\r\n";
    out += "Settings:            " + bbs_ + "/tarnwick.cfg\r\nCalls listed:        every call of the log\r\n"
           "Bulletin directory:  " + txt_ + "/ (line 2)\r\n";
    if (!directory_owner.empty()) out += "Runs as:             " + directory_owner + ", the owner of the bulletin directory\r\n";
    return out + "Writable:            yes, by this user\r\nLock:                free: no other run holds it\r\n"
                 "Call log:            " + bbs_ + "/lastcall.bbs\r\n"
                 "Calls:               2 whole records of 86 bytes: 1 mail-system call, 1 human caller\r\n"
                 "Partial record:      none\r\n" + kCheckWouldWrite;
  }
  Outcome Check() {
    Invocation how;
    how.arguments = {"--check"};
    return Run(how);
  }
  // A root run leaves bulletins and a lock file that are `user`'s, and that user's own
  // next run replaces them.
  void ExpectRootRunLeavesTheUsersFiles(const passwd& user) {
    ExpectQuietSuccess(Run());
    ExpectNewBulletinsOf(user.pw_uid, user.pw_gid);
    EXPECT_EQ(EntryOf(txt_ + "/" + kLockName).st_uid, user.pw_uid);
    ASSERT_EQ(user.pw_uid, kNobody) << "the next run is nobody's";
    Invocation as_the_user;
    as_the_user.as_nobody = true;
    if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
    ExpectQuietSuccess(Run(as_the_user));
    ExpectNewBulletinsOf(user.pw_uid, user.pw_gid);
  }
  void ExpectNewBulletinsOf(uid_t user, gid_t group) {
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const RunBulletin& bulletin : kAllBulletins) {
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
  ExpectEndedWithMessage(Run(), MsgNoPath(roots + "/") + NotWritableReason("nobody", roots));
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
  const Outcome check = Check();
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, CheckOutput(nobody->pw_name, ""));
  ExpectRootRunLeavesTheUsersFiles(*nobody);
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

// A home root alone may write leaves a root run root's until the bulletin directory,
// which is another user's: the bulletins there are replaced, keeping that user as their
// owner.
TEST_F(RootRunTest, HomeOfRootsWithAnotherUsersBulletinsKeepsTheirOwner) {
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  WriteOldBulletins(0640);
  ASSERT_EQ(::chown(txt_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(txt_.c_str(), 0700), 0);
  for (const RunBulletin& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), kNobody, kNobody), 0);
  }
  ExpectQuietSuccess(Run());
  ExpectNewBulletinsOf(kNobody, kNobody);
}

// Started with root's own supplementary groups ([0]), as from root's crontab, the run
// keeps none of them: a log linked to a file root's group may read stays unread, for a
// user with an entry in the user database and for one without.
TEST_F(RootRunTest, RootsGroupsAreNotKept) {
  const uid_t stranger = UserWithoutAnEntry();
  struct Owner {
    const char* what;
    uid_t user;
    gid_t group;
  };
  for (const Owner& owner : {Owner{"nobody", kNobody, kNobody}, Owner{"a user without an entry", stranger, stranger + 1}}) {
    SCOPED_TRACE(owner.what);
    fs::remove_all(bbs_);
    fs::create_directory(bbs_);
    const std::string secret = root_ + "/secret";
    WriteConfigFor(txt_);
    MakeBulletinDirectory();
    WriteFile(secret, kRootsSecret, 0640);
    fs::create_symlink(secret, bbs_ + "/lastcall.bbs");
    GiveHomeTo(owner.user, owner.group);
    ASSERT_EQ(::chown(secret.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0640), 0);
    Invocation how;
    how.groups = {0};
    ExpectEndedWithMessage(Run(how), kMsgNoCallLog + Reason(bbs_ + "/lastcall.bbs", EACCES));
    EXPECT_EQ(Listing(), std::vector<std::string>{});
  }
}

// A home whose group is not its owner's own: the run takes the user's primary group, as
// a login of that user would, and its new bulletins get it.
TEST_F(RootRunTest, RunsGroupIsTheUsersOwnWhereTheHomesDiffers) {
  const passwd* nobody = ::getpwuid(kNobody);
  if (nobody == nullptr) GTEST_SKIP() << "this machine has no entry for nobody";
  const gid_t home_group = nobody->pw_gid + 1000;
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  GiveHomeTo(kNobody, home_group);
  ExpectQuietSuccess(Run());
  ExpectNewBulletinsOf(kNobody, nobody->pw_gid);
}

// While the run waits for a lock that another holds, every one of its ids, real,
// effective, saved and for the file system, is the user's, and its groups are the
// user's groups.
TEST_F(RootRunTest, EveryIdIsTheUsersWhileTheRunWaitsForTheLock) {
  const passwd* nobody = ::getpwuid(kNobody);
  if (nobody == nullptr) GTEST_SKIP() << "this machine has no entry for nobody";
  const gid_t primary = nobody->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  ASSERT_GE(::getgrouplist(nobody->pw_name, primary, groups.data(), &count), 0);
  groups.resize(static_cast<std::size_t>(count));
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  const std::string lock = txt_ + "/" + kLockName;
  WriteFile(lock, "", 0660);
  GiveHomeTo(kNobody, primary);
  int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::string status;
  Invocation how;
  how.groups = {0};
  how.while_running = [&] {
    if (held < 0) return;
    status = StatusOfProcessAt("LORA=" + bbs_, lock);
    if (status.empty()) return;
    ::close(held);
    held = -1;
  };
  const Outcome outcome = Run(how);
  if (held >= 0) ::close(held);
  ExpectQuietSuccess(outcome);
  ASSERT_FALSE(status.empty()) << "the run was not seen at the lock";
  const long user = kNobody;
  const long group = primary;
  EXPECT_EQ(StatusNumbers(status, "Uid:"), (std::vector<long>{user, user, user, user}));
  EXPECT_EQ(StatusNumbers(status, "Gid:"), (std::vector<long>{group, group, group, group}));
  const std::vector<long> seen = StatusNumbers(status, "Groups:");
  EXPECT_EQ(std::set<long>(seen.begin(), seen.end()), std::set<long>(groups.begin(), groups.end()));
}

// The kernel refuses the user id: the run ends there, at setuid, before anything in the
// home is read or anything written.
TEST_F(RootRunTest, RefusedUserIdEndsTheRunBeforeAnythingIsWritten) {
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  GiveHomeTo(kNobody, kNobody);
  Invocation how;
  how.fault = SyscallFault{FailingCall::SetUser, EPERM};
  const Outcome outcome = Run(how);
  if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
  EXPECT_EQ(outcome.status, EPERM);
  EXPECT_EQ(outcome.out, "Runtime error 001 at setuid " + bbs_ + "/.\r\n");
  EXPECT_EQ(outcome.err, Reason("setuid " + bbs_ + "/", EPERM));
  EXPECT_EQ(fs::directory_iterator(txt_), fs::directory_iterator());
}

// What a root run says of a home of root's that others may write.
std::string RefusedHome(const std::string& home) { return by_hand::RootsHomeOpenToOthers(home + "/"); }

// A home of root's that its group or everyone may write (root:bbs 2775, so that the BBS
// writes its log, or a directory like /tmp): a member could make line 2 a directory of
// theirs and the log a link to what root alone may read. The root run reads nothing in
// it, and writes nothing anywhere.
TEST_F(RootRunTest, HomeOfRootsThatOthersMayWriteIsRefused) {
  struct Layout {
    const char* what;
    gid_t group;
    mode_t mode;
  };
  const Layout layouts[] = {
      {"its group may write it", 4243, 02775},
      {"everyone may write it, sticky", 0, 01777},
      {"everyone may write it", 4243, 0757},
  };
  const std::string member = root_ + "/member";
  const std::string secret = root_ + "/secret";
  fs::create_directory(member);
  ASSERT_EQ(::chown(member.c_str(), kNobody, kNobody), 0);
  WriteFile(secret, kRootsSecret, 0600);
  WriteConfigFor(member);
  fs::create_symlink(secret, bbs_ + "/lastcall.bbs");
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    ASSERT_EQ(::chown(bbs_.c_str(), 0, layout.group), 0);
    ASSERT_EQ(::chmod(bbs_.c_str(), layout.mode), 0);
    ExpectEndedWithMessage(Run(), RefusedHome(bbs_));
    EXPECT_EQ(Listing(member), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(member + "/" + kLockName));
    // A check says so too, and what a run would end with.
    const Outcome checked = Check();
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "Tarnwick v1.02 check: what a run would do; nothing is written\r\nA run would end with this:\r\n");
    EXPECT_EQ(checked.err, RefusedHome(bbs_));
  }
  // Root's own group writing it is root writing it: the run is root's.
  ASSERT_EQ(::chown(bbs_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(bbs_.c_str(), 0775), 0);
  const Outcome roots = Run();
  EXPECT_NE(roots.err, RefusedHome(bbs_));
}

// LORA names a link, in the user's own directory, to a directory of root's that everyone
// may write and where the user put a tarnwick.cfg naming another user's private
// directory: refused, and nothing is written there.
TEST_F(RootRunTest, HomeLinkedToADirectoryEveryoneMayWriteIsRefused) {
  const std::string shared = root_ + "/shared";
  const std::string mine = root_ + "/mine";
  const std::string victim = root_ + "/victim";
  for (const std::string& directory : {shared, mine, victim}) fs::create_directory(directory);
  WriteFile(shared + "/tarnwick.cfg", "Dock 9\r\n" + victim + "\r\n");
  WriteFile(shared + "/lastcall.bbs", LogOf(kLog));
  fs::create_symlink(shared, mine + "/home");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::lchown((shared + "/tarnwick.cfg").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(mine.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::lchown((mine + "/home").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(victim.c_str(), UserWithoutAnEntry(), 4243), 0);
  ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
  Invocation how;
  how.lora = mine + "/home";
  ExpectEndedWithMessage(RunTarnwick(how), RefusedHome(mine + "/home"));
  EXPECT_EQ(fs::directory_iterator(victim), fs::directory_iterator());
}

// Bulletins an earlier root run left root's in the user's bulletin directory: the user's
// own run would end at chown, and the user's check says so beforehand.
TEST_F(RootRunTest, UsersCheckForeseesTheChownOfBulletinsARootRunLeft) {
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  WriteOldBulletins();
  GiveHomeTo(kNobody, kNobody);
  for (const RunBulletin& bulletin : kAllBulletins) ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), 0, 0), 0);
  Invocation how;
  how.as_nobody = true;
  how.arguments = {"--check"};
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const Outcome check = Run(how);
  EXPECT_EQ(check.status, 1);
  const std::string ending = "A run would end with this:\r\nRuntime error 001 at chown " + Bulletin("lastnod.ans") + ".\r\n";
  EXPECT_TRUE(check.out.ends_with(ending)) << check.out;
  EXPECT_EQ(check.err, Reason("chown " + Bulletin("lastnod.ans"), EPERM));
  how.arguments.clear();
  const Outcome run = Run(how);
  EXPECT_EQ(run.status, EPERM);
  EXPECT_EQ(run.out, "Runtime error 001 at chown " + Bulletin("lastnod.ans") + ".\r\n");
}

// The README's own layout: the home is root's, which only root may write, and the
// bulletin directory the BBS user's. A root run (sudo) makes the bulletins and the lock
// file that user's, so that the user's own runs go on replacing them.
TEST_F(RootRunTest, RootRunInAUsersBulletinDirectoryLeavesTheUsersFiles) {
  const passwd* nobody = ::getpwuid(kNobody);
  if (nobody == nullptr) GTEST_SKIP() << "this machine has no entry for nobody";
  WriteConfigFor(txt_);
  WriteFile(bbs_ + "/lastcall.bbs", LogOf(kLog));
  MakeBulletinDirectory();
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chown(txt_.c_str(), kNobody, nobody->pw_gid), 0);
  const Outcome check = Check();
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, CheckOutput("", nobody->pw_name));
  ExpectRootRunLeavesTheUsersFiles(*nobody);
}

}  // namespace
}  // namespace tarnwick
