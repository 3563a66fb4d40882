// tarnwick --check as a sysop runs it: every byte it prints, worked out by hand, on the
// sample board, a log of another kind, a missing bulletin directory and a lock another
// run holds; and that it leaves every file as it was.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bbs_home_test.h"
#include "board_files.h"
#include "expected_messages.h"
#include "run_program.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace by_hand;

// A text log: 43-byte lines with no colon anywhere, so every 86-byte window is a human
// caller whose log-on and log-off are no times.
const std::string kTextLogLine = "Harold Briggs called from Sheffield, 0741\r\n";

class CheckProgramTest : public BbsHomeTest {
 protected:
  CheckProgramTest() : BbsHomeTest("tarnwick-check") {}

  void WriteConfig() { WriteFile(bbs_ + "/tarnwick.cfg", "The Lighthouse BBS\r\n" + txt_ + "\r\n"); }
  void WriteSampleLog() { fs::copy_file(std::string(TARNWICK_SOURCE_DIR) + "/sample/lastcall.bbs", bbs_ + "/lastcall.bbs"); }
  Outcome Check() {
    Invocation how;
    how.lora = bbs_;
    how.arguments = {"--check"};
    return RunTarnwick(how);
  }
  // The lines before the bulletin directory's.
  std::string Head() const { return CheckHead("The Lighthouse BBS", bbs_ + "/"); }
  std::string DirectoryLines(const std::string& lock) const {
    return "Bulletin directory:  " + txt_ + "/ (line 2)\r\n"
           "Writable:            yes, by this user\r\n"
           "Lock:                " + lock + "\r\n";
  }
  std::string LogLine() const { return "Call log:            " + bbs_ + "/lastcall.bbs\r\n"; }
};

const std::string kSampleCalls =
    "Calls:               12 whole records of 86 bytes: 5 mail-system calls, 7 human callers\r\n"
    "Partial record:      none\r\n";
const std::string kFree = "free: no other run holds it";

TEST_F(CheckProgramTest, TheSampleBoardWouldGetItsBulletins) {
  WriteConfig();
  WriteSampleLog();
  MakeBulletinDirectory();
  WriteOldBulletins();
  WriteFile(txt_ + "/.lasthum.ans-abcd1234.tmp", "left by a killed run");
  const std::vector<std::string> before = Listing();
  const Outcome outcome = Check();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, Head() + DirectoryLines(kFree) + LogLine() + kSampleCalls +
                             kCheckWouldWrite);
  EXPECT_EQ(outcome.err, "");
  // No bulletin, no temporary, no lock file; the killed run's temporary is a run's to sweep.
  EXPECT_EQ(Listing(), before);
  EXPECT_FALSE(fs::exists(txt_ + "/.tarnwick.lock"));
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), OldBytes(bulletin.name)) << bulletin.name;
  }
}

TEST_F(CheckProgramTest, ALogOfAnotherKindIsWarnedOf) {
  WriteConfig();
  MakeBulletinDirectory();
  ASSERT_EQ(kTextLogLine.size(), 43u);
  std::string text_log;
  for (int i = 0; i < 20; ++i) text_log += kTextLogLine;
  WriteFile(bbs_ + "/lastcall.bbs", text_log + "tail");
  const Outcome outcome = Check();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, Head() + DirectoryLines(kFree) + LogLine() +
                             "Calls:               10 whole records of 86 bytes: 0 mail-system calls, 10 human callers\r\n"
                             "Partial record:      4 bytes after the last whole record, left for the next run\r\n"
                             "Warning:             10 of 10 records do not look like this BBS's calls\r\n"
                             "                     (the first at byte 0): their log-on and log-off are no\r\n"
                             "                     times of day such as 12:34, or their names hold control\r\n"
                             "                     bytes. Is this the BBS's own call log of 86-byte records?\r\n" +
                             kCheckWouldWrite);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(Listing(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(txt_ + "/.tarnwick.lock"));
}

TEST_F(CheckProgramTest, AMissingBulletinDirectoryIsTheRunsMessage) {
  WriteConfig();
  WriteSampleLog();
  const Outcome outcome = Check();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Head() + "Bulletin directory:  " + txt_ + "/ (line 2), which cannot be opened\r\n" + LogLine() +
                             kSampleCalls + "A run would end with this:\r\n");
  EXPECT_EQ(outcome.err, MsgNoPath(txt_ + "/") + Missing(txt_ + "/", " (line 2 of " + bbs_ + "/tarnwick.cfg)"));
  EXPECT_FALSE(fs::exists(txt_));
}

