// tarnwick --check on the fake platform: every byte it prints, worked out by hand, and
// that it writes nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "call_log_bytes.h"
#include "expected_messages.h"
#include "fake_bbs.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "run/run.h"

namespace tarnwick {
namespace {

using namespace by_hand;

const std::string kMail = LogRecord({1, "2:250/1", "Manchester, UK", 336, 1412, "00:12", "00:14"});
const std::string kHarold = LogRecord({2, "Harold Briggs", "Sheffield", 144, 37, "07:41", "8:05"});
const std::string kMary = LogRecord({1, "Mary", "", 96, 2, "23:59", "0:00"});
// 86 bytes of a text log: the times are letters.
const std::string kTextLine = std::string(84, 'x') + "\r\n";

// The lines of a check of /bbs up to the call log, as each is printed.
const std::string kHead = CheckHead("My Board", "/bbs/") + "Bulletin directory:  /bbs/txt/ (line 2)\r\n";
const std::string kWritable = "Writable:            yes, by this user\r\n";
const std::string kLockFree = "Lock:                free: no other run holds it\r\n";
const std::string kLogLine = "Call log:            /bbs/lastcall.bbs\r\n";
const std::string kThreeCalls = "Calls:               3 whole records of 86 bytes: 1 mail-system call, 2 human callers\r\n";
const std::string kNoPartial = "Partial record:      none\r\n";
const std::string kWouldWrite = kCheckWouldWrite;
const std::string kWouldEnd = "A run would end with this:\r\n";
const std::string kNoPathTxt = MsgNoPath("/bbs/txt/");
// The lines of a check of /bbs after the board name's, up to the bulletin directory's.
const std::string kAfterBoardName =
    "BBS home:            /bbs/ (from LORA)\r\nSettings:            /bbs/tarnwick.cfg\r\n"
    "Calls listed:        every call of the log\r\nBulletin directory:  /bbs/txt/ (line 2)\r\n";

struct CheckCase {
  const char* name;
  std::function<void(FakePlatform&)> set_up;
  int status;
  std::string output;
  std::string error;
};

const CheckCase kCheckCases[] = {
    {"a board a run would serve", [](FakePlatform&) {}, 0,
     kHead + kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite, ""},
    {"an empty log", [](FakePlatform& p) { p.files.at("/bbs/lastcall.bbs").bytes.clear(); }, 0,
     kHead + kWritable + kLockFree + kLogLine +
         "Calls:               0 whole records of 86 bytes: 0 mail-system calls, 0 human callers\r\n" + kNoPartial +
         kWouldWrite,
     ""},
    {"a call being written, one record unlike a call",
     [](FakePlatform& p) { p.files.at("/bbs/lastcall.bbs").bytes = kMail + kTextLine + kMary + kHarold.substr(0, 10); },
     0,
     kHead + kWritable + kLockFree + kLogLine + kThreeCalls +
         "Partial record:      10 bytes after the last whole record, left for the next run\r\n" + kWouldWrite,
     ""},
    {"one whole record and one byte",
     [](FakePlatform& p) { p.files.at("/bbs/lastcall.bbs").bytes = kHarold + "x"; }, 0,
     kHead + kWritable + kLockFree + kLogLine +
         "Calls:               1 whole record of 86 bytes: 0 mail-system calls, 1 human caller\r\n"
         "Partial record:      1 byte after the last whole record, left for the next run\r\n" +
         kWouldWrite,
     ""},
    {"a text log", [](FakePlatform& p) { p.files.at("/bbs/lastcall.bbs").bytes = kMail + kTextLine + kTextLine; }, 0,
     kHead + kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial +
         "Warning:             2 of 3 records do not look like this BBS's calls\r\n"
         "                     (the first at byte 86): their log-on and log-off are no\r\n"
         "                     times of day such as 12:34, or their names hold control\r\n"
         "                     bytes. Is this the BBS's own call log of 86-byte records?\r\n" +
         kWouldWrite,
     ""},
    {"names of control bytes",
     [](FakePlatform& p) {
       p.files.at("/bbs/lastcall.bbs").bytes = LogRecord({1, "\x01\x02:", "", 0, 0, "10:00", "10:05"}) +
                                               LogRecord({1, "Ann", "\x7f", 0, 0, "10:00", "10:05"}) + kMary;
     },
     0,
     kHead + kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial +
         "Warning:             2 of 3 records do not look like this BBS's calls\r\n"
         "                     (the first at byte 0): their log-on and log-off are no\r\n"
         "                     times of day such as 12:34, or their names hold control\r\n"
         "                     bytes. Is this the BBS's own call log of 86-byte records?\r\n" +
         kWouldWrite,
     ""},
    {"another run holds the lock", [](FakePlatform& p) { p.lock_busy = true; }, 0,
     kHead + kWritable + "Lock:                held by another run now; a run would wait up to a minute for it\r\n" +
         kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"no locks offered", [](FakePlatform& p) { p.locks_offered = false; }, 0,
     kHead + kWritable + "Lock:                none: the file system offers no locks, a run goes on without one\r\n" +
         kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"no bulletin directory", [](FakePlatform& p) { p.directories.erase("/bbs/txt/"); }, 1,
     CheckHead("My Board", "/bbs/") +
     "Bulletin directory:  /bbs/txt/ (line 2), which cannot be opened\r\n" +
         kLogLine + kThreeCalls + kNoPartial + kWouldEnd,
     kNoPathTxt + "tarnwick: /bbs/txt/: No such file or directory (line 2 of /bbs/tarnwick.cfg)\r\n"},
    {"a directory this user may not write",
     [](FakePlatform& p) {
       p.user_name = "bbs";
       p.FailOn(FakeOp::CheckWritable, EACCES);
     },
     1,
     kHead + "Writable:            no, not by this user\r\n"
             "                     (" + WriteCure("bbs", "/bbs/txt") + ")\r\n" +
         kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldEnd,
     // With no lock file yet, making it is what a run would fail at first, for want of
     // the directory's permission: the directory, and what lets this user write it.
     kNoPathTxt + NotWritableReason("bbs", "/bbs/txt")},
    {"a read-only directory with its lock file",
     [](FakePlatform& p) {
       p.AddFile("/bbs/txt/.tarnwick.lock", "");
       p.FailOn(FakeOp::CheckWritable, EROFS);
     },
     1,
     kHead + "Writable:            no, not by this user\r\n" + kLockFree + kLogLine + kThreeCalls + kNoPartial +
         kWouldEnd,
     kNoPathTxt + "tarnwick: /bbs/txt/: Read-only file system\r\n"},
    {"a lock file that cannot be opened",
     [](FakePlatform& p) {
       p.AddFile("/bbs/txt/.tarnwick.lock", "");
       p.FailOn(FakeOp::ProbeLock, EACCES);
     },
     1, kHead + kWritable + "Lock:                its file cannot be opened\r\n" + kLogLine + kThreeCalls + kNoPartial + kWouldEnd,
     kNoPathTxt + "tarnwick: /bbs/txt/.tarnwick.lock: Permission denied\r\n"},
    {"no call log", [](FakePlatform& p) { p.files.erase("/bbs/lastcall.bbs"); }, 1,
     kHead + kWritable + kLockFree + "Call log:            /bbs/lastcall.bbs, which cannot be read\r\n" + kWouldEnd,
     kMsgNoCallLog + "tarnwick: /bbs/lastcall.bbs: No such file or directory (from LORA)\r\n"},
    // The directory comes first in a run: its message is the one a run would end with.
    {"neither directory nor call log",
     [](FakePlatform& p) {
       p.directories.erase("/bbs/txt/");
       p.files.erase("/bbs/lastcall.bbs");
     },
     1,
     CheckHead("My Board", "/bbs/") +
     "Bulletin directory:  /bbs/txt/ (line 2), which cannot be opened\r\n"
     "Call log:            /bbs/lastcall.bbs, which cannot be read\r\n" +
         kWouldEnd,
     kNoPathTxt + "tarnwick: /bbs/txt/: No such file or directory (line 2 of /bbs/tarnwick.cfg)\r\n"},
    {"a log that cannot be read", [](FakePlatform& p) { p.FailOn(FakeOp::Read, EIO, "lastcall.bbs"); }, 1,
     kHead + kWritable + kLockFree + "Call log:            /bbs/lastcall.bbs, which cannot be read\r\n" + kWouldEnd +
         "Runtime error 005 at read /bbs/lastcall.bbs.\r\n",
     "tarnwick: read /bbs/lastcall.bbs: Input/output error\r\n"},
    // The settings after line 2, where they stand, and the hidden calls the log holds.
    {"settings after line 2",
     [](FakePlatform& p) {
       p.AddFile("/bbs/tarnwick.cfg",
                 "My Board\r\n/bbs/txt\r\ncalls = 20\r\nhide = Harold Briggs\r\nhide = MARY\r\ncals = 5\r\n");
     },
     0,
     CheckHead("My Board", "/bbs/", "the newest 20 of each list (line 3)") +
     "Hidden:              2 names (lines 4-5), 2 calls of this log\r\n"
     "Line 6:              \"cals\" is no setting (calls, hide); ignored\r\n"
     "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"hidden names on lines apart",
     [](FakePlatform& p) {
       p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/bbs/txt\r\nhide = mary\r\nnote\r\nhide = a\r\nhide = b\r\n"
                                      "hide = c\r\nLines=3\r\nhide = d\r\n");
     },
     0,
     CheckHead("My Board", "/bbs/") +
     "Hidden:              5 names (lines 3, 5-7, 9), 1 call of this log\r\n"
     "Line 8:              \"Lines\" is no setting (calls, hide); ignored\r\n"
     "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"one hidden name, the log unread",
     [](FakePlatform& p) {
       p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/bbs/txt\r\nnote\r\nhide = Mary\r\n");
       p.files.erase("/bbs/lastcall.bbs");
     },
     1,
     CheckHead("My Board", "/bbs/") +
     "Hidden:              1 name (line 4)\r\n"
     "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + "Call log:            /bbs/lastcall.bbs, which cannot be read\r\n" + kWouldEnd,
     kMsgNoCallLog + "tarnwick: /bbs/lastcall.bbs: No such file or directory (from LORA)\r\n"},
    {"a wrong setting", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/bbs/txt\r\ncalls = 0\r\n"); },
     1, "Tarnwick v1.02 check: what a run would do; nothing is written\r\n" + kWouldEnd,
     "/bbs/TARNWICK.CFG not found or invalid\r\n"
     "tarnwick: /bbs/tarnwick.cfg: line 3: calls must be a whole number from 1 to 9999\r\n"},
    {"LORA not set", [](FakePlatform& p) { p.environment.erase("LORA"); }, 1,
     kCheckTitle + kWouldEnd, kNoLora + kLoraNotSet},
    {"no line 2", [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n"); }, 1,
     kCheckTitle + kWouldEnd,
     "/bbs/TARNWICK.CFG not found or invalid\r\n"
     "tarnwick: /bbs/tarnwick.cfg: has no line 2, which names the bulletin directory\r\n"},
    {"an empty board name",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "\r\n/bbs/txt\r\n"); }, 0,
     CheckHead("none (line 1 is empty)", "/bbs/") +
     "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    // Shown in the glyphs a PC shows for the code page 437 bytes the bulletins get.
    {"a board's name in code page 437 and in UTF-8",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "Caf\x82 \xCD\r\n/bbs/txt\r\n"); }, 0,
     CheckHead("Caf\xC3\xA9 \xE2\x95\x90", "/bbs/") +
     "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    // What the titles make of the name: Ł and ź are the closest letters code page 437
    // has; a name is whole in every title up to 54 bytes, the room "Last Mail Calls to "
    // leaves after the ANSI title's 6 bytes of colour on a line of 79.
    {"a board's name with letters code page 437 lacks",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "\xC5\x81\xC3\xB3" "d\xC5\xBA BBS\r\n/bbs/txt\r\n"); }, 0,
     kCheckTitle + "Board name:          L\xC3\xB3" "dz BBS\r\n"
     "                     (2 characters code page 437 lacks, shown as its closest)\r\n" +
     kAfterBoardName +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"a board's name as long as every title shows whole",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", std::string(54, 'B') + "\r\n/bbs/txt\r\n"); }, 0,
     CheckHead(std::string(54, 'B'), "/bbs/") + "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"a board's name longer than the titles show whole",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", std::string(55, 'B') + "\r\n/bbs/txt\r\n"); }, 0,
     kCheckTitle + "Board name:          " + std::string(55, 'B') + "\r\n"
     "                     (55 characters: the titles cut a name longer than 54)\r\n" +
     kAfterBoardName +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    // Run as root, whose run it would be, when not root's.
    {"a root run on a home of another user's",
     [](FakePlatform& p) {
       p.as_root = true;
       p.directory_owners["/bbs/"] = "bbs";
     },
     0,
     kCheckTitle +
         "Board name:          My Board\r\n"
         "BBS home:            /bbs/ (from LORA)\r\n"
         "Runs as:             bbs, the owner of the BBS home\r\n"
         "Settings:            /bbs/tarnwick.cfg\r\n"
         "Calls listed:        every call of the log\r\n"
         "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
         kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"a root run on a home of root's, in another user's bulletin directory",
     [](FakePlatform& p) {
       p.as_root = true;
       p.directory_owners["/bbs/txt/"] = "bbs";
     },
     0,
     kHead + "Runs as:             bbs, the owner of the bulletin directory\r\n" + kWritable + kLockFree + kLogLine +
         kThreeCalls + kNoPartial + kWouldWrite,
     ""},
    {"a root run on a home of root's that others may write",
     [](FakePlatform& p) {
       p.as_root = true;
       p.directory_ownership["/bbs/"] = {0, 4243, 02775};
     },
     1, kCheckTitle + kWouldEnd, by_hand::RootsHomeOpenToOthers("/bbs/")},
    // No byte of a name acts on the terminal.
    {"a control byte in line 2",
     [](FakePlatform& p) { p.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/bbs/t\x1b]0;x\x07\r\n"); }, 1,
     CheckHead("My Board", "/bbs/") +
     "Bulletin directory:  /bbs/t\\x1b]0;x\\x07/ (line 2), which cannot be opened\r\n" +
         kLogLine + kThreeCalls + kNoPartial + kWouldEnd,
     MsgNoPath("/bbs/t\\x1b]0;x\\x07/") +
         "tarnwick: /bbs/t\\x1b]0;x\\x07/: No such file or directory (line 2 of /bbs/tarnwick.cfg)\r\n"},
};

