// One file put in the place of another: committed, rolled back, failed at each step, and
// ended from outside anywhere between the temporary's creation and its commit.

#include "platform/replacement.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scoped_temp_dir.h"
#endif

namespace tarnwick {
namespace {

const std::string kDir = "/out/";
const std::string kTarget = "/out/page.html";

// Both kinds of replaced file this program writes.
constexpr ReplacementRules kLikeABulletin{
    .new_permissions = 0644, .only_regular_files = false, .check_before_writing = false, .any_letter_case = true};
constexpr ReplacementRules kLikeAPage{
    .new_permissions = 0666, .only_regular_files = true, .check_before_writing = true, .any_letter_case = false};

struct RulesCase {
  const char* what;
  ReplacementRules rules;
};
const RulesCase kBothRules[] = {{"checked when finished", kLikeABulletin}, {"checked before writing", kLikeAPage}};

// A fake that keeps, as a real directory does, the temporaries that an ending process
// would remove: from their creation until they are renamed or removed.
class RegisteringFake : public FakePlatform {
 public:
  Status CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    const int failure = FakePlatform::CreateTemporary(directory, stem, file);
    if (failure == 0) registered.insert(directory + (*file)->Name());
    return failure;
  }
  Status ReplaceFile(const std::string& from, const std::string& to) override {
    const int failure = FakePlatform::ReplaceFile(from, to);
    if (failure == 0) registered.erase(from);
    return failure;
  }
  Status RemoveFile(const std::string& path) override {
    const int failure = FakePlatform::RemoveFile(path);
    if (failure == 0 || MeansMissing(failure)) registered.erase(path);
    return failure;
  }

  /// The files as a signal ending the process now would leave them.
  std::map<std::string, std::string> AfterAnEndingSignal() const {
    std::map<std::string, std::string> left;
    for (const auto& [path, file] : files) {
      if (registered.count(path) == 0) left[path] = file.bytes;
    }
    return left;
  }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const auto& [path, file] : files) all[path] = file.bytes;
    return all;
  }

  std::set<std::string> registered;
};

// A directory holding the target, with its group and access list, and another file.
struct World {
  World() {
    fake.AddFile(kTarget, "old page", 0640);
    fake.files[kTarget].group = 33;
    fake.files[kTarget].access_control = "acl";
    fake.AddFile("/out/other.txt", "other");
    before = fake.Contents();
    EXPECT_EQ(fake.OpenDirectory(kDir, &directory), 0);
  }

  RegisteringFake fake;
  std::map<std::string, std::string> before;
  std::unique_ptr<DirectoryHandle> directory;
};

TEST(ReplacementTest, ACommittedFileTakesTheTargetsPlaceWithWhatItKeeps) {
  for (const RulesCase& c : kBothRules) {
    SCOPED_TRACE(c.what);
    World w;
    Replacement replacement;
    ASSERT_EQ(replacement.Begin(*w.directory, "page.html", c.rules), 0);
    EXPECT_EQ(replacement.Target(), "page.html");
    ASSERT_EQ(replacement.Write("new ", 4), 0);
    ASSERT_EQ(replacement.Write("page", 4), 0);
    std::string_view failed;
    ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
    EXPECT_EQ(w.fake.Bytes(kTarget), "old page") << "finished is not yet in place";
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(w.fake.FilesIn(kDir), (std::vector<std::string>{"other.txt", "page.html"}));
    const FakePlatform::File& page = w.fake.files.at(kTarget);
    EXPECT_EQ(page.bytes, "new page");
    EXPECT_EQ(page.mode, 0640u);
    EXPECT_EQ(page.group, 33u);
    EXPECT_EQ(page.access_control, "acl");
    EXPECT_TRUE(w.fake.registered.empty());
  }
}

TEST(ReplacementTest, ANewFileGetsTheRulesPermissionsLessTheUmask) {
  for (const RulesCase& c : kBothRules) {
    SCOPED_TRACE(c.what);
    World w;
    w.fake.files.erase(kTarget);
    w.fake.creation_mask = 027;
    Replacement replacement;
    ASSERT_EQ(replacement.Begin(*w.directory, "page.html", c.rules), 0);
    std::string_view failed;
    ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(w.fake.files.at(kTarget).mode, c.rules.new_permissions & ~027u);
  }
}

