// The built program on a careless host: system calls that fail under it, signals in the
// middle of a run, a file-size limit, devices and FIFOs where files belong, linked and
// special-mode bulletins, groups, and an oversized configuration line. Whatever happens,
// a bulletin is either the one that was there or a whole new one, and no temporary file
// stays behind.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs_home_test.h"
#include "board_files.h"
#include "dock9_board.h"
#include "expected_bulletin.h"
#include "expected_messages.h"
#include "expected_outcome.h"
#include "open_watch.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace by_hand;
using namespace std::chrono_literals;

const Log kSmallLog = {&kMailBrest, &kIrma};


class HostileHostTest : public BbsHomeTest {
 protected:
  HostileHostTest() : BbsHomeTest("tarnwick-hostile") {}

  static struct stat EntryOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  bool TemporaryPresent() const {
    const std::vector<std::string> names = Listing();
    return std::any_of(names.begin(), names.end(), IsTemporary);
  }

  void WriteConfig() { WriteFile(bbs_ + "/tarnwick.cfg", "Dock 9\r\n" + txt_ + "\r\n"); }
  void WriteLog(const Log& log) { WriteFile(bbs_ + "/lastcall.bbs", LogOf(log)); }

  void ExpectNewBulletins(const Log& log) {
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, log))
          << bulletin.name;
    }
  }

  // Hands the whole BBS home to nobody, so that a run as nobody can write its bulletins.
  void GiveEverythingToNobody() {
    ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }
};

std::string ConfigMessage(const std::string& bbs) { return bbs + "/TARNWICK.CFG not found or invalid\r\n"; }

// The reason for a call log that is a FIFO, a device or a socket.
std::string NotACallLog(const std::string& log) { return "tarnwick: " + log + ": not a call log (not a regular file)\r\n"; }

// ---------------------------------------------------------------------------------------
// The real platform's own calls fail.

struct SyscallCase {
  const char* what;
  SyscallFault fault;
  int status;
  std::string out;  // the report on standard output, as Substituted reads it
  bool no_path;     // the directory-cannot-be-written message instead of a report
};

const SyscallCase kSyscallCases[] = {
    {"fsync, EIO", {FailingCall::Fsync, EIO}, 101, "Runtime error 101 at sync @/lastnod.ans.\r\n", false},
    {"fsync, ENOSPC", {FailingCall::Fsync, ENOSPC}, 101, "Runtime error 101 at sync @/lastnod.ans.\r\n", false},
    {"write, ENOSPC", {FailingCall::FileWrite, ENOSPC}, 101, "Runtime error 101 at write @/lastnod.ans.\r\n", false},
    {"write, EIO", {FailingCall::FileWrite, EIO}, 101, "Runtime error 101 at write @/lastnod.ans.\r\n", false},
    {"rename, EIO", {FailingCall::Rename, EIO}, EIO, "Runtime error 005 at rename @/lastnod.ans.\r\n", false},
    {"rename, ENOSPC", {FailingCall::Rename, ENOSPC}, ENOSPC, "Runtime error 028 at rename @/lastnod.ans.\r\n",
     false},
    // The first file the run creates exclusively is the first temporary: the test that
    // the bulletin directory can be written.
    {"exclusive create, ENOSPC", {FailingCall::CreateExclusive, ENOSPC}, 1, "", true},
    {"exclusive create, EIO", {FailingCall::CreateExclusive, EIO}, 1, "", true},
    // Which file's close fails first depends on the order of descriptors: any of the run's.
    {"close, EIO", {FailingCall::Close, EIO}, EIO, "Runtime error 005 at close *.\r\n", false},
    {"close, ENOSPC", {FailingCall::Close, ENOSPC}, ENOSPC, "Runtime error 028 at close *.\r\n", false},
    // A lock that fails for another reason than its absence is a directory that cannot be
    // worked in.
    {"flock, EIO", {FailingCall::Flock, EIO}, 1, "", true},
};

// The expected report: "@" stands for the bulletin directory; "*" for whichever of the
// run's files `actual` names, when it names one.
std::string Substituted(std::string text, const std::string& txt, const std::string& bbs,
                        const std::string& actual) {
  if (const std::size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, txt);
  if (const std::size_t at = text.find('*'); at != std::string::npos) {
    std::vector<std::string> files = {bbs + "/tarnwick.cfg", bbs + "/lastcall.bbs"};
    for (const RunBulletin& bulletin : kAllBulletins) files.push_back(txt + "/" + bulletin.name);
    for (const std::string& file : files) {
      std::string candidate = text;
      candidate.replace(at, 1, file);
      if (candidate == actual) return candidate;
    }
    text.replace(at, 1, "<one of the run's files>");
  }
  return text;
}

// The sanitizers' runtime probes memory by writing to a pipe of its own, and stops the
// program when that write fails: the write rows run in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerRuntime = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerRuntime = true;
#else
constexpr bool kSanitizerRuntime = false;
#endif
#else
constexpr bool kSanitizerRuntime = false;
#endif

