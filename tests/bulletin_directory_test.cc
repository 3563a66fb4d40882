// The lock of the bulletin directory and the sweep of what killed runs left there.

#include "bulletin/bulletin_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "bulletin/bulletin_table.h"
#include "fake_calls.h"
#include "fake_platform.h"

namespace tarnwick {
namespace {

// A name counts when it is, from its first byte to its last, a dot, a bulletin's file name, a
// dash, eight letters or digits in either case, and ".tmp". The sweep deletes what passes here, so
// a looser match would cost files that no killed run left.
TEST(IsBulletinTemporary, OnlyTheNamesThePassesGiveTheirFiles) {
  struct Case {
    const char* name;
    bool temporary;
  };
  const Case cases[] = {
      {".lastnod.ans-abcd1234.tmp", true},
      {".lastnod.asc-00000000.tmp", true},
      {".lastnod.avt-ZZZZZZZZ.tmp", true},
      {".lasthum.ans-a1B2c3D4.tmp", true},
      {".lasthum.asc-zzzzzzzz.tmp", true},
      {".lasthum.avt-99999999.tmp", true},
      // Seven or nine characters, or one that is no letter or digit.
      {".lastnod.ans-abcd123.tmp", false},
      {".lastnod.ans-abcd12345.tmp", false},
      {".lastnod.ans-abcd_234.tmp", false},
      {".lastnod.ans-abcd-234.tmp", false},
      {".lastnod.ans-abcd.234.tmp", false},
      // Not hidden, another stem, another case, another end.
      {"lastnod.ans-abcd1234.tmp", false},
      {".lastnod.txt-abcd1234.tmp", false},
      {".LASTNOD.ANS-abcd1234.tmp", false},
      {".lastnod.ans-abcd1234.TMP", false},
      {".lastnod.ans-abcd1234.tmp.keep", false},
      {".lastnod.ans-abcd1234", false},
      {".lastnod.ansabcd1234.tmp", false},
      {".x.lastnod.ans-abcd1234.tmp", false},
      // What else lives in the directory.
      {".tarnwick.lock", false},
      {"lastnod.ans", false},
      {".-abcd1234.tmp", false},
      {"", false},
      {".", false},
  };
  // EXPECT lets the loop go on after a mismatch, and the name in the message tells the cases
  // apart.
  for (const Case& c : cases) {
    EXPECT_EQ(IsBulletinTemporary(c.name), c.temporary) << c.name;
  }
}

// Built from the program's own table, so a bulletin added there has to be recognised as well,
// which the fixed names above would not show.
TEST(IsBulletinTemporary, TheTemporaryOfEveryBulletinOfTheTable) {
  for (const Bulletin& bulletin : kBulletins) {
    EXPECT_TRUE(IsBulletinTemporary("." + std::string(bulletin.file_name) + "-abcd1234.tmp")) << bulletin.file_name;
  }
}

// Ends in a slash because file names are appended to it directly: kDir + "notes.tmp" is
// /bbs/txt/notes.tmp.
const std::string kDir = "/bbs/txt/";

// Two of the five files are the sweep's to remove. The other three have to stay: a finished
// bulletin, a name with five characters where eight belong, and a .tmp file of another kind. No
// lock file is put there.
FakePlatform DirectoryAfterKilledRuns() {
  FakePlatform fake;
  fake.AddDirectory(kDir);
  for (const char* name : {"lastnod.ans", ".lastnod.ans-abcd1234.tmp", ".lasthum.avt-00000007.tmp",
                           ".lastnod.ans-short.tmp", "notes.tmp"}) {
    fake.AddFile(kDir + name, "bytes");
  }
  return fake;
}

TEST(OpenBulletinDirectory, HoldingTheLockRemovesWhatKilledRunsLeft) {
  FakePlatform fake = DirectoryAfterKilledRuns();
  {
    // The lock lives as long as this object; the inner block ends it so that the release can be
    // checked afterwards.
    const BulletinDirectory directory = OpenBulletinDirectory(fake, fake, kDir);
    ASSERT_NE(directory.lock, nullptr);
    EXPECT_TRUE(fake.lock_held);
    // The lock file in this list is new: opening the directory made it.
    EXPECT_EQ(fake.FilesIn(kDir),
              (std::vector<std::string>{".lastnod.ans-short.tmp", ".tarnwick.lock", "lastnod.ans", "notes.tmp"}));
    // Locked first, then looked at.
    EXPECT_LT(IndexOf(fake, FakeOp::Lock, kDir), IndexOf(fake, FakeOp::List, kDir)) << CallList(fake);
    EXPECT_LT(IndexOf(fake, FakeOp::List, kDir), IndexOfPrefix(fake, FakeOp::Remove)) << CallList(fake);
  }
  EXPECT_FALSE(fake.lock_held);
  // The lock file stays for the next run.
  EXPECT_TRUE(fake.HasFile(kDir + ".tarnwick.lock"));
}

TEST(OpenBulletinDirectory, WithoutLocksNothingIsRemoved) {
  // Another run may be writing these very files.
  FakePlatform fake = DirectoryAfterKilledRuns();
  fake.locks_offered = false;
  // A platform without locks gives a null lock and no MessageExit, so the caller can go on, but
  // without the sweep.
  EXPECT_EQ(OpenBulletinDirectory(fake, fake, kDir).lock, nullptr);
  EXPECT_TRUE(fake.HasFile(kDir + ".lastnod.ans-abcd1234.tmp"));
  EXPECT_TRUE(fake.HasFile(kDir + ".lasthum.avt-00000007.tmp"));
  EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Remove)) << CallList(fake);
}

TEST(OpenBulletinDirectory, AFileThatCannotBeRemovedIsLeftForALaterRun) {
  FakePlatform fake = DirectoryAfterKilledRuns();
  // Fails the removal of the one leftover whose path holds this text; the other can still go.
  fake.FailOn(FakeOp::Remove, EACCES, "abcd1234");
  // The failed removal is not passed on: the caller still gets its lock, and the sweep goes on to
  // the other file.
  EXPECT_NE(OpenBulletinDirectory(fake, fake, kDir).lock, nullptr);
  EXPECT_TRUE(fake.HasFile(kDir + ".lastnod.ans-abcd1234.tmp"));
  EXPECT_FALSE(fake.HasFile(kDir + ".lasthum.avt-00000007.tmp"));
}

TEST(OpenBulletinDirectory, ALockFileThatCannotBeMadeIsMsgNoPath) {
  // Whatever the reason the lock call gives, the outcome is the same exit, unlike the null lock of
  // a platform that offers none.
  for (const int error : {EACCES, EROFS, ENOENT, ELOOP, EINVAL}) {
    SCOPED_TRACE(error);
    FakePlatform fake = DirectoryAfterKilledRuns();
    fake.FailOn(FakeOp::Lock, error);
    try {
      OpenBulletinDirectory(fake, fake, kDir);
      ADD_FAILURE() << "went on";
    } catch (const MessageExit& exit) {
      EXPECT_EQ(exit.message, Message::MsgNoPath);
      // The message names the directory, not the lock file inside it.
      EXPECT_EQ(exit.variable, kDir);
    }
    EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Remove)) << CallList(fake);
    EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::List)) << CallList(fake);
  }
}

}  // namespace
}  // namespace tarnwick