// A directory in a bulletin's place, which the run would refuse after writing the other
// list: foreseen, with the run's report and reason, and left as it is.
TEST_F(CheckProgramTest, ADirectoryInABulletinsPlaceIsTheRunsReport) {
  WriteConfig();
  WriteSampleLog();
  MakeBulletinDirectory();
  fs::create_directory(Bulletin("lasthum.ans"));
  const Outcome outcome = Check();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Head() + DirectoryLines(kFree) + LogLine() + kSampleCalls + "A run would end with this:\r\n" +
                             "Runtime error 021 at rename " + Bulletin("lasthum.ans") + ".\r\n");
  EXPECT_EQ(outcome.err, Reason("rename " + Bulletin("lasthum.ans"), EISDIR));
  EXPECT_TRUE(fs::is_directory(Bulletin("lasthum.ans")));
  EXPECT_EQ(Listing(), std::vector<std::string>{"lasthum.ans"});
}

// The bulletin directory on a read-only mount, its lock file there: no file can be made
// there, and the lock is still free to look at, read-only.
TEST_F(CheckProgramTest, AReadOnlyMountIsNotWritableAndItsLockFree) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount the directory read-only";
  // A mount of this process's own, gone with it.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "cannot make a mount namespace here";
  }
  WriteConfig();
  WriteSampleLog();
  MakeBulletinDirectory();
  WriteFile(txt_ + "/" + kLockName, "", 0660);
  ASSERT_EQ(::mount(txt_.c_str(), txt_.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(::mount(nullptr, txt_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  const Outcome outcome = Check();
  ::umount2(txt_.c_str(), MNT_DETACH);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Head() + "Bulletin directory:  " + txt_ + "/ (line 2)\r\n"
                         "Writable:            no, not by this user\r\n"
                         "Lock:                " + kFree + "\r\n" + LogLine() + kSampleCalls +
                         "A run would end with this:\r\n");
  EXPECT_EQ(outcome.err, MsgNoPath(txt_ + "/") + Reason(txt_ + "/", EROFS));
}

// A directory the user may write but not search (mode 0600) is no place to make files.
TEST_F(CheckProgramTest, ADirectoryThatCannotBeSearchedIsNotWritable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to check as another user";
  WriteConfig();
  WriteSampleLog();
  MakeBulletinDirectory();
  ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ASSERT_EQ(::chmod(txt_.c_str(), 0600), 0);
  Invocation how;
  how.lora = bbs_;
  how.arguments = {"--check"};
  how.as_nobody = true;
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const Outcome outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Head() + "Bulletin directory:  " + txt_ + "/ (line 2)\r\n"
                         "Writable:            no, not by this user\r\n"
                         "                     (" + WriteCure("nobody", txt_) + ")\r\n"
                         "Lock:                its file cannot be opened\r\n" + LogLine() + kSampleCalls +
                         "A run would end with this:\r\n");
  EXPECT_EQ(outcome.err, MsgNoPath(txt_ + "/") + NotWritableReason("nobody", txt_));
}

// The check does not wait: a run would, up to a minute.
TEST_F(CheckProgramTest, ALockAnotherRunHoldsIsSeen) {
  WriteConfig();
  WriteSampleLog();
  MakeBulletinDirectory();
  const int fd = ::open((txt_ + "/.tarnwick.lock").c_str(), O_RDONLY | O_CREAT, 0660);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const Outcome outcome = Check();
  ::close(fd);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, Head() + DirectoryLines("held by another run now; a run would wait up to a minute for it") +
                             LogLine() + kSampleCalls + kCheckWouldWrite);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(CheckProgramTest, AMissingCallLogIsTheRunsMessage) {
  WriteConfig();
  MakeBulletinDirectory();
  const Outcome outcome = Check();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, Head() + DirectoryLines(kFree) + "Call log:            " + bbs_ +
                             "/lastcall.bbs, which cannot be read\r\n"
                             "A run would end with this:\r\n");
  EXPECT_EQ(outcome.err, kMsgNoCallLog + Missing(bbs_ + "/lastcall.bbs", " (from LORA)"));
}

// Reasons as the built program gives them, names shown safely.
TEST_F(CheckProgramTest, ReasonsOfTheBuiltProgram) {
  Invocation how;
  how.lora = "\"" + bbs_ + "\"";
  Outcome outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "\"" + bbs_ + "\"/TARNWICK.CFG not found or invalid\r\n"
                         "tarnwick: \"" + bbs_ + "\"/tarnwick.cfg: No such file or directory (from LORA); the quotes "
                         "are part of LORA's value: set it without them\r\n");
  WriteFile(bbs_ + "/tarnwick.cfg", "My Board\r\n" + bbs_ + "/t\x1b[2Jxt\r\n");
  how.lora = bbs_;
  outcome = RunTarnwick(how);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, MsgNoPath(bbs_ + "/t\\x1b[2Jxt/") + "tarnwick: " + bbs_ + "/t\\x1b[2Jxt/: No such file or "
                         "directory (line 2 of " + bbs_ + "/tarnwick.cfg)\r\n");
}

}  // namespace
}  // namespace tarnwick
