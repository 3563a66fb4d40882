// The two bulletin passes inside a whole run, against the in-memory platform: what a
// complete run leaves, and what every kind of early end leaves behind.

#include "bulletin/bulletin_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected_bulletin.h"
#include "expected_messages.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "run/run.h"

namespace tarnwick {
namespace {

using namespace by_hand;

// The board of these runs: "Last Mail Calls to My Board" is 27 bytes, "Last Callers to
// My Board" 24.
const Board kMyBoard{.name = "My Board",
                     .nodes = {.ansi = {23, 23}, .ascii = {26, 26}, .avatar = {24, 25}},
                     .humans = {.ansi = {24, 25}, .ascii = {27, 28}, .avatar = {26, 26}}};

const Call kMailLeeds{{1, "2:250/1", "Leeds", 336, 4, "08:15", "08:17"}, true,
                      "2:250/1" + Spaces(15), "1   " "  33600" " 08:15" " 08:17" "     4" + Spaces(5),
                      "Leeds" + Spaces(18)};
const Call kJohnDoe{{1, "John Doe", "Springfield", 288, 12, "10:05", "10:20"}, false,
                    "John Doe" + Spaces(14), "1   " "  28800" " 10:05" " 10:20" "    12" + Spaces(5),
                    "Springfield" + Spaces(12)};
const Call kMailPortland{{14, "1:105/42.3", "Portland, OR", 144, 130, "11:00", "11:02"}, true,
                         "1:105/42.3" + Spaces(12), "14   " "  14400" " 11:00" " 11:02" "   130" + Spaces(5),
                         "Portland, OR" + Spaces(11)};
const Call kTobias{{2, "Tobias Renn", "Hamburg", 96, 1, "12:30", "13:01"}, false,
                   "Tobias Renn" + Spaces(11), "2   " "   9600" " 12:30" " 13:01" "     1" + Spaces(5),
                   "Hamburg" + Spaces(16)};
// Calls the BBS logs while the run is between its two passes.
const Call kMailKarlsruhe{{3, "2:2410/305", "Karlsruhe", 192, 642, "11:00", "11:01"}, true,
                          "2:2410/305" + Spaces(12), "3   " "  19200" " 11:00" " 11:01" "   642" + Spaces(5),
                          "Karlsruhe" + Spaces(14)};
const Call kIngrid{{1, "Ingrid Solberg", "Bergen", 24, 3, "12:20", "12:58"}, false,
                   "Ingrid Solberg" + Spaces(8), "1   " "   2400" " 12:20" " 12:58" "     3" + Spaces(5),
                   "Bergen" + Spaces(17)};

std::string Bulletin(Fmt fmt, bool nodes, const std::vector<const Call*>& calls) {
  return WholeBulletin(fmt, nodes, kMyBoard, calls);
}

const std::string kLog = LogOf({&kMailLeeds, &kJohnDoe, &kMailPortland, &kTobias});
const std::string kDir = "/bbs/txt/";

// The six bulletins in the order the run puts them in place, with the mode of
// yesterday's file and the bytes a run over kLog writes.
struct Expected {
  const char* name;
  unsigned old_mode;
  std::string new_bytes;
};

const std::vector<Expected>& SixBulletins() {
  static const std::vector<Expected> six = {
      {"lastnod.ans", 0640, Bulletin(Fmt::Ansi, true, {&kMailLeeds, &kMailPortland})},
      {"lastnod.asc", 0600, Bulletin(Fmt::Ascii, true, {&kMailLeeds, &kMailPortland})},
      {"lastnod.avt", 0644, Bulletin(Fmt::Avatar, true, {&kMailLeeds, &kMailPortland})},
      {"lasthum.ans", 0604, Bulletin(Fmt::Ansi, false, {&kJohnDoe, &kTobias})},
      {"lasthum.asc", 0640, Bulletin(Fmt::Ascii, false, {&kJohnDoe, &kTobias})},
      {"lasthum.avt", 0600, Bulletin(Fmt::Avatar, false, {&kJohnDoe, &kTobias})},
  };
  return six;
}

std::string OldBytes(const char* name) { return std::string("old ") + name + " of yesterday\r\n"; }

const std::vector<std::string> kSixNamesSorted = {"lasthum.ans", "lasthum.asc", "lasthum.avt",
                                                  "lastnod.ans", "lastnod.asc", "lastnod.avt"};

const std::string kMsgNoPath = MsgNoPath("/bbs/txt/");

// A board with yesterday's six bulletins in place.
void SetUpBoard(FakePlatform& fake) {
  fake.environment["LORA"] = "/bbs";
  fake.AddFile("/bbs/tarnwick.cfg", "My Board\r\n/bbs/txt\r\n");
  fake.AddFile("/bbs/lastcall.bbs", kLog);
  for (const Expected& bulletin : SixBulletins()) {
    fake.AddFile(kDir + bulletin.name, OldBytes(bulletin.name), bulletin.old_mode);
  }
}

bool IsNew(const FakePlatform& fake, const Expected& bulletin) {
  return fake.Bytes(kDir + bulletin.name) == bulletin.new_bytes;
}
bool IsOld(const FakePlatform& fake, const Expected& bulletin) {
  return fake.Bytes(kDir + bulletin.name) == OldBytes(bulletin.name) &&
         fake.files.at(kDir + bulletin.name).mode == bulletin.old_mode;
}

// Exactly the six bulletins are in the directory (no temporary file), each either as it
// was or complete; the complete ones come first in the order the run puts them in place,
// and there are from `at_least` to `at_most` of them.
void ExpectBulletins(const FakePlatform& fake, int at_least, int at_most) {
  EXPECT_EQ(fake.FilesIn(kDir), kSixNamesSorted);
  bool seen_old = false;
  int replaced = 0;
  for (const Expected& bulletin : SixBulletins()) {
    SCOPED_TRACE(bulletin.name);
    if (!fake.HasFile(kDir + bulletin.name)) {
      ADD_FAILURE() << "bulletin is gone";
      continue;
    }
    const bool is_new = IsNew(fake, bulletin);
    EXPECT_TRUE(is_new || IsOld(fake, bulletin)) << "neither as it was nor complete: "
                                                 << fake.Bytes(kDir + bulletin.name);
    if (is_new) {
      EXPECT_FALSE(seen_old) << "replaced after a bulletin that stayed as it was";
      ++replaced;
    } else {
      seen_old = true;
    }
  }
  EXPECT_GE(replaced, at_least);
  EXPECT_LE(replaced, at_most);
}

void ExpectBulletins(const FakePlatform& fake, int replaced) { ExpectBulletins(fake, replaced, replaced); }

TEST(BulletinPassTest, CompleteRunReplacesAllSixKeepingTheirModes) {
  FakePlatform fake;
  SetUpBoard(fake);
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.error, "");
  EXPECT_EQ(fake.FilesIn(kDir), kSixNamesSorted);
  for (const Expected& bulletin : SixBulletins()) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name), bulletin.new_bytes);
    EXPECT_EQ(fake.files.at(kDir + bulletin.name).mode, bulletin.old_mode);
  }
  EXPECT_EQ(fake.Bytes("/bbs/lastcall.bbs"), kLog);
  // Once per pass, and each time closed.
  EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 2);
  EXPECT_EQ(CountCalls(fake, FakeOp::CloseRead, "/bbs/lastcall.bbs"), 2);
}