// Rolled back, or destroyed uncommitted, before or after finishing: nothing changed.
TEST(ReplacementTest, RollingBackLeavesTheDirectoryAsItWas) {
  enum class End { RollbackWritten, RollbackFinished, DestroyWritten, DestroyFinished };
  for (const End end : {End::RollbackWritten, End::RollbackFinished, End::DestroyWritten, End::DestroyFinished}) {
    SCOPED_TRACE(static_cast<int>(end));
    World w;
    {
      Replacement replacement;
      ASSERT_EQ(replacement.Begin(*w.directory, "page.html", kLikeABulletin), 0);
      ASSERT_EQ(replacement.Write("new", 3), 0);
      std::string_view failed;
      if (end == End::RollbackFinished || end == End::DestroyFinished) {
        ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
      }
      if (end == End::RollbackWritten || end == End::RollbackFinished) {
        replacement.Rollback();
        EXPECT_EQ(w.fake.Contents(), w.before);
        replacement.Rollback();  // twice is once
      }
    }
    EXPECT_EQ(w.fake.Contents(), w.before);
    EXPECT_TRUE(w.fake.registered.empty());
  }
}

struct StepFailure {
  FakeOp op;
  const char* failed;  // the operation Finish names; empty: Begin, Write, the check or Commit fails
};

// Whatever step fails, its error comes back (named, in Finish), and once rolled back
// the directory is as it was. A target not checked before writing is checked on its own
// after finishing, as a set's are right before their renames.
TEST(ReplacementTest, AFailureAtEachStepComesBackAndLeavesTheDirectoryAsItWas) {
  const StepFailure steps[] = {
      {FakeOp::Create, ""},       {FakeOp::Write, ""},        {FakeOp::Chown, "chown"},
      {FakeOp::Chmod, "chmod"},   {FakeOp::SetAcl, "setfacl"}, {FakeOp::CheckReplace, ""},
      {FakeOp::Sync, "sync"},     {FakeOp::CloseWrite, "close"}, {FakeOp::Replace, ""},
  };
  constexpr int kError = 28;
  for (const RulesCase& c : kBothRules) {
    for (const StepFailure& step : steps) {
      SCOPED_TRACE(testing::Message() << c.what << ": " << NameOf(step.op));
      World w;
      w.fake.FailOn(step.op, kError);
      const bool fails_in_finish = *step.failed != '\0';
      {
        Replacement replacement;
        int error = replacement.Begin(*w.directory, "page.html", c.rules);
        if (error == 0) error = replacement.Write("new", 3);
        if (error == 0) {
          std::string_view failed;
          error = replacement.Finish(w.fake, &failed);
          if (fails_in_finish) {
            EXPECT_EQ(failed, step.failed);
          } else {
            EXPECT_EQ(error, 0);
          }
        }
        // Checked before writing, the target's check is part of beginning.
        if (error == 0 && !c.rules.check_before_writing) error = replacement.CheckReplaceable();
        if (error == 0) error = replacement.Commit();
        EXPECT_EQ(error, kError);
      }
      EXPECT_EQ(w.fake.Contents(), w.before);
      EXPECT_TRUE(w.fake.registered.empty());
    }
  }
}

