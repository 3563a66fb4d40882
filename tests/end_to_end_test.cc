// The built program run as a sysop runs it: LORA set, a real tarnwick.cfg, a real
// lastcall.bbs and a real bulletin directory, its console captured through pipes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bbs_home_test.h"
#include "board_files.h"
#include "expected_bulletin.h"
#include "expected_messages.h"
#include "expected_outcome.h"
#include "hand_worked_calls.h"
#include "run_program.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Expected bulletin bytes for the board "Harbour Light BBS", worked out by hand.

using namespace by_hand;

// "Last Mail Calls to Harbour Light BBS" is 36 bytes, "Last Callers to Harbour Light
// BBS" 33.
const Board kHarbourLight{.name = "Harbour Light BBS",
                          .nodes = {.ansi = {18, 19}, .ascii = {21, 22}, .avatar = {20, 20}},
                          .humans = {.ansi = {20, 20}, .ascii = {23, 23}, .avatar = {21, 22}}};

const Call kMara{{2, "Mara Quill", "Springfield", 288, 12, "10:05", "10:20"}, false,
                 "Mara Quill" + Spaces(12), "2   " "  28800" " 10:05" " 10:20" "    12" + Spaces(5),
                 "Springfield" + Spaces(12)};
// The call runs past midnight. Both times are printed as the record has them, although the log-off
// is the smaller.
const Call kElena{{3, "Elena Voss", "Graz", 12, 7, "23:59", "00:14"}, false,
                  "Elena Voss" + Spaces(12), "3   " "   1200" " 23:59" " 00:14" "     7" + Spaces(5),
                  "Graz" + Spaces(19)};

using Log = std::vector<const Call*>;

// Mail systems and humans alternate at the start, so a bulletin that took the wrong kind, or lost
// the order, would not match. The log holds pointers to the calls above, which live as long as the
// program.
const Log kMixedLog = {&kMailLeeds, &kMara, &kMailPortland, &kTobias, &kElena};

std::string Expected(const RunBulletin& bulletin, const Log& log) {
  return WholeBulletin(bulletin.fmt, bulletin.nodes, kHarbourLight, log);
}

class EndToEndTest : public BbsHomeTest {
 protected:
  EndToEndTest() : BbsHomeTest("tarnwick-e2e") {}

  // Empties the BBS home between the cases of one test. Whatever an earlier case put there goes
  // with it, so configuration and log have to be written again afterwards.
  void FreshBbsDirectory() {
    fs::remove_all(bbs_);
    fs::create_directory(bbs_);
  }
  void WriteConfig(const std::string& name = "tarnwick.cfg") {
    WriteFile(bbs_ + "/" + name, "Harbour Light BBS\r\n" + txt_ + "\r\n");
  }
  void WriteLog(const Log& log, const std::string& name = "lastcall.bbs", mode_t mode = 0644) {
    WriteFile(bbs_ + "/" + name, LogOf(log), mode);
  }
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644. If stat fails the expectation is recorded and the zeroed struct gives 0.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  void ExpectAllBulletins(const Log& log) {
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    EXPECT_TRUE(fs::is_regular_file(txt_ + "/.tarnwick.lock"));
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ReadFile(Bulletin(bulletin.name)), Expected(bulletin, log)) << bulletin.name;
    }
  }
};


// ---------------------------------------------------------------------------------------

struct LogCase {
  const char* name;
  Log log;
};

// The one-sided logs check that a bulletin without a row of its kind is still written. The empty
// log takes this to the end: six bulletins without rows and a successful run, not an error.
const LogCase kLogCases[] = {
    {"mail systems and humans, a two-digit line", kMixedLog},
    {"humans only: the lastnod files have head and foot and no rows", {&kMara, &kTobias, &kElena}},
    {"mail systems only", {&kMailPortland, &kMailLeeds}},
    {"empty log", {}},
};