TEST_F(HostileHostTest, FailingSystemCallsAreReportedAndLeaveTheBulletinsAsTheyWere) {
  for (const SyscallCase& c : kSyscallCases) {
    if (kSanitizerRuntime && c.fault.call == FailingCall::FileWrite) continue;
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier bulletins" : ", no earlier bulletins"));
      WriteConfig();
      WriteLog(kSmallLog);
      FreshBulletinDirectory(earlier);
      Invocation how;
      how.fault = c.fault;
      const Outcome outcome = Run(how);
      if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
      EXPECT_EQ(outcome.status, c.status);
      if (c.no_path) {
        EXPECT_EQ(outcome.out, "");
        // The first file made exclusively is the lock file.
        EXPECT_EQ(outcome.err, MsgNoPath(txt_ + "/") + Reason(txt_ + "/.tarnwick.lock", c.fault.error));
      } else {
        const std::string report = Substituted(c.out, txt_, bbs_, outcome.out);
        EXPECT_EQ(outcome.out, report);
        // "Runtime error NNN at OPERATION FILE.\r\n": the same operation and file, and
        // the system call's own failure.
        const std::size_t at = report.find(" at ") + 4;
        EXPECT_EQ(outcome.err, Reason(report.substr(at, report.size() - 3 - at), c.fault.error));
      }
      ExpectBulletinDirectoryAsItWas(earlier);
    }
  }
}

// A temporary is only ever created where no entry was: with every other way of creating
// a file for writing refused, the run still writes its six bulletins.
TEST_F(HostileHostTest, TemporariesAreCreatedExclusively) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  Invocation how;
  how.fault = SyscallFault{FailingCall::CreateShared, EPERM};
  const Outcome outcome = Run(how);
  if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
  ExpectQuietSuccess(outcome);
  ExpectNewBulletins(kSmallLog);
}

// A file system that keeps no modes or owners (FAT through FUSE, a DOS BBS's disk image)
// says so with ENOSYS or EOPNOTSUPP: nothing is kept there, and the run goes on.
TEST_F(HostileHostTest, ModesAndOwnersNotKeptHereLetTheRunGoOn) {
  for (const int error : {ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(error));
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(earlier ? "earlier bulletins" : "no earlier bulletins");
      WriteConfig();
      WriteLog(kSmallLog);
      FreshBulletinDirectory(earlier, 0640);
      Invocation how;
      how.fault = SyscallFault{FailingCall::SetAttributes, error};
      const Outcome outcome = Run(how);
      if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
      ExpectQuietSuccess(outcome);
      ExpectNewBulletins(kSmallLog);
    }
  }
}

// An ACL read from the old bulletin, a deny entry here, that the file system then will
// not set (EOPNOTSUPP, which is ENOTSUP here): the run stops at setfacl before the list
// is replaced, rather than let the denied user read the new bulletin.
TEST_F(HostileHostTest, AccessControlListThatCannotBeSetEndsTheRunAtSetfacl) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true, 0640);
  const std::string denied = Bulletin("lasthum.asc");
  const std::string command = "setfacl -m u:65534:--- '" + denied + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or this file system keeps no ACL";
  Invocation how;
  how.fault = SyscallFault{FailingCall::SetAttributes, EOPNOTSUPP};
  const Outcome outcome = Run(how);
  if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
  EXPECT_EQ(outcome.status, EOPNOTSUPP);
  EXPECT_EQ(outcome.out, "Runtime error 095 at setfacl " + denied + ".\r\n");
  EXPECT_EQ(outcome.err, Reason("setfacl " + denied, EOPNOTSUPP));
  // The mail-system list, whose bulletins had no list to keep, was replaced; the human
  // callers' list stays as it was, its deny entry with it.
  EXPECT_EQ(Listing(), kBulletinNamesSorted);
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), bulletin.nodes ? WholeBulletin(bulletin.fmt, true, kDock9, kSmallLog)
                                                                 : OldBytes(bulletin.name));
  }
  char acl[256];
  EXPECT_GT(::getxattr(denied.c_str(), "system.posix_acl_access", acl, sizeof acl), 0);
}

// A member of the directory's group links a file of the BBS user's as the lock file: the
// run refuses it, saying why, and changes nothing, the file's mode and group least of all.
TEST_F(HostileHostTest, HardLinkAsTheLockFileIsRefusedAndLeftAsItIs) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  const std::string own = root_ + "/own";
  WriteFile(own, "the user's own\n", 0600);
  ASSERT_EQ(::link(own.c_str(), Bulletin(kLockName).c_str()), 0);
  ExpectEndedWithMessage(Run(), MsgNoPath(txt_ + "/") + "tarnwick: " + txt_ + "/" + kLockName +
                                    ": not a lock file of this program (more than one link); remove it\r\n");
  ExpectOldBulletins();
  const struct stat st = EntryOf(own);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_gid, ::getegid());
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(ReadFile(own), "the user's own\n");
}

// Whatever else stands under the lock file's name is no lock file of this program's: the
// run refuses it, saying why, and leaves it as it is.
TEST_F(HostileHostTest, OtherEntryAsTheLockFileIsRefusedAndLeftAsItIs) {
  const std::string not_regular = ": not a lock file of this program (not a regular file); remove it\r\n";
  for (const char* what : {"a link to a file", "a dangling link", "a FIFO", "a directory"}) {
    SCOPED_TRACE(what);
    WriteConfig();
    WriteLog(kSmallLog);
    FreshBulletinDirectory(true);
    const std::string lock = Bulletin(kLockName);
    const std::string target = root_ + "/target";
    fs::remove(target);
    const std::string kind = what;
    if (kind == "a link to a file") {
      WriteFile(target, "", 0600);
      fs::create_symlink(target, lock);
    } else if (kind == "a dangling link") {
      fs::create_symlink(target, lock);
    } else if (kind == "a FIFO") {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      fs::create_directory(lock);
    }
    const struct stat before = EntryOf(lock);
    Invocation how;
    how.deadline = 10s;
    ExpectEndedWithMessage(Run(how), MsgNoPath(txt_ + "/") + "tarnwick: " + lock + not_regular);
    ExpectOldBulletins();
    const struct stat after = EntryOf(lock);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (kind == "a link to a file") {
      EXPECT_EQ(EntryOf(target).st_mode & 07777, 0600u);
    } else if (kind == "a dangling link") {
      EXPECT_FALSE(fs::exists(target)) << "created through the link";
    }
  }
}