TEST(BulletinPassTest, MissingBulletinsAreCreated) {
  FakePlatform fake;
  SetUpBoard(fake);
  for (const Expected& bulletin : SixBulletins()) fake.files.erase(kDir + bulletin.name);
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.FilesIn(kDir), kSixNamesSorted);
  for (const Expected& bulletin : SixBulletins()) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name), bulletin.new_bytes);
  }
}

// Each bulletin is written, synced and closed before it is put in place, and a pass puts
// its three in place only when all three are complete, before the next pass begins.
TEST(BulletinPassTest, EachPassReplacesOnlyWhenItsThreeFilesAreComplete) {
  FakePlatform fake;
  SetUpBoard(fake);
  ASSERT_EQ(Main(fake), 0);
  const auto index = [&](FakeOp op, const std::string& prefix) {
    const auto found = IndexOfPrefix(fake, op, prefix);
    EXPECT_NE(found, -1) << NameOf(op) << " " << prefix;
    return found;
  };
  for (const char* pass : {"lastnod", "lasthum"}) {
    SCOPED_TRACE(pass);
    std::vector<std::string> temporaries;
    for (const FakeCall& call : fake.calls) {
      if (call.op == FakeOp::Create && call.path.rfind(kDir + "." + pass, 0) == 0) {
        temporaries.push_back(call.path);
      }
    }
    ASSERT_EQ(temporaries.size(), 3u);
    const auto first_replace = index(FakeOp::Replace, kDir + "." + pass);
    for (const std::string& temporary : temporaries) {
      SCOPED_TRACE(temporary);
      EXPECT_LT(index(FakeOp::Write, temporary), index(FakeOp::Sync, temporary));
      EXPECT_LT(index(FakeOp::Sync, temporary), index(FakeOp::CloseWrite, temporary));
      EXPECT_LT(index(FakeOp::CloseWrite, temporary), first_replace);
      EXPECT_TRUE(Called(fake, FakeOp::Replace, temporary));
    }
  }
  EXPECT_LT(index(FakeOp::Replace, kDir + ".lastnod.avt"), index(FakeOp::Create, kDir + ".lasthum.ans"));
}