// A target that is no regular file: replaced by a file under the bulletins' rules,
// refused under the page's, also when it became one while the file was written.
TEST(ReplacementTest, ATargetThatIsNoRegularFileIsReplacedOrRefusedByTheRules) {
  for (const bool becomes_link_while_written : {false, true}) {
    SCOPED_TRACE(becomes_link_while_written ? "turned into a link meanwhile" : "a link from the start");
    for (const RulesCase& c : kBothRules) {
      SCOPED_TRACE(c.what);
      World w;
      if (!becomes_link_while_written) w.fake.files[kTarget].kind = FakePlatform::Kind::LinkToFile;
      w.before = w.fake.Contents();
      Replacement replacement;
      int error = replacement.Begin(*w.directory, "page.html", c.rules);
      if (error == 0 && becomes_link_while_written) w.fake.files[kTarget].kind = FakePlatform::Kind::LinkToFile;
      std::string_view failed;
      if (error == 0) error = replacement.Finish(w.fake, &failed);
      if (error == 0) error = replacement.Commit();
      if (c.rules.only_regular_files) {
        EXPECT_EQ(error, kNotARegularFile);
        replacement.Rollback();
        EXPECT_EQ(w.fake.Contents(), w.before);
      } else {
        EXPECT_EQ(error, 0);
        EXPECT_EQ(w.fake.files.at(kTarget).kind, FakePlatform::Kind::Regular);
        EXPECT_EQ(w.fake.files.at(kTarget).mode, 0644u & ~022u);
      }
    }
  }
}

TEST(ReplacementTest, ATargetUnderAnotherLetterCaseIsReplacedUnderItsNameByTheBulletinsRules) {
  for (const RulesCase& c : kBothRules) {
    SCOPED_TRACE(c.what);
    World w;
    w.fake.files.erase(kTarget);
    w.fake.AddFile("/out/PAGE.HTML", "old upper");
    Replacement replacement;
    ASSERT_EQ(replacement.Begin(*w.directory, "page.html", c.rules), 0);
    const std::string expected = c.rules.any_letter_case ? "PAGE.HTML" : "page.html";
    EXPECT_EQ(replacement.Target(), expected);
    ASSERT_EQ(replacement.Write("new", 3), 0);
    std::string_view failed;
    ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(w.fake.Bytes(kDir + expected), "new");
  }
}

// What the target keeps is read into memory; memory running out there is the
// operation that needed it.
class OutOfMemoryInspecting : public RegisteringFake {
 public:
  std::optional<EntryAttributes> InspectEntry(const std::string& path) override {
    if (fail_inspect) throw std::bad_alloc();
    return RegisteringFake::InspectEntry(path);
  }
  bool fail_inspect = false;
};

TEST(ReplacementOutOfMemory, WhileTheTargetIsLookedAtIsAnOwnCauseAtChmod) {
  OutOfMemoryInspecting fake;
  fake.AddFile(kTarget, "old page");
  std::unique_ptr<DirectoryHandle> directory;
  ASSERT_EQ(fake.OpenDirectory(kDir, &directory), 0);
  {
    Replacement replacement;
    ASSERT_EQ(replacement.Begin(*directory, "page.html", kLikeABulletin), 0);
    fake.fail_inspect = true;
    std::string_view failed;
    EXPECT_EQ(replacement.Finish(fake, &failed), kCauseOutOfMemory);
    EXPECT_EQ(failed, "chmod");
  }
  EXPECT_EQ(fake.FilesIn(kDir), std::vector<std::string>{"page.html"});
}

// A signal that ends the process at any moment from the temporary's creation to its
// commit leaves the directory as it was; once committed, only the new file.
TEST(ReplacementTest, AnEndingSignalBetweenCreatingAndCommittingLeavesTheDirectoryAsItWas) {
  for (const RulesCase& c : kBothRules) {
    SCOPED_TRACE(c.what);
    World w;
    Replacement replacement;
    ASSERT_EQ(replacement.Begin(*w.directory, "page.html", c.rules), 0);
    EXPECT_EQ(w.fake.registered.size(), 1u);
    EXPECT_EQ(w.fake.AfterAnEndingSignal(), w.before) << "created";
    ASSERT_EQ(replacement.Write("new", 3), 0);
    EXPECT_EQ(w.fake.AfterAnEndingSignal(), w.before) << "written";
    std::string_view failed;
    ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
    EXPECT_EQ(w.fake.AfterAnEndingSignal(), w.before) << "finished";
    ASSERT_EQ(replacement.Commit(), 0);
    std::map<std::string, std::string> after = w.before;
    after[kTarget] = "new";
    EXPECT_EQ(w.fake.AfterAnEndingSignal(), after) << "committed";
  }
}