// The same run without a filter succeeds: the failures above come from the filter alone.
TEST_F(HostileHostTest, TheSameRunWithoutAFilterSucceeds) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  ExpectQuietSuccess(Run());
  ExpectNewBulletins(kSmallLog);
}

// ---------------------------------------------------------------------------------------
// Killed in the middle of a run.

struct SignalCase {
  int signal;
  bool caught;  // the run removes its own temporaries before it ends
};

const SignalCase kSignalCases[] = {
    {SIGTERM, true},
    {SIGINT, true},
    {SIGHUP, true},
    {SIGKILL, false},  // nothing runs: the next run sweeps what is left
};

TEST_F(HostileHostTest, InterruptedRunThenNextRunLeaveWholeBulletinsAndNoTemporary) {
  const Log log = LargeLog(100000);
  WriteConfig();
  WriteLog(log);
  std::vector<std::string> whole;
  for (const RunBulletin& bulletin : kAllBulletins) whole.push_back(WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, log));

  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(strsignal(c.signal));
    FreshBulletinDirectory(true);
    Invocation how;
    how.signal = c.signal;
    how.signal_when = [this] { return TemporaryPresent(); };
    const Outcome killed = Run(how);
    ASSERT_TRUE(killed.signal_sent);
    // Ended by the signal itself, so that its caller sees how it ended.
    EXPECT_EQ(killed.status, 128 + c.signal);
    EXPECT_EQ(killed.out, "");
    if (c.caught) {
      EXPECT_FALSE(TemporaryPresent()) << testing::PrintToString(Listing());
    }
    for (std::size_t i = 0; i < std::size(kAllBulletins); ++i) {
      const std::string bytes = ReadFile(Bulletin(kAllBulletins[i].name));
      EXPECT_TRUE(bytes == OldBytes(kAllBulletins[i].name) || bytes == whole[i])
          << kAllBulletins[i].name << " is neither the old bulletin nor a whole new one (" << bytes.size() << " bytes)";
    }

    ExpectQuietSuccess(Run());
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (std::size_t i = 0; i < std::size(kAllBulletins); ++i) {
      EXPECT_TRUE(ReadFile(Bulletin(kAllBulletins[i].name)) == whole[i]) << kAllBulletins[i].name;
    }
  }
}

// A signal the caller ignores, as nohup does SIGHUP and a shell its background jobs'
// SIGINT, stays ignored: the run it reaches goes on to the end.
TEST_F(HostileHostTest, IgnoredEndingSignalLetsTheRunFinish) {
  const Log log = LargeLog(100000);
  WriteConfig();
  WriteLog(log);
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    FreshBulletinDirectory(true);
    Invocation how;
    how.ignored_signals = {signal};
    how.signal = signal;
    how.signal_when = [this] { return TemporaryPresent(); };
    const Outcome outcome = Run(how);
    ASSERT_TRUE(outcome.signal_sent);
    ExpectQuietSuccess(outcome);
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_TRUE(ReadFile(Bulletin(bulletin.name)) == WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, log))
          << bulletin.name << " is not the whole new bulletin";
    }
  }
}

// Temporaries of the program's own naming that a killed run abandoned are removed by the
// next run; other files in the bulletin directory stay.
TEST_F(HostileHostTest, NextRunSweepsAbandonedTemporariesOnly) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  for (const char* name : {".lastnod.ans-abcd1234.tmp", ".lasthum.avt-zz09zz09.tmp", ".lastnod.asc-00000000.tmp"}) {
    WriteFile(Bulletin(name), "abandoned");
  }
  const std::vector<std::string> others = {"lastnod.ans.tmp", "notes.tmp", "readme.txt"};
  for (const std::string& name : others) WriteFile(Bulletin(name), "the sysop's");
  ExpectQuietSuccess(Run());
  std::vector<std::string> expected = kBulletinNamesSorted;
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(), expected);
  for (const std::string& name : others) EXPECT_EQ(ReadFile(Bulletin(name)), "the sysop's") << name;
}

// One run at a time: while another holds the bulletin directory's lock, a run makes no
// temporary and replaces nothing; once it is released, the run goes on.
TEST_F(HostileHostTest, RunWaitsForTheLockOfTheBulletinDirectory) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  const std::string lock_path = Bulletin(kLockName);
  int lock_fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock_fd, 0);
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);

  // Held for 300 looks at the directory, a millisecond or more apart.
  int looks_while_held = 0;
  bool changed_while_held = false;
  Invocation how;
  how.while_running = [&] {
    if (lock_fd < 0) return;
    const std::vector<std::string> names = Listing();
    changed_while_held = changed_while_held || names != kBulletinNamesSorted ||
                         ReadFile(Bulletin("lastnod.ans")) != OldBytes("lastnod.ans");
    if (++looks_while_held == 300) {
      ::close(lock_fd);
      lock_fd = -1;
    }
  };
  const Outcome outcome = Run(how);
  if (lock_fd >= 0) ::close(lock_fd);
  EXPECT_EQ(looks_while_held, 300) << "the run ended while the lock was held";
  EXPECT_FALSE(changed_while_held);
  ExpectQuietSuccess(outcome);
  ExpectNewBulletins(kSmallLog);
}