// The failable operations of a complete run, for the trace of each failing run.
std::vector<FakeCall> FailableCalls(const FakePlatform& fake) {
  static const std::set<FakeOp> kFailable = {
      FakeOp::Open,  FakeOp::Read,  FakeOp::CloseRead,  FakeOp::Create,  FakeOp::Write,
      FakeOp::Chmod, FakeOp::Chown, FakeOp::Sync,       FakeOp::CloseWrite, FakeOp::Replace,
      FakeOp::Remove, FakeOp::SyncDirectory, FakeOp::Lock};
  std::vector<FakeCall> failable;
  for (const FakeCall& call : fake.calls) {
    if (kFailable.count(call.op) != 0) failable.push_back(call);
  }
  return failable;
}

// Positions (from 1) of the first and the last failable `op` on a path that starts with `prefix`.
std::pair<int, int> Span(const std::vector<FakeCall>& failable, FakeOp op, const std::string& prefix) {
  int first = 0;
  int last = 0;
  for (std::size_t i = 0; i < failable.size(); ++i) {
    if (failable[i].op != op || failable[i].path.rfind(prefix, 0) != 0) continue;
    if (first == 0) first = static_cast<int>(i + 1);
    last = static_cast<int>(i + 1);
  }
  return {first, last};
}

TEST(BulletinPassTest, EveryFailureLeavesEachBulletinAsItWasOrComplete) {
  FakePlatform clean;
  SetUpBoard(clean);
  ASSERT_EQ(Main(clean), 0);
  const std::vector<FakeCall> failable = FailableCalls(clean);
  ASSERT_EQ(static_cast<int>(failable.size()), clean.failable_calls);
  ASSERT_GT(clean.failable_calls, 30);  // settings, two passes of three files and the log
  // A pass puts its bulletins in place only once all three are complete: a failure up to
  // its first rename leaves all three as they were, one after its last leaves all three new.
  const auto [node_first, node_last] = Span(failable, FakeOp::Replace, kDir + ".lastnod");
  const auto [human_first, human_last] = Span(failable, FakeOp::Replace, kDir + ".lasthum");
  ASSERT_EQ(node_last - node_first, 2);
  ASSERT_EQ(human_last - human_first, 2);

  for (int k = 1; k <= clean.failable_calls; ++k) {
    SCOPED_TRACE(testing::Message() << "failing operation " << k << ": " << failable[k - 1]);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.fail_at = k;
    const int status = Main(fake);
    EXPECT_NE(status, 0);
    if (status == 1) {
      EXPECT_NE(fake.error, "");
      EXPECT_EQ(fake.output, "");
    } else {
      EXPECT_EQ(fake.output.rfind("Runtime error ", 0), 0u) << fake.output;
      EXPECT_EQ(fake.error, "");
    }
    if (k <= node_first) {
      ExpectBulletins(fake, 0);
      EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Create, kDir + ".lasthum")) << "human pass ran";
    } else if (k <= node_last) {
      ExpectBulletins(fake, 1, 2);
    } else if (k <= human_first) {
      ExpectBulletins(fake, 3);
    } else {
      ExpectBulletins(fake, 4, 5);
    }
    EXPECT_EQ(fake.Bytes("/bbs/lastcall.bbs"), kLog);
    EXPECT_EQ(fake.Bytes("/bbs/tarnwick.cfg"), "My Board\r\n/bbs/txt\r\n");
  }
}