// What a run would refuse only when it finishes a bulletin is foreseen all the same: the
// check ends with exactly the report and reason the run ends with, status 1.
TEST(Check, ForeseesWhatARunRefusesAtItsBulletins) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> set_up;
    std::string report;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory in a bulletin's place", [](FakePlatform& p) { p.AddDirectory("/bbs/txt/lasthum.ans/"); },
       "Runtime error 021 at rename /bbs/txt/lasthum.ans.\r\n", "tarnwick: rename /bbs/txt/lasthum.ans: Is a directory\r\n"},
      {"an old bulletin in a group the user is not in",
       [](FakePlatform& p) {
         p.AddFile("/bbs/txt/LASTNOD.ASC", "old");
         p.files.at("/bbs/txt/LASTNOD.ASC").group = 50;
         p.groups_not_kept.insert(50);
       },
       "Runtime error 001 at chown /bbs/txt/LASTNOD.ASC.\r\n",
       "tarnwick: chown /bbs/txt/LASTNOD.ASC: Operation not permitted\r\n"},
      {"an old bulletin whose ACL cannot be read",
       [](FakePlatform& p) {
         p.AddFile("/bbs/txt/lasthum.avt", "old");
         p.files.at("/bbs/txt/lasthum.avt").access_control_error = EACCES;
       },
       "Runtime error 013 at getfacl /bbs/txt/lasthum.avt.\r\n",
       "tarnwick: getfacl /bbs/txt/lasthum.avt: Permission denied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform run = CompleteFakeBbs();
    run.files.at("/bbs/lastcall.bbs").bytes = kMail + kHarold + kMary;
    c.set_up(run);
    FakePlatform check = run;
    check.first_argument = "--check";
    const int status = Main(run);
    EXPECT_NE(status, 0);
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.error, c.reason);
    EXPECT_EQ(Main(check), 1);
    EXPECT_EQ(check.output, kHead + kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldEnd + c.report);
    EXPECT_EQ(check.error, c.reason);
  }
  // Root may give a file any group: nothing to foresee.
  FakePlatform root = CompleteFakeBbs();
  root.first_argument = "--check";
  root.as_root = true;
  root.AddFile("/bbs/txt/lastnod.asc", "old");
  root.files.at("/bbs/txt/lastnod.asc").group = 50;
  root.groups_not_kept.insert(50);
  EXPECT_EQ(Main(root), 0);
}