// A file system without locks (some network and FUSE file systems) says so with ENOLCK or
// EOPNOTSUPP: the run goes on without the lock, and so without sweeping, since another
// run's live temporaries could be among those it would remove.
TEST_F(HostileHostTest, WithoutLocksTheRunGoesOnAndSweepsNothing) {
  const std::string abandoned = ".lastnod.ans-abcd1234.tmp";
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(error));
    WriteConfig();
    WriteLog(kSmallLog);
    FreshBulletinDirectory(true);
    WriteFile(Bulletin(abandoned), "abandoned");
    Invocation how;
    how.fault = SyscallFault{FailingCall::Flock, error};
    const Outcome outcome = Run(how);
    if (SeccompUnavailable(outcome)) GTEST_SKIP() << "no system-call filter can be installed here";
    ExpectQuietSuccess(outcome);
    std::vector<std::string> expected = kBulletinNamesSorted;
    expected.insert(expected.begin(), abandoned);
    EXPECT_EQ(Listing(), expected);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, kSmallLog))
          << bulletin.name;
    }
  }
}

// The lock is exclusive: while a run holds it, not even a shared lock is granted, which
// is what would let two runs in at once to sweep each other's temporaries.
TEST_F(HostileHostTest, TheRunsLockIsExclusive) {
  WriteConfig();
  WriteLog(LargeLog(100000));
  FreshBulletinDirectory(true);
  const std::string lock_path = Bulletin(kLockName);
  int probes = 0;
  int granted = 0;
  std::vector<std::string> other_errors;
  Invocation how;
  how.while_running = [&] {
    // A temporary exists only while its run holds the lock: one seen before and after
    // the probe shows that the lock was held throughout.
    if (!TemporaryPresent()) return;
    const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const bool shared_granted = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    const int error = errno;
    ::close(fd);
    if (!TemporaryPresent()) return;
    ++probes;
    if (shared_granted) {
      ++granted;
    } else if (error != EWOULDBLOCK) {
      other_errors.push_back(strerror(error));
    }
  };
  ExpectQuietSuccess(Run(how));
  EXPECT_GT(probes, 0) << "the run ended before the lock could be tried";
  EXPECT_EQ(granted, 0) << "shared locks granted of " << probes << " tried";
  EXPECT_EQ(other_errors, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// A file-size limit: the program itself ignores the signal that would kill it.

struct SizeLimitCase {
  const char* what;
  rlim_t limit;
  std::size_t node_calls;
};

const SizeLimitCase kSizeLimitCases[] = {
    {"the first write", 300, 1},
    {"a write well into the file, as ulimit -f 100", 100 * 1024, 4000},
};

TEST_F(HostileHostTest, FileSizeLimitIsRuntimeError101WithNoTemporaryLeft) {
  for (const SizeLimitCase& c : kSizeLimitCases) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", earlier bulletins" : ", no earlier bulletins"));
      WriteConfig();
      WriteLog(Log(c.node_calls, &kMailBrest));
      FreshBulletinDirectory(earlier);
      Invocation how;
      how.file_size_limit = c.limit;
      const Outcome outcome = Run(how);
      EXPECT_EQ(outcome.status, 101);
      EXPECT_EQ(outcome.out, "Runtime error 101 at write " + txt_ + "/lastnod.ans.\r\n");
      EXPECT_EQ(outcome.err, "tarnwick: write " + txt_ + "/lastnod.ans: File too large\r\n");
      ExpectBulletinDirectoryAsItWas(earlier);
    }
  }
}

// ---------------------------------------------------------------------------------------
// What a busy host does that no filter can make: the program's calls through a library
// preloaded into it.

#ifdef TARNWICK_INTERPOSED_CALLS
const char* const kInterposedCalls = TARNWICK_INTERPOSED_CALLS;
#else
const char* const kInterposedCalls = nullptr;
#endif

// A run with the preloaded library and its `settings` (NAME=value).
Invocation Interposed(const std::vector<std::string>& settings) {
  Invocation how;
  how.environment = {std::string("LD_PRELOAD=") + kInterposedCalls};
  how.environment.insert(how.environment.end(), settings.begin(), settings.end());
  return how;
}

class InterposedHostTest : public HostileHostTest {
 protected:
  void SetUp() override {
    HostileHostTest::SetUp();
    if (kInterposedCalls == nullptr) GTEST_SKIP() << "no library to preload in this build (sanitizers)";
  }
  // The six new bulletins, whatever else the directory holds.
  void ExpectSixNewBulletins(const Log& log) {
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, log))
          << bulletin.name;
    }
  }
  // The temporaries that another process took, each still holding what it wrote.
  std::vector<std::string> TakenNames() const {
    std::vector<std::string> taken;
    for (const std::string& name : Listing()) {
      if (!IsTemporary(name)) continue;
      EXPECT_EQ(ReadFile(Bulletin(name)), "taken\n") << name;
      taken.push_back(name);
    }
    return taken;
  }
};