#ifndef _WIN32
// The same with the real system and a real signal, in a child that gets SIGTERM once the
// replacement reached `stage` (1 created, 2 written, 3 finished, 4 committed).
void KilledAtStage(const std::string& dir, int stage) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::unique_ptr<DirectoryHandle> directory;
  if (platform->OpenDirectory(dir, &directory) != 0) ::_exit(1);
  Replacement replacement;
  std::string_view failed;
  if (replacement.Begin(*directory, "page.html", kLikeABulletin) != 0) ::_exit(1);
  if (stage >= 2 && replacement.Write("new", 3) != 0) ::_exit(1);
  if (stage >= 3 && replacement.Finish(*platform, &failed) != 0) ::_exit(1);
  if (stage >= 4 && replacement.Commit() != 0) ::_exit(1);
  ::raise(SIGTERM);
  ::_exit(2);
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ReplacementOnTheSystem, AnEndingSignalBeforeTheCommitLeavesTheOldFileAlone) {
  const ScopedTempDir temp("replacement");
  ASSERT_FALSE(temp.Path().empty());
  for (int stage = 1; stage <= 4; ++stage) {
    SCOPED_TRACE(stage);
    std::filesystem::remove_all(temp.Path() + "out");
    std::filesystem::create_directory(temp.Path() + "out");
    const std::string dir = temp.Path() + "out/";
    std::ofstream(dir + "page.html", std::ios::binary) << "old page";
    EXPECT_EXIT(KilledAtStage(dir, stage), testing::KilledBySignal(SIGTERM), "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"page.html"});
    EXPECT_EQ(Contents(dir + "page.html"), stage < 4 ? "old page" : "new");
  }
}
#endif

// Committed keeping the old file aside: undone, the target is as it was (the old file
// back, or no file where there was none); settled, the new file stays and the old one's
// second name goes. Where the file system keeps no second names, an undo leaves the new
// file.
TEST(ReplacementTest, ACommitKeepingTheOldFileIsUndoneOrSettled) {
  struct Case {
    const char* name;
    bool target_there;
    bool second_names;
    bool undo;
    const char* target_after;  // nullptr: no target
  };
  const Case cases[] = {
      {"undone", true, true, true, "old page"},
      {"settled", true, true, false, "new"},
      {"undone where there was none", false, true, true, nullptr},
      {"settled where there was none", false, true, false, "new"},
      {"undone without second names", true, false, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    if (!c.target_there) w.fake.files.erase(kTarget);
    w.fake.second_names = c.second_names;
    {
      Replacement replacement;
      ASSERT_EQ(replacement.Begin(*w.directory, "page.html", kLikeABulletin), 0);
      ASSERT_EQ(replacement.Write("new", 3), 0);
      std::string_view failed;
      ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
      ASSERT_EQ(replacement.CommitKeepingOld(), 0);
      EXPECT_EQ(w.fake.Bytes(kTarget), "new");
      if (c.undo) {
        EXPECT_EQ(replacement.Undo(), 0);
      } else {
        replacement.Settle();
      }
    }
    std::map<std::string, std::string> expected = {{"/out/other.txt", "other"}};
    if (c.target_after != nullptr) expected[kTarget] = c.target_after;
    EXPECT_EQ(w.fake.Contents(), expected) << "nothing else is left";
  }
}

// The old file's second name is made before the rename, so that a rename that fails
// leaves the target as it was and the second name goes with the replacement.
TEST(ReplacementTest, ACommitKeepingTheOldFileThatFailsLeavesTheTargetAsItWas) {
  for (const FakeOp op : {FakeOp::KeepAside, FakeOp::Replace}) {
    SCOPED_TRACE(NameOf(op));
    World w;
    w.fake.FailOn(op, 28);
    {
      Replacement replacement;
      ASSERT_EQ(replacement.Begin(*w.directory, "page.html", kLikeABulletin), 0);
      std::string_view failed;
      ASSERT_EQ(replacement.Finish(w.fake, &failed), 0);
      EXPECT_EQ(replacement.CommitKeepingOld(), 28);
      EXPECT_EQ(replacement.Undo(), 0);
    }
    EXPECT_EQ(w.fake.Contents(), w.before);
  }
}

}  // namespace
}  // namespace tarnwick