struct CreateFailure {
  const char* bulletin;
  int error;
  int status;
  std::string output_start;  // of the run-time error report
  std::string error_text;    // on standard error
  int replaced;
};

const CreateFailure kCreateFailures[] = {
    // The first bulletin of the run is the test that the directory can be written.
    {"lastnod.ans", EACCES, 1, "", kMsgNoPath, 0},
    {"lastnod.ans", ENOENT, 1, "", kMsgNoPath, 0},
    {"lastnod.ans", ENOTDIR, 1, "", kMsgNoPath, 0},
    {"lastnod.asc", EACCES, EACCES, "Runtime error 013 at ", "", 0},
    {"lastnod.avt", ENOSPC, ENOSPC, "Runtime error 028 at ", "", 0},
    {"lasthum.ans", EACCES, EACCES, "Runtime error 013 at ", "", 3},
    {"lasthum.ans", EMFILE, EMFILE, "Runtime error 024 at ", "", 3},
    {"lasthum.asc", ENOSPC, ENOSPC, "Runtime error 028 at ", "", 3},
    {"lasthum.avt", EDQUOT, EDQUOT, "Runtime error 122 at ", "", 3},
};

TEST(BulletinPassTest, CreateFailureOfATemporaryFile) {
  for (const CreateFailure& c : kCreateFailures) {
    SCOPED_TRACE(std::string(c.bulletin) + " errno " + std::to_string(c.error));
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(FakeOp::Create, c.error, std::string("/.") + c.bulletin + "-");
    EXPECT_EQ(Main(fake), c.status);
    EXPECT_EQ(fake.error, c.error_text);
    if (c.output_start.empty()) {
      EXPECT_EQ(fake.output, "");
    } else {
      EXPECT_EQ(fake.output.rfind(c.output_start, 0), 0u) << fake.output;
      EXPECT_NE(fake.output.find(c.bulletin), std::string::npos) << fake.output;
      EXPECT_EQ(fake.output.substr(fake.output.size() - 3), ".\r\n");
    }
    ExpectBulletins(fake, c.replaced);
    // The node pass creates its three files before it opens the log.
    if (c.replaced == 0) {
      EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 0);
    }
  }
}

TEST(BulletinPassTest, MissingBulletinDirectoryIsMsgNoPath) {
  FakePlatform fake;
  SetUpBoard(fake);
  for (const std::string& name : kSixNamesSorted) fake.files.erase(kDir + name);
  fake.directories.erase(kDir);
  EXPECT_EQ(Main(fake), 1);
  EXPECT_EQ(fake.error, kMsgNoPath);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.FilesIn(kDir), std::vector<std::string>{});
  EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 0);
}

struct WriteFailure {
  FakeOp operation;
  const char* bulletin;
  int error;
  std::string report;  // whole, or only its start when `exact` is false
  bool exact;
  int replaced;
};