// Every write to a bulletin comes back short, half done, and the rest is written by the
// calls after it: the bulletins are still byte for byte whole.
TEST_F(InterposedHostTest, ShortWritesStillGiveWholeBulletins) {
  const Log log = LargeLog(3000);
  WriteConfig();
  WriteLog(log);
  FreshBulletinDirectory(true);
  // One name taken too, which shows that the library was loaded.
  ExpectQuietSuccess(Run(Interposed({"TARNWICK_SHIM_SHORT_WRITES=1", "TARNWICK_SHIM_TAKEN_NAMES=1"})));
  ExpectSixNewBulletins(log);
  EXPECT_EQ(TakenNames().size(), 1u);
}

// The next eight names a run picks for its temporaries are taken by another process a
// moment before: the run passes over them, leaves those files alone, and still writes its
// bulletins. Each name's slot among the run's records is freed again: eight left held
// would be all there are.
TEST_F(InterposedHostTest, TemporaryNamesTakenMeanwhileArePassedOver) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  ExpectQuietSuccess(Run(Interposed({"TARNWICK_SHIM_TAKEN_NAMES=8"})));
  ExpectSixNewBulletins(kSmallLog);
  EXPECT_EQ(TakenNames().size(), 8u);
}

// The run is ended by a signal right after the eighth of those names turned out taken:
// what it removes on its way out is its own, never the file at a name it only tried.
TEST_F(InterposedHostTest, SignalAfterNamesWereTakenLeavesTheirFilesAlone) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  const Outcome outcome = Run(Interposed({"TARNWICK_SHIM_TAKEN_NAMES=8", "TARNWICK_SHIM_SIGNAL_AFTER_TAKEN=1"}));
  EXPECT_EQ(outcome.status, 128 + SIGTERM);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(TakenNames().size(), 8u);
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), OldBytes(bulletin.name)) << bulletin.name;
  }
  EXPECT_EQ(Listing().size(), kAllBulletins.size() + 8u) << "a temporary of the run's own was left";
}

// Many runs started at once on a directory without a lock file all look for it, find
// none, and try to create it: one does, the others open it, and every run succeeds.
TEST_F(InterposedHostTest, ManyRunsStartedAtOnceWithoutALockFileAllSucceed) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  const Invocation how = [&] {
    Invocation slow = Interposed({"TARNWICK_SHIM_SLOW_LOCK_LOOKUP=1"});
    slow.lora = bbs_;
    return slow;
  }();
  std::vector<std::unique_ptr<Subprocess>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::make_unique<Subprocess>(how));
    ASSERT_TRUE(runs.back()->Start());
  }
  for (const std::unique_ptr<Subprocess>& run : runs) {
    run->Pump();
    ExpectQuietSuccess(run->Finish());
  }
  ExpectNewBulletins(kSmallLog);
  EXPECT_TRUE(fs::is_regular_file(Bulletin(kLockName)));
}

// A FIFO put in the call log's place just after the run looked at it, which a plain open
// would wait on for ever: the run refuses it at once.
TEST_F(InterposedHostTest, FifoPutInTheLogsPlaceAfterItsCheckDoesNotHangTheRun) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  const std::string log = bbs_ + "/lastcall.bbs";
  Invocation how = Interposed({"TARNWICK_SHIM_FIFO_AFTER_CHECK=" + log});
  how.deadline = 10s;
  const Outcome outcome = Run(how);
  EXPECT_TRUE(fs::is_fifo(log)) << "the library did not swap the log";
  ExpectEndedWithMessage(outcome, kMsgNoCallLog + NotACallLog(log));
  ExpectBulletinDirectoryAsItWas(true);
}

// The lock file looked at, then swapped before it is opened: for a FIFO, or for a hard
// link to another file of the user's. What is opened is refused as what it is, and left.
TEST_F(InterposedHostTest, LockFileSwappedBetweenItsLookAndItsOpenIsRefused) {
  WriteConfig();
  WriteLog(kSmallLog);
  struct Swap {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  const Swap swaps[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "not a regular file"},
      {"a hard link",
       [&](const std::string& path) {
         WriteFile(txt_ + "/private", "", 0600);
         ASSERT_EQ(::link((txt_ + "/private").c_str(), path.c_str()), 0);
       },
       "more than one link"},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    FreshBulletinDirectory(false);
    const std::string lock = txt_ + "/" + kLockName;
    WriteFile(lock, "", 0660);
    swap.make(txt_ + "/swapped");
    Invocation how = Interposed({"TARNWICK_SHIM_SWAP_NAME=" + kLockName, "TARNWICK_SHIM_SWAP_WITH=swapped"});
    how.deadline = 10s;
    const Outcome outcome = Run(how);
    EXPECT_FALSE(fs::exists(txt_ + "/swapped")) << "the library did not swap the lock file";
    ExpectEndedWithMessage(outcome, MsgNoPath(txt_ + "/") + "tarnwick: " + lock + ": not a lock file of this program (" +
                                        swap.reason + "); remove it\r\n");
  }
}