TEST(Check, PrintsWhatARunWouldDo) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = CompleteFakeBbs();
    platform.first_argument = "--check";
    platform.files.at("/bbs/lastcall.bbs").bytes = kMail + kHarold + kMary;
    c.set_up(platform);
    const auto files_before = platform.files;
    EXPECT_EQ(Main(platform), c.status);
    EXPECT_EQ(platform.output, c.output);
    EXPECT_EQ(platform.error, c.error);
    // Nothing made, written, replaced, removed or locked.
    for (const FakeOp op : {FakeOp::Create, FakeOp::Write, FakeOp::Chmod, FakeOp::Chown, FakeOp::SetAcl,
                            FakeOp::Replace, FakeOp::Remove, FakeOp::SyncDirectory, FakeOp::Lock}) {
      EXPECT_FALSE(CalledOnPrefix(platform, op)) << NameOf(op) << "\n" << CallList(platform);
    }
    EXPECT_EQ(platform.files.size(), files_before.size());
    for (const auto& [path, file] : files_before) {
      ASSERT_TRUE(platform.HasFile(path)) << path;
      EXPECT_EQ(platform.Bytes(path), file.bytes) << path;
    }
    EXPECT_FALSE(platform.lock_held);
  }
}

// The board name's line reaches the console as UTF-8 text, which a console shows as its
// glyphs; as bytes it is in those of the other lines, "?" for what a code page lacks.
// No other line is text.
TEST(Check, WritesTheBoardNameAsTextInTheBytesOfTheOtherLines) {
  struct Case {
    NameEncoding names;
    std::string shown;
  };
  const Case cases[] = {{NameEncoding::Utf8(), "Caf\xC3\xA9 \xE2\x95\x90"}, {NameEncoding::CodePage(), "Caf? ?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    FakePlatform platform = CompleteFakeBbs();
    platform.first_argument = "--check";
    platform.name_encoding = c.names;
    platform.files.at("/bbs/lastcall.bbs").bytes = kMail + kHarold + kMary;
    platform.AddFile("/bbs/tarnwick.cfg", "Caf\x82 \xCD\r\n/bbs/txt\r\n");
    EXPECT_EQ(Main(platform), 0);
    EXPECT_EQ(platform.output_texts, std::vector<std::string>{"Board name:          Caf\xC3\xA9 \xE2\x95\x90\r\n"});
    EXPECT_EQ(platform.output, CheckHead(c.shown, "/bbs/") + "Bulletin directory:  /bbs/txt/ (line 2)\r\n" +
                                   kWritable + kLockFree + kLogLine + kThreeCalls + kNoPartial + kWouldWrite);
  }
}

// Killed runs' temporaries are a run's to sweep, under its lock: a check leaves them.
TEST(Check, LeavesTheTemporariesOfKilledRuns) {
  FakePlatform platform = CompleteFakeBbs();
  platform.first_argument = "--check";
  platform.AddFile("/bbs/txt/.lastnod.ans-abcd1234.tmp", "half");
  EXPECT_EQ(Main(platform), 0);
  EXPECT_TRUE(platform.HasFile("/bbs/txt/.lastnod.ans-abcd1234.tmp"));
}

// As a run's, the lines that could not be written leave the check unsuccessful.
TEST(Check, LinesThatCannotBeWrittenEndWithStatusOne) {
  FakePlatform platform = CompleteFakeBbs();
  platform.first_argument = "--check";
  platform.output_write_error = ENOSPC;
  EXPECT_EQ(Main(platform), 1);
  EXPECT_EQ(platform.output, "");
}

// Only the first argument asks, as written; anything else is a run.
TEST(Check, OnlyTheFirstArgumentAsWrittenAsksForIt) {
  for (const char* argument : {"--CHECK", "-check", "check", "--check ", "/check"}) {
    SCOPED_TRACE(argument);
    FakePlatform platform = CompleteFakeBbs();
    platform.first_argument = argument;
    EXPECT_EQ(Main(platform), 0);
    EXPECT_EQ(platform.output, "");
    EXPECT_TRUE(CalledOnPrefix(platform, FakeOp::Replace, "/bbs/txt/"));
  }
}

}  // namespace
}  // namespace tarnwick