TEST_F(EndToEndTest, WritesTheSixBulletins) {
  for (const LogCase& c : kLogCases) {
    SCOPED_TRACE(c.name);
    WriteConfig();
    WriteLog(c.log);
    // No earlier bulletins, so the files of the previous case cannot pass for the work of this
    // run.
    FreshBulletinDirectory(false);
    ExpectQuietSuccess(Run());
    ExpectAllBulletins(c.log);
  }
}

// A board name typed in a UTF-8 editor reaches every title in code page 437 (82h é, 9Ah
// Ü, 8Bh ï, CDh ═); a Latin letter or currency sign the code page lacks is the closest it
// has (€ E); any other such character is "?" after Notepad's byte-order mark, and
// without the mark the line keeps its bytes.
TEST_F(EndToEndTest, ABoardNameTypedInUtf8ReachesTheTitlesInCodePage437) {
  struct Case {
    const char* name;
    std::string line1;
    std::string in_titles;
  };
  const Case cases[] = {
      {"UTF-8", "Caf\xC3\xA9 \xC3\x9Cn\xC3\xAF" "code BBS \xE2\x95\x90", "Caf\x82 \x9An\x8B" "code BBS \xCD"},
      {"UTF-8 after a mark, a euro sign", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\x82 E"},
      {"UTF-8 with a euro sign, no mark", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\x82 E"},
      {"UTF-8 after a mark, a Cyrillic letter", "\xEF\xBB\xBF" "Caf\xC3\xA9 \xD0\x96", "Caf\x82 ?"},
      {"UTF-8 with a Cyrillic letter, no mark", "Caf\xC3\xA9 \xD0\x96", "Caf\xC3\xA9 \xD0\x96"},
      {"code page 437", "Caf\x82 \xCD", "Caf\x82 \xCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(bbs_ + "/tarnwick.cfg", c.line1 + "\r\n" + txt_ + "\r\n");
    WriteLog(kMixedLog);
    FreshBulletinDirectory(false);
    ExpectQuietSuccess(Run());
    for (const RunBulletin& bulletin : kAllBulletins) {
      const std::string bytes = ReadFile(Bulletin(bulletin.name));
      const std::string title = bytes.substr(0, bytes.find("\r\n"));
      EXPECT_NE(title.find(c.in_titles), std::string::npos) << bulletin.name << ": " << title;
    }
  }
}

// A log of another kind still gets its bulletins and status 0, and one line on standard
// error that says so, for cron's mail and the journal; a few records unlike calls among
// real ones are no reason for it. The text lines are 43 bytes with no colon, so every
// 86-byte record of them is a human caller whose log-on and log-off are no times.
TEST_F(EndToEndTest, ALogOfAnotherKindIsWrittenAndWarnedOf) {
  const std::string text_record = std::string("Harold Briggs called from Sheffield, 0741\r\n") +
                                  "Harold Briggs called from Sheffield, 0741\r\n";
  ASSERT_EQ(text_record.size(), 86u);
  const auto text = [&](int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i) bytes += text_record;
    return bytes;
  };
  struct Case {
    const char* name;
    std::string log;
    std::string err;
  };
  const Case cases[] = {
      {"a text file", text(10) + "tail",
       "tarnwick: " + bbs_ + "/lastcall.bbs: 10 of 10 records do not look like this BBS's calls; run tarnwick --check\r\n"},
      {"most records unlike calls", LogOf(kMixedLog) + text(6),
       "tarnwick: " + bbs_ + "/lastcall.bbs: 6 of 11 records do not look like this BBS's calls; run tarnwick --check\r\n"},
      {"half of them", LogOf(kMixedLog) + text(5), ""},
      {"a few among calls", LogOf(kMixedLog) + text(2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig();
    WriteFile(bbs_ + "/lastcall.bbs", c.log);
    WriteOldBulletins();
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(Listing(), kBulletinNamesSorted);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_NE(ReadFile(Bulletin(bulletin.name)), OldBytes(bulletin.name)) << bulletin.name;
    }
  }
}

TEST_F(EndToEndTest, EarlierBulletinsAreReplaced) {
  WriteConfig();
  WriteLog(kMixedLog);
  // Whole files are compared afterwards, so a remainder of an old bulletin behind the new bytes
  // would fail the test.
  WriteOldBulletins();
  ExpectQuietSuccess(Run());
  ExpectAllBulletins(kMixedLog);
}

TEST_F(EndToEndTest, RunningTwiceGivesIdenticalFiles) {
  WriteConfig();
  WriteLog(kMixedLog);
  MakeBulletinDirectory();
  ExpectQuietSuccess(Run());
  std::vector<std::string> first;
  for (const RunBulletin& bulletin : kAllBulletins) first.push_back(ReadFile(Bulletin(bulletin.name)));
  ExpectQuietSuccess(Run());
  for (std::size_t i = 0; i < std::size(kAllBulletins); ++i) {
    EXPECT_EQ(ReadFile(Bulletin(kAllBulletins[i].name)), first[i]) << kAllBulletins[i].name;
  }
  ExpectAllBulletins(kMixedLog);
}

struct FileNamesCase {
  const char* config;
  const char* log;
};

// Files copied from a DOS system carry upper-case names.
const FileNamesCase kFileNamesCases[] = {
    {"TARNWICK.CFG", "LASTCALL.BBS"},
    {"Tarnwick.Cfg", "LastCall.bbs"},
    {"tarnwick.cfg", "LASTCALL.BBS"},
    {"TARNWICK.CFG", "lastcall.bbs"},
};

TEST_F(EndToEndTest, FindsTheConfigurationAndLogUnderAnyLetterCase) {
  for (const FileNamesCase& c : kFileNamesCases) {
    SCOPED_TRACE(std::string(c.config) + " " + c.log);
    // Needed in each round: a tarnwick.cfg left beside the TARNWICK.CFG of the next case would
    // leave open which of the two was found.
    FreshBbsDirectory();
    WriteConfig(c.config);
    WriteLog(kMixedLog, c.log);
    MakeBulletinDirectory();
    ExpectQuietSuccess(Run());
    ExpectAllBulletins(kMixedLog);
  }
}

// The program never writes the log, so a log the sysop made read-only is read as usual.
TEST_F(EndToEndTest, ReadsAReadOnlyLog) {
  WriteConfig();
  WriteLog(kMixedLog, "lastcall.bbs", 0444);
  MakeBulletinDirectory();
  Invocation how;
  // Root may write any file; as another user the log's permission bits bind.
  if (::geteuid() == 0) {
    how.as_nobody = true;
    // The recursive iterator does not yield the directory it starts from, so root_ is handed over
    // separately. The bulletin directory must change hands too, or the other user could not make
    // the lock file and bulletins in it.
    ASSERT_EQ(::chown(root_.c_str(), kNobody, kNobody), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
      ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }
  if (how.as_nobody) {
    // A machine on which the program cannot be run as that user has the test skipped with the
    // reason, not failed.
    if (const std::string why = NobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
  const Outcome outcome = Run(how);
  ExpectQuietSuccess(outcome);
  ExpectAllBulletins(kMixedLog);
  // The log is still read-only afterwards: the run did not loosen its mode in order to read it.
  EXPECT_EQ(ModeOf(bbs_ + "/lastcall.bbs"), 0444u);
}

struct MissingDirectoryCase {
  const char* name;
  bool log_present;
};

// The bulletin directory is tried before the log is looked for: without a log the
// message is still the one about the directory.
const MissingDirectoryCase kMissingDirectoryCases[] = {
    {"with a log", true},
    {"without a log", false},
};

TEST_F(EndToEndTest, MissingBulletinDirectoryIsReportedAndNothingIsCreated) {
  for (const MissingDirectoryCase& c : kMissingDirectoryCases) {
    SCOPED_TRACE(c.name);
    FreshBbsDirectory();
    WriteConfig();
    if (c.log_present) WriteLog(kMixedLog);
    // Taken after the inputs are written, so that the later comparison shows just what the run
    // itself did.
    const std::vector<std::string> before = Listing(bbs_);
    ExpectEndedWithMessage(Run(), MsgNoPath(txt_ + "/") +
                                      Missing(txt_ + "/", " (line 2 of " + bbs_ + "/tarnwick.cfg)"));
    EXPECT_EQ(Listing(bbs_), before);
    // Looks one level higher, in case a directory or file was made beside the BBS home.
    EXPECT_EQ(Listing(root_), std::vector<std::string>{"bbs"});
  }
}

struct MissingLogCase {
  const char* name;
  bool earlier_bulletins;
};

const MissingLogCase kMissingLogCases[] = {
    {"earlier bulletins stay as they were", true},
    {"no bulletin is made", false},
};

TEST_F(EndToEndTest, MissingLogIsReportedAndLeavesTheBulletinsAlone) {
  for (const MissingLogCase& c : kMissingLogCases) {
    SCOPED_TRACE(c.name);
    WriteConfig();
    // No log is written in this test. The bulletin directory exists, so the run gets past it and
    // fails at the log.
    FreshBulletinDirectory(c.earlier_bulletins);
    ExpectEndedWithMessage(Run(), kMsgNoCallLog + Missing(bbs_ + "/lastcall.bbs", " (from LORA)"));
    ExpectBulletinDirectoryAsItWas(c.earlier_bulletins);
  }
}

// Under a file-size limit the first bulletin cannot be written out whole.
TEST_F(EndToEndTest, FailingWriteIsRuntimeError101AndLeavesTheBulletinsAlone) {
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "earlier bulletins present" : "no earlier bulletins");
    WriteConfig();
    WriteLog(kMixedLog);
    FreshBulletinDirectory(earlier);
    Invocation how;
    // Has to stay below the size of lastnod.ans, the first bulletin written. With a larger limit
    // the failure would come at another name, or not at all.
    how.file_size_limit = 300;
    const Outcome outcome = Run(how);
    EXPECT_EQ(outcome.status, 101);
    // The message names the bulletin the sysop knows and not a temporary file. The system's reason
    // goes to the error stream alone.
    EXPECT_EQ(outcome.out, "Runtime error 101 at write " + txt_ + "/lastnod.ans.\r\n");
    EXPECT_EQ(outcome.err, "tarnwick: write " + txt_ + "/lastnod.ans: File too large\r\n");
    ExpectBulletinDirectoryAsItWas(earlier);
  }
}

// A bulletin directory copied from a DOS system: the upper-case bulletins are replaced
// under their own names, the others are made in lower case.
TEST_F(EndToEndTest, UpperCaseBulletinIsReplacedUnderItsOwnName) {
  WriteConfig();
  WriteLog(kMixedLog);
  MakeBulletinDirectory();
  const struct {
    std::string name;
    std::string on_disk;
  } copied[] = {{"lastnod.ans", "LASTNOD.ANS"}, {"lasthum.avt", "LastHum.Avt"}};
  for (const auto& bulletin : copied) WriteFile(Bulletin(bulletin.on_disk), OldBytes(bulletin.on_disk));
  ExpectQuietSuccess(Run());
  EXPECT_EQ(Listing(txt_), (std::vector<std::string>{"LASTNOD.ANS", "LastHum.Avt", "lasthum.ans",
                                                     "lasthum.asc", "lastnod.asc", "lastnod.avt"}));
  for (const RunBulletin& bulletin : kAllBulletins) {
    std::string on_disk = bulletin.name;
    for (const auto& copy : copied) on_disk = copy.name == bulletin.name ? copy.on_disk : on_disk;
    EXPECT_EQ(ReadFile(Bulletin(on_disk)), Expected(bulletin, kMixedLog)) << on_disk;
  }
}

struct PermissionCase {
  mode_t umask;
  std::optional<mode_t> earlier_mode;  // nothing: no earlier bulletins
  mode_t expected_mode;
};

// With an earlier bulletin the umask plays no part: 0644 stays 0644 under 077, and a read-only
// 0400 is replaced and stays 0400. A new one gets 0644 less the umask's bits: 077 leaves 0600, 027
// leaves 0640, and 0 leaves 0644, not 0666.
const PermissionCase kPermissionCases[] = {
    {022, 0600, 0600},
    {022, 0640, 0640},
    {077, 0644, 0644},
    {002, 0400, 0400},
    {022, std::nullopt, 0644},
    {077, std::nullopt, 0600},
    {027, std::nullopt, 0640},
    {0, std::nullopt, 0644},
};

TEST_F(EndToEndTest, ReplacedBulletinsKeepTheirModeAndNewOnesFollowTheUmask) {
  for (const PermissionCase& c : kPermissionCases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask) + " earlier mode " +
                 (c.earlier_mode ? std::to_string(*c.earlier_mode) : "none"));
    WriteConfig();
    WriteLog(kMixedLog);
    FreshBulletinDirectory(c.earlier_mode.has_value(), c.earlier_mode.value_or(0644));
    Invocation how;
    how.umask = c.umask;
    ExpectQuietSuccess(Run(how));
    ExpectAllBulletins(kMixedLog);
    for (const RunBulletin& bulletin : kAllBulletins) {
      EXPECT_EQ(ModeOf(Bulletin(bulletin.name)), c.expected_mode) << bulletin.name;
    }
  }
}

// The sample board of the repository, run as the quick start runs it: from the directory
// that holds sample/, with LORA=sample.
TEST_F(EndToEndTest, SampleBoardGivesSixBulletins) {
  const fs::path source = fs::path(TARNWICK_SOURCE_DIR) / "sample";
  const fs::path copy = fs::path(root_) / "sample";
  // The sample is copied into the temporary root so that the run writes its bulletins there and
  // leaves the source tree unchanged.
  fs::create_directories(copy / "bulletins");
  fs::copy_file(source / "tarnwick.cfg", copy / "tarnwick.cfg");
  fs::copy_file(source / "lastcall.bbs", copy / "lastcall.bbs");
  fs::copy_file(source / "bulletins" / ".gitkeep", copy / "bulletins" / ".gitkeep");

  Invocation how;
  // A relative path, which resolves only from the directory that holds sample/, so cwd below must
  // go with it.
  how.lora = "sample";
  how.cwd = root_;
  ExpectQuietSuccess(RunTarnwick(how));
  std::vector<std::string> expected = kBulletinNamesSorted;
  // The dot sorts before the letters, so the name goes in front. It also shows that a run leaves a
  // file that is not a bulletin where it was.
  expected.insert(expected.begin(), ".gitkeep");
  EXPECT_EQ(Listing((copy / "bulletins").string()), expected);
  // The plain-text format is searched, for one human and one mail system. Each must appear in its
  // own bulletin and be absent from the other, which shows that the calls were sorted by kind and
  // not copied to both.
  const std::string humans = ReadFile((copy / "bulletins" / "lasthum.asc").string());
  const std::string nodes = ReadFile((copy / "bulletins" / "lastnod.asc").string());
  EXPECT_NE(humans.find("Last Callers to The Lighthouse BBS"), std::string::npos);
  EXPECT_NE(humans.find("Harold Briggs"), std::string::npos);
  EXPECT_EQ(humans.find("2:250/1"), std::string::npos);
  EXPECT_NE(nodes.find("Last Mail Calls to The Lighthouse BBS"), std::string::npos);
  EXPECT_NE(nodes.find("2:250/1"), std::string::npos);
  EXPECT_EQ(nodes.find("Harold Briggs"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