// A bulletin the run may not open (mode 0240) is swapped, between the run's look at it
// and the read of its ACL by name, for another file that lets a user read it: that
// file's ACL reaches no bulletin, and the run ends at getfacl, the old list in place.
TEST_F(InterposedHostTest, BulletinSwappedBeforeItsAclIsReadHandsNoOtherFilesAclOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the board another user's";
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true, 0240);
  WriteFile(txt_ + "/swapped", "another file\n", 0640);
  const std::string grant = "setfacl -m u:33:r '" + txt_ + "/swapped' 2>/dev/null";
  if (std::system(grant.c_str()) != 0) GTEST_SKIP() << "setfacl is missing or this file system keeps no ACL";
  ASSERT_EQ(::chmod((txt_ + "/swapped").c_str(), 0240), 0);
  GiveEverythingToNobody();
  // The second look: the first finds the bulletin's name, the second is the look that
  // the ACL's read by name must match.
  Invocation how =
      Interposed({"TARNWICK_SHIM_SWAP_NAME=lasthum.asc", "TARNWICK_SHIM_SWAP_WITH=swapped", "TARNWICK_SHIM_SWAP_AT=2"});
  const Outcome outcome = Run(how);
  EXPECT_FALSE(fs::exists(txt_ + "/swapped")) << "the library did not swap the bulletin";
  EXPECT_EQ(outcome.status, EAGAIN);
  EXPECT_EQ(outcome.out, "Runtime error 011 at getfacl " + Bulletin("lasthum.asc") + ".\r\n");
  EXPECT_EQ(outcome.err, Reason("getfacl " + Bulletin("lasthum.asc"), EAGAIN));
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    if (bulletin.nodes) continue;
    char acl[256];
    const bool has_acl = ::getxattr(Bulletin(bulletin.name).c_str(), "system.posix_acl_access", acl, sizeof acl) > 0;
    // The swapped-in file keeps its own list; no new bulletin took it.
    EXPECT_EQ(has_acl, bulletin.name == std::string("lasthum.asc"));
    EXPECT_EQ(ReadFile(Bulletin(bulletin.name)),
              bulletin.name == std::string("lasthum.asc") ? "another file\n" : OldBytes(bulletin.name));
  }
}

// The BBS home is swapped, right after the run first looked at it by its name, for a
// directory of another user's, in which line 2 names a directory of theirs and the call
// log is a link to a file that only the home's owner may read: the run reads the home it
// looked at, in both passes, and nothing reaches the other user's directory. A home of
// root's, which leaves the run root's, and one of nobody's, which makes it nobody's.
TEST_F(InterposedHostTest, HomeSwappedAfterItsLookChangesNothingTheRunReads) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as root on homes of several users";
  const std::string other = root_ + "/other";
  const std::string secret = root_ + "/secret";
  const std::string bulletins = root_ + "/txt";
  const std::string kSecretText = "nobody:$6$only.the.owner:19000:0:99999:7:::\n";
  for (const uid_t owner : {uid_t{0}, kNobody}) {
    SCOPED_TRACE(owner == 0 ? "a home of root's" : "a home of nobody's");
    for (const std::string& directory : {bbs_, other, bulletins}) {
      fs::remove_all(directory);
      fs::create_directory(directory);
    }
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    WriteFile(bbs_ + "/tarnwick.cfg", "Dock 9\r\n" + bulletins + "\r\n");
    WriteLog(kSmallLog);
    WriteFile(secret, kSecretText, 0600);
    // Where its directory of theirs lies once the two have traded places.
    WriteFile(other + "/tarnwick.cfg", "Dock 9\r\n" + bbs_ + "/pub\r\n");
    fs::create_directory(other + "/pub");
    ASSERT_EQ(::chmod((other + "/pub").c_str(), 0777), 0);
    fs::create_symlink(secret, other + "/lastcall.bbs");
    for (const std::string& path : {bbs_, bbs_ + "/tarnwick.cfg", bbs_ + "/lastcall.bbs", bulletins, secret}) {
      ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    }
    ASSERT_EQ(::chown(other.c_str(), 4242, 4242), 0);
    const Outcome outcome =
        Run(Interposed({"TARNWICK_SHIM_EXCHANGE=" + bbs_, "TARNWICK_SHIM_EXCHANGE_WITH=" + other}));
    ASSERT_TRUE(fs::exists(bbs_ + "/pub")) << "the library did not swap the home";
    ExpectQuietSuccess(outcome);
    EXPECT_EQ(Listing(bbs_ + "/pub"), std::vector<std::string>{});
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(bulletins + "/" + bulletin.name), WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, kSmallLog))
          << bulletin.name;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Only regular files are read.

enum class Entry { CallLog, Config };

struct SpecialFileCase {
  const char* what;
  Entry entry;
  const char* link_to;  // a link to this, when not null
  bool fifo;
  bool socket;
};

const SpecialFileCase kSpecialFileCases[] = {
    {"FIFO as the log", Entry::CallLog, nullptr, true, false},
    {"FIFO as the configuration", Entry::Config, nullptr, true, false},
    {"/dev/zero as the log", Entry::CallLog, "/dev/zero", false, false},
    {"/dev/zero as the configuration", Entry::Config, "/dev/zero", false, false},
    {"/dev/full as the log", Entry::CallLog, "/dev/full", false, false},
    {"/dev/null as the configuration", Entry::Config, "/dev/null", false, false},
    {"a socket as the log", Entry::CallLog, nullptr, false, true},
};

// False when `path` is too long for a socket's name, as under a deep $TMPDIR.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
  return true;
}