const WriteFailure kWriteFailures[] = {
    {FakeOp::Write, "lastnod.ans", EIO, "Runtime error 101 at write /bbs/txt/lastnod.ans.\r\n", true, 0},
    {FakeOp::Write, "lastnod.avt", ENOSPC, "Runtime error 101 at write /bbs/txt/lastnod.avt.\r\n", true, 0},
    {FakeOp::Write, "lasthum.asc", EFBIG, "Runtime error 101 at write /bbs/txt/lasthum.asc.\r\n", true, 3},
    {FakeOp::Sync, "lastnod.asc", EIO, "Runtime error 101 at ", false, 0},
    {FakeOp::Sync, "lasthum.avt", ENOSPC, "Runtime error 101 at ", false, 3},
};

TEST(BulletinPassTest, WriteAndSyncFailuresAreRuntimeError101) {
  for (const WriteFailure& c : kWriteFailures) {
    SCOPED_TRACE(std::string(NameOf(c.operation)) + " " + c.bulletin);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(c.operation, c.error, std::string("/.") + c.bulletin + "-");
    EXPECT_EQ(Main(fake), 101);
    if (c.exact) {
      EXPECT_EQ(fake.output, c.report);
    } else {
      EXPECT_EQ(fake.output.rfind(c.report, 0), 0u) << fake.output;
      EXPECT_NE(fake.output.find(kDir + c.bulletin), std::string::npos) << fake.output;
    }
    EXPECT_EQ(fake.error, "");
    ExpectBulletins(fake, c.replaced);
  }
}

struct MissingLog {
  const char* name;
  int nth_open;  // the pass whose open of the log fails
  int replaced;
};

const MissingLog kMissingLogs[] = {
    {"node pass", 1, 0},
    {"human pass", 2, 3},
};

TEST(BulletinPassTest, MissingLogEndsThePassItIsMissedIn) {
  for (const MissingLog& c : kMissingLogs) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(FakeOp::Open, ENOENT, "lastcall.bbs", c.nth_open);
    EXPECT_EQ(Main(fake), 1);
    EXPECT_EQ(fake.error, kMsgNoCallLog);
    EXPECT_EQ(fake.output, "");
    ExpectBulletins(fake, c.replaced);
    EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), c.nth_open);
    if (c.nth_open == 1) {
      EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Create, kDir + ".lasthum"));
    }
  }
}

// The BBS goes on logging calls while the run is between its passes.
class LoggingWhileRunning : public FakePlatform {
 public:
  int CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    if (stem == "lasthum.ans") files.at("/bbs/lastcall.bbs").bytes += LogOf({&kMailKarlsruhe, &kIngrid});
    return FakePlatform::CreateTemporary(directory, stem, file);
  }
};

TEST(BulletinPassTest, CallsLoggedBetweenThePassesReachOnlyTheHumanPass) {
  LoggingWhileRunning fake;
  SetUpBoard(fake);
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.error, "");
  EXPECT_EQ(fake.output, "");
  const std::vector<const Call*> nodes = {&kMailLeeds, &kMailPortland};
  const std::vector<const Call*> humans = {&kJohnDoe, &kTobias, &kIngrid};
  EXPECT_EQ(fake.Bytes(kDir + "lastnod.ans"), Bulletin(Fmt::Ansi, true, nodes));
  EXPECT_EQ(fake.Bytes(kDir + "lastnod.asc"), Bulletin(Fmt::Ascii, true, nodes));
  EXPECT_EQ(fake.Bytes(kDir + "lastnod.avt"), Bulletin(Fmt::Avatar, true, nodes));
  EXPECT_EQ(fake.Bytes(kDir + "lasthum.ans"), Bulletin(Fmt::Ansi, false, humans));
  EXPECT_EQ(fake.Bytes(kDir + "lasthum.asc"), Bulletin(Fmt::Ascii, false, humans));
  EXPECT_EQ(fake.Bytes(kDir + "lasthum.avt"), Bulletin(Fmt::Avatar, false, humans));
}

}  // namespace
}  // namespace tarnwick