TEST_F(HostileHostTest, FifoDeviceOrSocketInPlaceOfAFileFailsAtOnce) {
  for (const SpecialFileCase& c : kSpecialFileCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bbs_);
    fs::create_directory(bbs_);
    FreshBulletinDirectory(true);
    if (c.entry == Entry::CallLog) {
      WriteConfig();
    } else {
      WriteLog(kSmallLog);
    }
    const std::string path = bbs_ + (c.entry == Entry::CallLog ? "/lastcall.bbs" : "/tarnwick.cfg");
    std::optional<OpenWatch> watch;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      watch.emplace(path);
    }
    if (c.socket && !MakeSocket(path)) continue;
    if (c.link_to != nullptr) fs::create_symlink(c.link_to, path);

    Invocation how;
    how.deadline = 5s;
    const Outcome outcome = Run(how);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // Refused as not a regular file, which the system calls an invalid argument; the
    // call log's reason says what it is, as the lock file's does.
    EXPECT_EQ(outcome.err, c.entry == Entry::CallLog ? kMsgNoCallLog + NotACallLog(path)
                                                     : ConfigMessage(bbs_) + Reason(path, EINVAL));
    ExpectBulletinDirectoryAsItWas(true);
    // Refused without being opened: opening is what acts on a device (a modem line
    // raises DTR, a tape rewinds), and a FIFO stands for one here.
    if (watch) {
      EXPECT_EQ(watch->Opens(), 0);
    }
  }
}

// A link to a regular file is read as the file.
TEST_F(HostileHostTest, LinksToRegularLogAndConfigurationAreRead) {
  fs::create_directory(root_ + "/elsewhere");
  WriteFile(root_ + "/elsewhere/calls", LogOf(kSmallLog));
  WriteFile(root_ + "/elsewhere/settings", "Dock 9\r\n" + txt_ + "\r\n");
  fs::create_symlink(root_ + "/elsewhere/calls", bbs_ + "/lastcall.bbs");
  fs::create_symlink("../elsewhere/settings", bbs_ + "/tarnwick.cfg");
  FreshBulletinDirectory(true);
  ExpectQuietSuccess(Run());
  ExpectNewBulletins(kSmallLog);
}

// ---------------------------------------------------------------------------------------
// Permissions, links, owner and group of replaced bulletins.

struct ModeCase {
  const char* bulletin;
  enum { Regular, LinkToFile, LinkToDirectory } kind;
  mode_t old_mode;  // of the old file, or of what the link points to
  mode_t expected_mode;
};

// umask 022: a bulletin that was no regular file gets 0644.
const ModeCase kModeCases[] = {
    {"lastnod.ans", ModeCase::LinkToFile, 04755, 0644},
    {"lastnod.asc", ModeCase::LinkToDirectory, 01777, 0644},
    {"lastnod.avt", ModeCase::Regular, 04755, 0755},
    {"lasthum.ans", ModeCase::Regular, 02750, 0750},
    {"lasthum.asc", ModeCase::Regular, 01640, 0640},
    {"lasthum.avt", ModeCase::LinkToFile, 0600, 0644},
};

TEST_F(HostileHostTest, ReplacedBulletinIsARegularFileWithOnlyThePermissionBitsOfTheOldFile) {
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(false);
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directory(elsewhere);
  for (const ModeCase& c : kModeCases) {
    const std::string target = elsewhere + "/" + c.bulletin;
    switch (c.kind) {
      case ModeCase::Regular:
        WriteFile(Bulletin(c.bulletin), OldBytes(c.bulletin), c.old_mode);
        break;
      case ModeCase::LinkToFile:
        WriteFile(target, "the linked file", c.old_mode);
        fs::create_symlink(target, Bulletin(c.bulletin));
        break;
      case ModeCase::LinkToDirectory:
        fs::create_directory(target);
        ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
        fs::create_symlink(target, Bulletin(c.bulletin));
        break;
    }
  }
  ExpectQuietSuccess(Run());
  ExpectNewBulletins(kSmallLog);
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.bulletin);
    const struct stat st = EntryOf(Bulletin(c.bulletin));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.expected_mode);
    // What a link pointed to is neither written nor changed.
    const std::string target = elsewhere + "/" + c.bulletin;
    if (c.kind == ModeCase::LinkToFile) {
      EXPECT_EQ(ReadFile(target), "the linked file");
      EXPECT_EQ(EntryOf(target).st_mode & 07777, c.old_mode);
    } else if (c.kind == ModeCase::LinkToDirectory) {
      EXPECT_TRUE(S_ISDIR(EntryOf(target).st_mode));
      EXPECT_EQ(EntryOf(target).st_mode & 07777, c.old_mode);
    }
  }
}

// A group of this machine other than the one the test runs with, if there is one.
std::optional<gid_t> OtherGroup() {
  if (const group* users = ::getgrnam("users"); users != nullptr && users->gr_gid != ::getegid()) {
    return users->gr_gid;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] != ::getegid()) return groups[static_cast<std::size_t>(i)];
  }
  return std::nullopt;
}

// The BBS reads its bulletins through their group: a replaced bulletin keeps it, and run
// as root, its owner too.
TEST_F(HostileHostTest, ReplacedBulletinKeepsItsGroupAndAsRootItsOwner) {
  const std::optional<gid_t> group = OtherGroup();
  if (!group) GTEST_SKIP() << "this machine offers no second group to this user";
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? kNobody : ::geteuid();
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  for (const RunBulletin& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), owner, *group), 0) << bulletin.name;
    ASSERT_EQ(::chmod(Bulletin(bulletin.name).c_str(), 0640), 0) << bulletin.name;
  }
  ExpectQuietSuccess(Run());
  ExpectNewBulletins(kSmallLog);
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    const struct stat st = EntryOf(Bulletin(bulletin.name));
    EXPECT_EQ(st.st_gid, *group);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// A plain user replaces bulletins another user owns, in a group both are members of: the
// run may give no file away, and does not try to; the new bulletins are the user's own,
// in the shared group.
TEST_F(HostileHostTest, PlainUserReplacingAnotherUsersBulletinsKeepsTheSharedGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as a plain user in a shared group";
  const std::optional<gid_t> group = OtherGroup();
  if (!group || *group == kNobody) GTEST_SKIP() << "this machine offers no group to test with";
  constexpr uid_t kOtherUser = 4242;
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  GiveEverythingToNobody();
  for (const RunBulletin& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), kOtherUser, *group), 0) << bulletin.name;
    ASSERT_EQ(::chmod(Bulletin(bulletin.name).c_str(), 0640), 0) << bulletin.name;
  }
  Invocation how;
  how.as_nobody = true;
  how.groups = {*group};
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  ExpectQuietSuccess(Run(how));
  ExpectNewBulletins(kSmallLog);
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    const struct stat st = EntryOf(Bulletin(bulletin.name));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, *group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// A sysop who is not a member of a bulletin's group cannot give the new one that group:
// the run stops before anything is replaced, instead of breaking the BBS's access.
TEST_F(HostileHostTest, GroupThatCannotBeKeptEndsTheRunAtChown) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to another user";
  const std::optional<gid_t> group = OtherGroup();
  if (!group || *group == kNobody) GTEST_SKIP() << "this machine offers no group to test with";
  WriteConfig();
  WriteLog(kSmallLog);
  FreshBulletinDirectory(true);
  GiveEverythingToNobody();
  for (const RunBulletin& bulletin : kAllBulletins) {
    ASSERT_EQ(::chown(Bulletin(bulletin.name).c_str(), kNobody, *group), 0) << bulletin.name;
    ASSERT_EQ(::chmod(Bulletin(bulletin.name).c_str(), 0640), 0) << bulletin.name;
  }
  Invocation how;
  how.as_nobody = true;
  if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  const Outcome outcome = Run(how);
  EXPECT_EQ(outcome.status, EPERM);
  EXPECT_EQ(outcome.out, "Runtime error 001 at chown " + txt_ + "/lastnod.ans.\r\n");
  EXPECT_EQ(outcome.err, "tarnwick: chown " + txt_ + "/lastnod.ans: Operation not permitted\r\n");
  ExpectBulletinDirectoryAsItWas(true);
  for (const RunBulletin& bulletin : kAllBulletins) EXPECT_EQ(EntryOf(Bulletin(bulletin.name)).st_gid, *group);
  // A check foresees it: the run's report and reason, after what it found.
  how.arguments = {"--check"};
  const Outcome check = Run(how);
  EXPECT_EQ(check.status, 1);
  const std::string ending = "A run would end with this:\r\n" + outcome.out;
  EXPECT_TRUE(check.out.size() > ending.size() && check.out.ends_with(ending)) << check.out;
  EXPECT_EQ(check.err, outcome.err);
}

// ---------------------------------------------------------------------------------------
// A bounded configuration.

struct ConfigCase {
  const char* what;
  std::size_t line1_size;
  std::size_t line2_size;  // txt_ followed by slashes up to this size; 0: txt_ alone
  enum { Success, NoConfig, NoPath } result;
};

const ConfigCase kConfigCases[] = {
    {"line 2 of 5000 bytes", 6, 5000, ConfigCase::NoConfig},
    {"line 2 of 4097 bytes", 6, 4097, ConfigCase::NoConfig},
    // Taken, but no file in a directory of that name fits a path.
    {"line 2 of 4096 bytes", 6, 4096, ConfigCase::NoPath},
    {"line 1 of 100000 bytes", 100000, 0, ConfigCase::Success},
};

TEST_F(HostileHostTest, ConfigurationLineTwoIsBoundedLineOneIsNot) {
  WriteLog(kSmallLog);
  for (const ConfigCase& c : kConfigCases) {
    SCOPED_TRACE(c.what);
    FreshBulletinDirectory(true);
    const std::string line1 = "Dock 9" + std::string(c.line1_size - 6, 'x');
    const std::string line2 = c.line2_size == 0 ? txt_ : txt_ + std::string(c.line2_size - txt_.size(), '/');
    WriteFile(bbs_ + "/tarnwick.cfg", line1 + "\r\n" + line2 + "\r\n");
    const Outcome outcome = Run();
    switch (c.result) {
      case ConfigCase::Success:
        ExpectQuietSuccess(outcome);
        // The title is made of the first 255 bytes of the name; all lines after it are
        // those of any board.
        EXPECT_EQ(Listing(), kBulletinNamesSorted);
        for (const RunBulletin& bulletin : kAllBulletins) {
          const std::string bytes = ReadFile(Bulletin(bulletin.name));
          const std::string whole = WholeBulletin(bulletin.fmt, bulletin.nodes, kDock9, kSmallLog);
          const std::size_t title_end = bytes.find(kCrLf);
          EXPECT_EQ(title_end, 79u) << bulletin.name;
          if (title_end != std::string::npos) {
            EXPECT_EQ(bytes.substr(title_end), whole.substr(whole.find(kCrLf))) << bulletin.name;
          }
        }
        continue;
      case ConfigCase::NoConfig:
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, ConfigMessage(bbs_) + "tarnwick: " + bbs_ +
                                   "/tarnwick.cfg: line 2 is longer than 4096 bytes; it names the bulletin directory\r\n");
        break;
      case ConfigCase::NoPath:
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, MsgNoPath(line2) + Reason(line2, ENAMETOOLONG));
        break;
    }
    EXPECT_EQ(outcome.out, "");
    ExpectBulletinDirectoryAsItWas(true);
  }
}

}  // namespace
}  // namespace tarnwick
