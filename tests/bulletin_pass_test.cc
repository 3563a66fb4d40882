// The two bulletin passes inside a whole run, against the in-memory platform: what a
// complete run leaves, and what every kind of early end leaves behind.

#include "bulletin/bulletin_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "all_bulletins.h"
#include "expected_bulletin.h"
#include "expected_messages.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "hand_worked_calls.h"
#include "run/run.h"

namespace tarnwick {
namespace {

using namespace by_hand;

const Call kJohnDoe{{1, "John Doe", "Springfield", 288, 12, "10:05", "10:20"}, false,
                    "John Doe" + Spaces(14), "1   " "  28800" " 10:05" " 10:20" "    12" + Spaces(5),
                    "Springfield" + Spaces(12)};
// Calls the BBS logs while the run is between its two passes.

std::string Bulletin(Fmt fmt, bool nodes, const std::vector<const Call*>& calls) {
  return WholeBulletin(fmt, nodes, kMyBoard, calls);
}

const std::string kLog = LogOf({&kMailLeeds, &kJohnDoe, &kMailPortland, &kTobias});
const std::string kDir = "/bbs/txt/";

// The bulletins in the order the run puts them in place, with the mode of yesterday's
// file and the bytes a run over kLog writes.
struct Expected {
  std::string name;
  unsigned old_mode;
  std::string new_bytes;
};

const std::vector<Expected>& AllBulletins() {
  // Yesterday's modes, given to the bulletins in turn.
  static const unsigned kOldModes[] = {0640, 0600, 0644, 0604, 0640, 0600};
  static const std::vector<Expected> all = [] {
    std::vector<Expected> expected;
    for (const RunBulletin& bulletin : kAllBulletins) {
      const std::vector<const Call*> calls =
          bulletin.nodes ? std::vector<const Call*>{&kMailLeeds, &kMailPortland}
                         : std::vector<const Call*>{&kJohnDoe, &kTobias};
      expected.push_back({bulletin.name, kOldModes[expected.size() % std::size(kOldModes)],
                          Bulletin(bulletin.fmt, bulletin.nodes, calls)});
    }
    return expected;
  }();
  return all;
}

std::string OldBytes(const std::string& name) { return "old " + name + " of yesterday\r\n"; }

// What a run that took the lock leaves in the bulletin directory.
const std::vector<std::string> kBulletinsAndLock = [] {
  std::vector<std::string> names = kBulletinNamesSorted;
  names.insert(names.begin(), ".tarnwick.lock");
  return names;
}();

const std::string kMsgNoPath = MsgNoPath("/bbs/txt/");
const int kBulletinCount = static_cast<int>(std::size(kAllBulletins));
// What a run that ends in the human pass has replaced: the node pass's bulletins.
const int kNodeBulletins = static_cast<int>(BulletinCountOf(ListKind::Nodes));

const std::string kConfig = "My Board\r\n/bbs/txt\r\n";
// The same bulletins, each list's newest calls found from the end of the log: both of
// each list, and no call of the log hidden.
const std::string kConfigWithSettings = kConfig + "calls = 2\r\nhide = Sysop\r\n";

// A board with yesterday's bulletins in place.
void SetUpBoard(FakePlatform& fake, const std::string& config = kConfig) {
  fake.environment["LORA"] = "/bbs";
  fake.AddFile("/bbs/tarnwick.cfg", config);
  fake.AddFile("/bbs/lastcall.bbs", kLog);
  for (const Expected& bulletin : AllBulletins()) {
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

// The entries of the bulletin directory that are neither a bulletin nor the lock file.
std::vector<std::string> OtherEntries(const FakePlatform& fake) {
  std::vector<std::string> others;
  for (const std::string& name : fake.FilesIn(kDir)) {
    if (name != ".tarnwick.lock" && std::find(kBulletinNamesSorted.begin(), kBulletinNamesSorted.end(), name) == kBulletinNamesSorted.end()) {
      others.push_back(name);
    }
  }
  return others;
}

// Each bulletin of the table is in the directory either as it was or complete; the
// complete ones come first in the order the run puts them in place, so that no pass
// replaced a bulletin after one it left, and there are from `at_least` to `at_most` of them.
void ExpectWholeBulletins(const FakePlatform& fake, int at_least, int at_most) {
  bool seen_old = false;
  int replaced = 0;
  for (const Expected& bulletin : AllBulletins()) {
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

// As ExpectWholeBulletins, and nothing else is left in the directory: no temporary file.
void ExpectBulletins(const FakePlatform& fake, int at_least, int at_most) {
  EXPECT_EQ(OtherEntries(fake), std::vector<std::string>{});
  ExpectWholeBulletins(fake, at_least, at_most);
}

void ExpectBulletins(const FakePlatform& fake, int replaced) { ExpectBulletins(fake, replaced, replaced); }

TEST(BulletinPassTest, CompleteRunReplacesAllSixKeepingTheirModes) {
  FakePlatform fake;
  SetUpBoard(fake);
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.error, "");
  EXPECT_EQ(fake.FilesIn(kDir), kBulletinsAndLock);
  for (const Expected& bulletin : AllBulletins()) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name), bulletin.new_bytes);
    EXPECT_EQ(fake.files.at(kDir + bulletin.name).mode, bulletin.old_mode);
  }
  EXPECT_EQ(fake.Bytes("/bbs/lastcall.bbs"), kLog);
  // Once for both passes, read again from its start by the second, and closed.
  EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 1);
  EXPECT_EQ(CountCalls(fake, FakeOp::Rewind, "/bbs/lastcall.bbs"), 1);
  EXPECT_EQ(CountCalls(fake, FakeOp::CloseRead, "/bbs/lastcall.bbs"), 1);
}

TEST(BulletinPassTest, MissingBulletinsAreCreated) {
  FakePlatform fake;
  SetUpBoard(fake);
  for (const Expected& bulletin : AllBulletins()) fake.files.erase(kDir + bulletin.name);
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.FilesIn(kDir), kBulletinsAndLock);
  for (const Expected& bulletin : AllBulletins()) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name), bulletin.new_bytes);
  }
}

// Each bulletin is written, synced and closed before it is put in place, and a pass puts
// its bulletins in place only when all of them are complete, before the next pass begins.
TEST(BulletinPassTest, EachPassReplacesOnlyWhenItsThreeFilesAreComplete) {
  FakePlatform fake;
  SetUpBoard(fake);
  ASSERT_EQ(Main(fake), 0);
  const auto index = [&](FakeOp op, const std::string& prefix) {
    const auto found = IndexOfPrefix(fake, op, prefix);
    EXPECT_NE(found, -1) << NameOf(op) << " " << prefix;
    return found;
  };
  for (const BulletinList& list : kBulletinLists) {
    SCOPED_TRACE(std::string(list.words) + " pass");
    const bool nodes = IsNodesList(list.list);
    std::vector<std::string> temporaries;
    std::size_t bulletins = 0;
    std::ptrdiff_t first_replace = -1;
    for (const RunBulletin& bulletin : kAllBulletins) {
      if (bulletin.nodes != nodes) continue;
      ++bulletins;
      const std::string prefix = kDir + "." + bulletin.name + "-";
      for (const FakeCall& call : fake.calls) {
        if (call.op == FakeOp::Create && call.path.rfind(prefix, 0) == 0) temporaries.push_back(call.path);
      }
      const auto replace = index(FakeOp::Replace, prefix);
      if (first_replace == -1 || replace < first_replace) first_replace = replace;
    }
    ASSERT_EQ(temporaries.size(), bulletins) << "one temporary file for each bulletin";
    for (const std::string& temporary : temporaries) {
      SCOPED_TRACE(temporary);
      EXPECT_LT(index(FakeOp::Write, temporary), index(FakeOp::Sync, temporary));
      EXPECT_LT(index(FakeOp::Sync, temporary), index(FakeOp::CloseWrite, temporary));
      EXPECT_LT(index(FakeOp::CloseWrite, temporary), first_replace);
      EXPECT_TRUE(Called(fake, FakeOp::Replace, temporary));
    }
  }
  // A pass's last bulletin is in place before the next pass makes its first file.
  for (std::size_t i = 1; i < kAllBulletins.size(); ++i) {
    if (kAllBulletins[i].nodes == kAllBulletins[i - 1].nodes) continue;
    EXPECT_LT(index(FakeOp::Replace, kDir + "." + kAllBulletins[i - 1].name),
              index(FakeOp::Create, kDir + "." + kAllBulletins[i].name));
  }
}

// Each bulletin of a list is checked that it can be replaced only once every file of the
// list is closed, and all right before the first rename: a reader that opens a bulletin
// while a later file of the list is still written or synced is found before any rename.
TEST(BulletinPassTest, EachListIsCheckedAfterAllItsFilesAreClosedAndBeforeItsFirstRename) {
  FakePlatform fake;
  SetUpBoard(fake);
  ASSERT_EQ(Main(fake), 0);
  for (const BulletinList& list : kBulletinLists) {
    SCOPED_TRACE(std::string(list.words) + " pass");
    std::ptrdiff_t last_close = -1, first_check = -1, last_check = -1, first_replace = -1;
    for (std::size_t at = 0; at < fake.calls.size(); ++at) {
      const FakeCall& call = fake.calls[at];
      for (const RunBulletin& bulletin : kAllBulletins) {
        if (bulletin.nodes != IsNodesList(list.list)) continue;
        const auto i = static_cast<std::ptrdiff_t>(at);
        if (call.op == FakeOp::CloseWrite && call.path.rfind(kDir + "." + bulletin.name + "-", 0) == 0) last_close = i;
        if (call.op == FakeOp::CheckReplace && call.path == kDir + bulletin.name) {
          if (first_check == -1) first_check = i;
          last_check = i;
        }
        if (call.op == FakeOp::Replace && call.second_path == kDir + bulletin.name && first_replace == -1) {
          first_replace = i;
        }
      }
    }
    ASSERT_NE(last_close, -1);
    ASSERT_NE(first_check, -1);
    ASSERT_NE(first_replace, -1);
    EXPECT_LT(last_close, first_check) << CallList(fake);
    EXPECT_LT(last_check, first_replace) << CallList(fake);
  }
}

// The failable operations of a complete run, for the trace of each failing run.
std::vector<FakeCall> FailableCalls(const FakePlatform& fake) {
  std::vector<FakeCall> failable;
  for (const FakeCall& call : fake.calls) {
    if (IsFailable(call.op)) failable.push_back(call);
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

// Yesterday's board, one bulletin with an ACL, and what a killed run left in the bulletin
// directory beside files of the sysop that only look alike.
const std::vector<std::string> kAbandoned = {".lastnod.ans-killed01.tmp", ".lasthum.avt-KILLED02.tmp"};
const std::vector<std::string> kLookAlikes = {".lastnod.ans-short.tmp", "lastnod.ans-killed03.tmp", "notes.tmp"};

void SetUpBoardAfterAKilledRun(FakePlatform& fake, const std::string& config = kConfig) {
  SetUpBoard(fake, config);
  // An ACL to hand on, so that the sweeps fail that call too.
  fake.files.at(kDir + "lasthum.asc").access_control = "u:www-data:r";
  for (const std::string& name : kAbandoned) fake.AddFile(kDir + name, "half a bulletin");
  for (const std::string& name : kLookAlikes) fake.AddFile(kDir + name, "the sysop's");
}

// The runs the sweeps fail call by call: every call of the log listed, each list's newest
// found from the end, and a root run in a home the BBS user owns, which becomes that user.
struct SweptRun {
  const char* what;
  std::string config;
  bool root_in_users_home;
};
const SweptRun kSweptRuns[] = {
    {"every call listed", kConfig, false},
    {"the newest calls found from the end", kConfigWithSettings, false},
    {"run as root in the BBS user's home", kConfig, true},
};

void SetUpSweptRun(FakePlatform& fake, const SweptRun& run) {
  SetUpBoardAfterAKilledRun(fake, run.config);
  if (run.root_in_users_home) {
    fake.as_root = true;
    fake.directory_owners["/bbs/"] = "bbs";
  }
}

// Notes every change to the bulletin directory made without the lock held.
class LockWatch : public FakePlatform {
 public:
  Status CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    unlocked_changes += !lock_held;
    return FakePlatform::CreateTemporary(directory, stem, file);
  }
  Status ReplaceFile(const std::string& from, const std::string& to) override {
    unlocked_changes += !lock_held;
    return FakePlatform::ReplaceFile(from, to);
  }
  Status RemoveFile(const std::string& path) override {
    unlocked_changes += !lock_held;
    return FakePlatform::RemoveFile(path);
  }
  int unlocked_changes = 0;
};

// The bulletin a temporary file was written for: "/bbs/txt/.lastnod.ans-00000001.tmp"
// stands for "/bbs/txt/lastnod.ans".
std::string BulletinOf(const std::string& temporary) {
  const std::string name = temporary.substr(kDir.size() + 1);
  return kDir + name.substr(0, name.find('-'));
}

struct Ending {
  int status;
  std::string output;
  std::string error;
};

// How a run ends when `call` fails with `error` and nothing failed before it, worked out
// from the call: which message, or which error number, operation and file.
Ending EndingOf(const FakeCall& call, int error) {
  // The report, then the system's reason on standard error.
  const auto report = [error](int number, const std::string& operation, const std::string& file) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return Ending{number, "Runtime error " + std::string(digits) + " at " + operation + " " + file + ".\r\n",
                  Reason(operation + " " + file, error)};
  };
  const auto message = [error](const std::string& text, const std::string& subject) {
    return Ending{1, "", text + Reason(subject, error)};
  };
  const bool config = call.path == "/bbs/tarnwick.cfg";
  switch (call.op) {
    case FakeOp::Open:
      return config ? message("/bbs/TARNWICK.CFG not found or invalid\r\n", call.path)
                    : message(kMsgNoCallLog, call.path);
    case FakeOp::Read: return report(error, "read", call.path);
    case FakeOp::Rewind: return report(error, "read", call.path);
    // Finding where the newest calls begin.
    case FakeOp::Size:
    case FakeOp::Seek: return report(error, "read", call.path);
    case FakeOp::CloseRead: return report(error, "close", call.path);
    case FakeOp::OpenDirectory: return message(kMsgNoPath, call.path);
    // The BBS home: what it holds cannot be read. The bulletin directory's owner, whom a
    // root run becomes before its lock: a directory that cannot be worked in.
    case FakeOp::Ownership:
      if (call.path == kDir) return message(kMsgNoPath, call.path);
      return message("/bbs/TARNWICK.CFG not found or invalid\r\n", call.path + "tarnwick.cfg");
    case FakeOp::OpenDirectoryToRead: return message("/bbs/TARNWICK.CFG not found or invalid\r\n", call.path + "tarnwick.cfg");
    case FakeOp::Lock: return message(kMsgNoPath, call.path + ".tarnwick.lock");
    case FakeOp::Create:
      // The first bulletin of the run is the test that the directory can be written.
      if (call.path.rfind(kDir + ".lastnod.ans-", 0) == 0) return message(kMsgNoPath, kDir);
      return report(error, "create", BulletinOf(call.path));
    case FakeOp::Write: return report(101, "write", BulletinOf(call.path));
    case FakeOp::Chown: return report(error, "chown", BulletinOf(call.path));
    case FakeOp::Chmod: return report(error, "chmod", BulletinOf(call.path));
    case FakeOp::SetAcl: return report(error, "setfacl", BulletinOf(call.path));
    case FakeOp::CheckReplace: return report(error, "rename", call.path);
    case FakeOp::Sync: return report(101, "sync", BulletinOf(call.path));
    case FakeOp::CloseWrite: return report(error, "close", BulletinOf(call.path));
    case FakeOp::Replace: return report(error, "rename", call.second_path);
    // The old bulletin kept aside as the new one takes its place.
    case FakeOp::KeepAside: return report(error, "rename", call.path);
    case FakeOp::SyncDirectory: return report(101, "sync", call.path);
    // A file that cannot be removed is left for a later run: it never ends one.
    case FakeOp::Remove: break;
    // Asked by --check alone, never by a run.
    case FakeOp::CheckWritable:
    case FakeOp::ProbeLock: break;
    // A root run becoming the home's user: the step refused, at the home.
    case FakeOp::SetGroups: return report(error, "setgroups", call.path);
    case FakeOp::SetGid: return report(error, "setgid", call.path);
    case FakeOp::SetUid: return report(error, "setuid", call.path);
    // The console is written only as a run ends: a write that fails loses its own bytes
    // and changes nothing else (LessTheWrite). The viewer alone closes the output.
    case FakeOp::WriteConsole:
    case FakeOp::CloseOutput: break;
    // Never failed: see kFailableOps.
    case FakeOp::Sharing:
    case FakeOp::Argument:
    case FakeOp::Environment:
    case FakeOp::Exists:
    case FakeOp::List:
    case FakeOp::Inspect:
    case FakeOp::DropRead:
    case FakeOp::WriteBack:
    case FakeOp::DropWrite: break;
  }
  ADD_FAILURE() << "no ending known for " << call;
  return {};
}

// How a run that would end as `ending` ends when the console write `write`, the one at
// `offset` of its stream, fails: the same, less that write's bytes.
Ending LessTheWrite(Ending ending, const FakeCall& write, std::size_t offset) {
  std::string& stream = write.path == "standard output" ? ending.output : ending.error;
  if (offset > stream.size() || stream.compare(offset, write.second_path.size(), write.second_path) != 0) {
    ADD_FAILURE() << "the run wrote " << write << " where its ending has no such bytes";
  } else {
    stream.erase(offset, write.second_path.size());
  }
  return ending;
}

// How a run ends when memory runs out in `call`: the report names the operation and file
// where one was under way.
Ending OutOfMemoryEndingOf(const FakeCall& call) {
  const auto at = [](const std::string& operation, const std::string& file) {
    return Ending{203, "Runtime error 203 at " + operation + " " + file + ".\r\n",
                  "tarnwick: " + operation + " " + file + ": out of memory\r\n"};
  };
  switch (call.op) {
    case FakeOp::Read:
    case FakeOp::Size:
    case FakeOp::Seek: return at("read", call.path);
    case FakeOp::Create: return at("create", BulletinOf(call.path));
    case FakeOp::Write: return at("write", BulletinOf(call.path));
    case FakeOp::Open:
    case FakeOp::Rewind:
    case FakeOp::CloseRead:
    case FakeOp::OpenDirectory:
    case FakeOp::OpenDirectoryToRead:
    case FakeOp::Ownership:
    case FakeOp::CheckReplace:
    case FakeOp::Chmod:
    case FakeOp::Chown:
    case FakeOp::SetAcl:
    case FakeOp::Sync:
    case FakeOp::CloseWrite:
    case FakeOp::Replace:
    case FakeOp::KeepAside:
    case FakeOp::Remove:
    case FakeOp::SyncDirectory:
    case FakeOp::Lock:
    case FakeOp::CheckWritable:
    case FakeOp::ProbeLock:
    case FakeOp::SetGroups:
    case FakeOp::SetGid:
    case FakeOp::SetUid:
    case FakeOp::WriteConsole:
    case FakeOp::CloseOutput:
    // Never failed: see kFailableOps.
    case FakeOp::Sharing:
    case FakeOp::Argument:
    case FakeOp::Environment:
    case FakeOp::Exists:
    case FakeOp::List:
    case FakeOp::Inspect:
    case FakeOp::DropRead:
    case FakeOp::WriteBack:
    case FakeOp::DropWrite: break;
  }
  return Ending{203, "Runtime error 203.\r\n", "tarnwick: out of memory\r\n"};
}

// Memory running out in any one operation of a run ends it with error 203, the run
// unwound: no temporary file stays, bulletins are each as they were or complete.
TEST(BulletinPassTest, OutOfMemoryInAnyOperationEndsTheRunCleanly) {
  for (const SweptRun& run : kSweptRuns) {
    SCOPED_TRACE(run.what);
    FakePlatform clean;
    SetUpSweptRun(clean, run);
    ASSERT_EQ(Main(clean), 0);
    const std::vector<FakeCall> failable = FailableCalls(clean);
    for (int k = 1; k <= clean.failable_calls; ++k) {
      const FakeCall& call = failable[static_cast<std::size_t>(k - 1)];
      SCOPED_TRACE(testing::Message() << "out of memory in operation " << k << ": " << call);
      FakePlatform fake;
      SetUpSweptRun(fake, run);
      fake.Inject({.countdown = k, .out_of_memory = true});
      const Ending ending = OutOfMemoryEndingOf(call);
      EXPECT_EQ(Main(fake), ending.status);
      EXPECT_EQ(fake.output, ending.output);
      EXPECT_EQ(fake.error, ending.error);
      const int replaced = static_cast<int>(std::count_if(failable.begin(), failable.begin() + (k - 1),
                                                          [](const FakeCall& c) { return c.op == FakeOp::Replace; }));
      ExpectWholeBulletins(fake, replaced, replaced);
      for (const std::string& name : OtherEntries(fake)) {
        EXPECT_TRUE(std::count(kAbandoned.begin(), kAbandoned.end(), name) +
                        std::count(kLookAlikes.begin(), kLookAlikes.end(), name) != 0)
            << "left behind: " << name;
      }
      EXPECT_FALSE(fake.lock_held);
    }
  }
}

// Every failable operation of a run fails in turn, once or from there on, as a disk that
// went read-only fails the clean-up too. Each failure ends the run with its own message
// or report; the bulletins are each as they were or complete, replaced in order; only a
// disk that fails the clean-up keeps the run's temporary files; and a following run,
// which takes the lock before it touches the directory, leaves none.
TEST(BulletinPassTest, EveryFailureOnceOrFromThereOnEndsTheRunCleanly) {
  constexpr int kError = ENOSPC;
  int console_writes_failed = 0;
  for (const SweptRun& run : kSweptRuns) {
    SCOPED_TRACE(run.what);
    const std::string& config = run.config;
    LockWatch clean;
    SetUpSweptRun(clean, run);
    ASSERT_EQ(Main(clean), 0);
    EXPECT_EQ(clean.unlocked_changes, 0);
    const std::vector<FakeCall> failable = FailableCalls(clean);
    ASSERT_EQ(static_cast<int>(failable.size()), clean.failable_calls);
    ASSERT_GT(clean.failable_calls, 30);  // settings, lock and sweep, two passes of their files and the log
    const auto [node_first, node_last] = Span(failable, FakeOp::Replace, kDir + ".lastnod");
    const auto [human_first, human_last] = Span(failable, FakeOp::Replace, kDir + ".lasthum");
    // A list's renames come together, each after its old bulletin was kept aside.
    const int node_commit = Span(failable, FakeOp::KeepAside, kDir + "lastnod").first;
    const int human_commit = Span(failable, FakeOp::KeepAside, kDir + "lasthum").first;
    ASSERT_EQ(node_last - node_commit + 1, 2 * static_cast<int>(BulletinCountOf(ListKind::Nodes)));
    ASSERT_EQ(human_last - human_commit + 1, 2 * static_cast<int>(BulletinCountOf(ListKind::Humans)));
    // Every failable operation of the fake that a run asks for is among the calls failed
    // in turn; --check's own are failed by its tests.
    for (const FakeOp op : kFailableOps) {
      if (op == FakeOp::CheckWritable || op == FakeOp::ProbeLock) continue;
      // Asked for only where tarnwick.cfg sets calls.
      if ((op == FakeOp::Size || op == FakeOp::Seek) && config == kConfig) continue;
      // There the second pass finds its calls from the end, with no need to go back first.
      if (op == FakeOp::Rewind && config != kConfig) continue;
      // Asked for only by a root run that becomes another user.
      if ((op == FakeOp::SetGroups || op == FakeOp::SetGid || op == FakeOp::SetUid) && !run.root_in_users_home) {
        continue;
      }
      // Written only as a run ends, and failed below; the viewer alone closes the output.
      if (IsConsoleOp(op)) continue;
      EXPECT_TRUE(std::any_of(failable.begin(), failable.end(), [op](const FakeCall& call) { return call.op == op; }))
          << NameOf(op) << " is never called by a run, so never failed";
    }
    const auto nth = [&](int n) -> const FakeCall& { return failable[static_cast<std::size_t>(n - 1)]; };

    for (const bool persists : {false, true}) {
      for (int k = 1; k <= clean.failable_calls; ++k) {
        SCOPED_TRACE(testing::Message() << (persists ? "from " : "only ") << "operation " << k << ": "
                                        << nth(k));
        LockWatch fake;
        SetUpSweptRun(fake, run);
        fake.Inject({.countdown = k, .persistent = persists, .error = kError});
        const int status = Main(fake);
        EXPECT_EQ(fake.unlocked_changes, 0);

        // The first failure that ends the run decides how it ends. A killed run's file
        // that cannot be removed does not: the run needs not its place.
        int decisive = 0;  // none
        for (int i = k; i <= (persists ? clean.failable_calls : k) && decisive == 0; ++i) {
          if (nth(i).op != FakeOp::Remove) decisive = i;
        }
        int replaced = kBulletinCount;
        if (decisive == 0) {
          EXPECT_EQ(status, 0);
          EXPECT_EQ(fake.output, "");
          EXPECT_EQ(fake.error, "");
        } else {
          const Ending ending = EndingOf(nth(decisive), kError);
          EXPECT_EQ(status, ending.status);
          EXPECT_EQ(fake.output, ending.output);
          EXPECT_EQ(fake.error, ending.error);
          // Every replacement before the failure was made, none after it...
          const auto replaces = [&](int from, int to) {  // among calls from..to-1
            return static_cast<int>(std::count_if(failable.begin() + (from - 1), failable.begin() + (to - 1),
                                                  [](const FakeCall& call) { return call.op == FakeOp::Replace; }));
          };
          replaced = replaces(1, decisive);
          // ... but a failure in the commit of a list puts back the bulletins of that list
          // already replaced, unless the disk fails that too.
          for (const auto& [first, last] : {std::pair{node_commit, node_last}, std::pair{human_commit, human_last}}) {
            if (!persists && decisive >= first && decisive <= last) replaced -= replaces(first, decisive);
          }
          if (decisive <= node_first) {
            EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Create, kDir + ".lasthum")) << "human pass ran";
          }
          // Each write of the run's ending fails in turn, on top of the same failure.
          std::map<std::string, std::size_t> written;  // bytes so far, by stream
          int nth_write = 0;
          for (const FakeCall& write : fake.console_calls) {
            ASSERT_EQ(write.op, FakeOp::WriteConsole) << write;
            SCOPED_TRACE(testing::Message() << "and " << write);
            LockWatch unheard;
            SetUpSweptRun(unheard, run);
            unheard.Inject({.countdown = k, .persistent = persists, .error = kError});
            unheard.FailOn(FakeOp::WriteConsole, kError, "", ++nth_write);
            const Ending less = LessTheWrite(ending, write, written[write.path]);
            written[write.path] += write.second_path.size();
            EXPECT_EQ(Main(unheard), less.status);
            EXPECT_EQ(unheard.output, less.output);
            EXPECT_EQ(unheard.error, less.error);
            ExpectWholeBulletins(unheard, replaced, replaced);
            EXPECT_FALSE(unheard.lock_held);
            ++console_writes_failed;
          }
        }
        ExpectWholeBulletins(fake, replaced, replaced);
        for (const std::string& name : OtherEntries(fake)) {
          const bool setup = std::count(kAbandoned.begin(), kAbandoned.end(), name) +
                                 std::count(kLookAlikes.begin(), kLookAlikes.end(), name) != 0;
          // A run's own temporary file (or an old bulletin's second name) stays only where
          // removing it failed.
          EXPECT_TRUE(setup || persists || nth(k).op == FakeOp::Remove) << "left behind: " << name;
        }
        for (const std::string& name : kLookAlikes) EXPECT_TRUE(fake.HasFile(kDir + name)) << name;
        EXPECT_EQ(fake.Bytes("/bbs/lastcall.bbs"), kLog);
        EXPECT_EQ(fake.Bytes("/bbs/tarnwick.cfg"), config);

        // The disk is mended; the next run sweeps up under the lock.
        fake.ClearFaults();
        fake.calls.clear();
        fake.output.clear();
        fake.error.clear();
        EXPECT_EQ(Main(fake), 0);
        EXPECT_EQ(fake.output, "");
        EXPECT_EQ(fake.error, "");
        EXPECT_EQ(fake.unlocked_changes, 0);
        EXPECT_EQ(OtherEntries(fake), kLookAlikes);
        ExpectWholeBulletins(fake, kBulletinCount, kBulletinCount);
        EXPECT_FALSE(fake.lock_held);
      }
    }
  }
  EXPECT_GT(console_writes_failed, 0) << "no run's ending was written, so no console write failed";
}

struct CreateFailure {
  const char* bulletin;
  int error;
  int status;
  std::string output_start;  // of the run-time error report
  std::string error_text;    // on standard error
  int replaced;
};

// EDQUOT on Linux, which not every C library names: to the fake an error is a number.
constexpr int kQuotaExceeded = 122;

const CreateFailure kCreateFailures[] = {
    // The first bulletin of the run is the test that the directory can be written; a
    // missing entry says where its name came from, any other failure says the system's reason.
    {"lastnod.ans", EACCES, 1, "", kMsgNoPath + by_hand::NotWritableReason("root", "/bbs/txt"), 0},
    {"lastnod.ans", ENOENT, 1, "", kMsgNoPath + Missing("/bbs/txt/", " (line 2 of /bbs/tarnwick.cfg)"), 0},
    {"lastnod.ans", ENOTDIR, 1, "", kMsgNoPath + "tarnwick: /bbs/txt/: Not a directory\r\n", 0},
    {"lastnod.asc", EACCES, EACCES, "Runtime error 013 at ",
     "tarnwick: create /bbs/txt/lastnod.asc: Permission denied\r\n", 0},
    {"lastnod.avt", ENOSPC, ENOSPC, "Runtime error 028 at ",
     "tarnwick: create /bbs/txt/lastnod.avt: No space left on device\r\n", 0},
    {"lasthum.ans", EACCES, EACCES, "Runtime error 013 at ",
     "tarnwick: create /bbs/txt/lasthum.ans: Permission denied\r\n", kNodeBulletins},
    {"lasthum.ans", EMFILE, EMFILE, "Runtime error 024 at ",
     "tarnwick: create /bbs/txt/lasthum.ans: Too many open files\r\n", kNodeBulletins},
    {"lasthum.asc", ENOSPC, ENOSPC, "Runtime error 028 at ",
     "tarnwick: create /bbs/txt/lasthum.asc: No space left on device\r\n", kNodeBulletins},
    {"lasthum.avt", kQuotaExceeded, kQuotaExceeded, "Runtime error 122 at ",
     "tarnwick: create /bbs/txt/lasthum.avt: Disk quota exceeded\r\n", kNodeBulletins},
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
    // The node pass creates its files before it opens the log.
    if (c.replaced == 0) {
      EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 0);
    }
  }
}

TEST(BulletinPassTest, MissingBulletinDirectoryIsMsgNoPath) {
  FakePlatform fake;
  SetUpBoard(fake);
  for (const std::string& name : kBulletinNamesSorted) fake.files.erase(kDir + name);
  fake.directories.erase(kDir);
  EXPECT_EQ(Main(fake), 1);
  EXPECT_EQ(fake.error, kMsgNoPath + Missing("/bbs/txt/", " (line 2 of /bbs/tarnwick.cfg)"));
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.FilesIn(kDir), std::vector<std::string>{});
  EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 0);
}

// Bulletins of several write chunks each: every row that runs past a chunk's end is
// carried whole into the next, so the bytes are exactly those of a short log's rows,
// repeated; every write but a file's last is one full chunk.
TEST(BulletinPassTest, BulletinsLongerThanAWriteChunkKeepEveryRowWhole) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::vector<const Call*> calls;
  for (int i = 0; i < 4000; ++i) {
    for (const Call* call : {&kMailLeeds, &kJohnDoe, &kMailPortland, &kTobias}) calls.push_back(call);
  }
  FakePlatform fake;
  SetUpBoard(fake);
  fake.files.at("/bbs/lastcall.bbs").bytes = LogOf(calls);
  ASSERT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.output, "");
  for (const RunBulletin& bulletin : kAllBulletins) {
    SCOPED_TRACE(bulletin.name);
    const std::string expected = Bulletin(bulletin.fmt, bulletin.nodes, calls);
    ASSERT_GT(expected.size(), 2 * kChunk);
    const FakePlatform::File& file = fake.files.at(kDir + bulletin.name);
    EXPECT_TRUE(file.bytes == expected) << "differs from byte " << std::distance(
        expected.begin(), std::mismatch(expected.begin(), expected.end(), file.bytes.begin(), file.bytes.end()).first);
    std::vector<std::size_t> writes(expected.size() / kChunk, kChunk);
    writes.push_back(expected.size() % kChunk);
    EXPECT_EQ(file.write_sizes, writes);
  }
  // Each write is handed on to the disk at once, so that the sync at the end of the pass
  // waits for little.
  int writes = 0;
  for (std::size_t i = 0; i < fake.calls.size(); ++i) {
    if (fake.calls[i].op != FakeOp::Write) continue;
    ++writes;
    ASSERT_LT(i + 1, fake.calls.size());
    EXPECT_EQ(fake.calls[i + 1], (FakeCall{FakeOp::WriteBack, fake.calls[i].path, ""})) << "after write " << writes;
  }
  // At least three chunks of each bulletin.
  EXPECT_GE(writes, 3 * kBulletinCount);
}

struct WriteFailure {
  FakeOp operation;
  const char* bulletin;
  int error;
  std::string report;  // whole, or only its start when `exact` is false
  bool exact;
  int replaced;
  std::string reason;  // on standard error: the write's or sync's own failure
};

const WriteFailure kWriteFailures[] = {
    {FakeOp::Write, "lastnod.ans", EIO, "Runtime error 101 at write /bbs/txt/lastnod.ans.\r\n", true, 0,
     "tarnwick: write /bbs/txt/lastnod.ans: Input/output error\r\n"},
    {FakeOp::Write, "lastnod.avt", ENOSPC, "Runtime error 101 at write /bbs/txt/lastnod.avt.\r\n", true, 0,
     "tarnwick: write /bbs/txt/lastnod.avt: No space left on device\r\n"},
    {FakeOp::Write, "lasthum.asc", EFBIG, "Runtime error 101 at write /bbs/txt/lasthum.asc.\r\n", true, kNodeBulletins,
     "tarnwick: write /bbs/txt/lasthum.asc: File too large\r\n"},
    {FakeOp::Sync, "lastnod.asc", EIO, "Runtime error 101 at ", false, 0,
     "tarnwick: sync /bbs/txt/lastnod.asc: Input/output error\r\n"},
    {FakeOp::Sync, "lasthum.avt", ENOSPC, "Runtime error 101 at ", false, kNodeBulletins,
     "tarnwick: sync /bbs/txt/lasthum.avt: No space left on device\r\n"},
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
    EXPECT_EQ(fake.error, c.reason);
    ExpectBulletins(fake, c.replaced);
  }
}

struct MissingLog {
  const char* name;
  int error;
  std::string message;
};

const MissingLog kMissingLogs[] = {
    {"missing", ENOENT, kMsgNoCallLog + Missing("/bbs/lastcall.bbs", " (from LORA)")},
    {"unreadable", EACCES, kMsgNoCallLog + "tarnwick: /bbs/lastcall.bbs: Permission denied\r\n"},
    {"out of descriptors", EMFILE, kMsgNoCallLog + "tarnwick: /bbs/lastcall.bbs: Too many open files\r\n"},
};

// The node pass opens the log for both; the human pass is never begun without it.
TEST(BulletinPassTest, LogThatCannotBeOpenedEndsTheRunInTheNodePass) {
  for (const MissingLog& c : kMissingLogs) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(FakeOp::Open, c.error, "lastcall.bbs");
    EXPECT_EQ(Main(fake), 1);
    EXPECT_EQ(fake.error, c.message);
    EXPECT_EQ(fake.output, "");
    ExpectBulletins(fake, 0);
    EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 1);
    EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Create, kDir + ".lasthum"));
  }
}

// The human pass reads the very file the node pass read, from its start.
TEST(BulletinPassTest, LogThatCannotBeReadAgainIsARuntimeErrorOfTheHumanPass) {
  FakePlatform fake;
  SetUpBoard(fake);
  fake.FailOn(FakeOp::Rewind, EIO, "lastcall.bbs");
  EXPECT_EQ(Main(fake), EIO);
  EXPECT_EQ(fake.output, "Runtime error 005 at read /bbs/lastcall.bbs.\r\n");
  EXPECT_EQ(fake.error, "tarnwick: read /bbs/lastcall.bbs: Input/output error\r\n");
  ExpectBulletins(fake, kNodeBulletins);
}

// What a replaced bulletin keeps of the entry it replaces.
struct OwnershipCase {
  const char* name;
  FakePlatform::Kind kind;
  std::uint32_t old_mode;
  bool as_root;
  std::uint32_t mode;   // of the new bulletin
  std::uint32_t owner;  // the run's own files are owner 0, group 0
  std::uint32_t group;
  bool handed_on;  // whether Chown was asked for at all (Chmod always is)
};

const OwnershipCase kOwnershipCases[] = {
    {"group-readable file", FakePlatform::Kind::Regular, 0640, false, 0640, 0, 100, true},
    {"as root, the owner too", FakePlatform::Kind::Regular, 0640, true, 0640, 1000, 100, true},
    {"setuid file", FakePlatform::Kind::Regular, 04755, false, 0755, 0, 100, true},
    {"setgid file", FakePlatform::Kind::Regular, 02664, false, 0664, 0, 100, true},
    {"sticky world-writable file", FakePlatform::Kind::Regular, 01777, true, 0777, 1000, 100, true},
    {"all special bits", FakePlatform::Kind::Regular, 07000, false, 0, 0, 100, true},
    // A link hands on nothing: the run's new file takes its place, as a new one.
    {"link to a file", FakePlatform::Kind::LinkToFile, 04755, true, 0644, 0, 0, false},
    {"FIFO", FakePlatform::Kind::Special, 0666, true, 0644, 0, 0, false},
};

// The mode a new bulletin gets is set on the file, which was its owner's alone.
TEST(BulletinPassTest, NewBulletinGetsTheDefaultModeLessTheUmask) {
  for (const std::uint32_t mask : {022u, 027u, 077u, 0u}) {
    SCOPED_TRACE(mask);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.files.erase(kDir + "lasthum.avt");
    fake.creation_mask = mask;
    ASSERT_EQ(Main(fake), 0);
    EXPECT_EQ(fake.files.at(kDir + "lasthum.avt").mode, 0644 & ~mask);
  }
}

// A web server given read access by an ACL keeps it when the bulletin is replaced; an
// ACL that cannot be set ends the pass before any of its bulletins is replaced.
TEST(BulletinPassTest, AccessControlListIsHandedOn) {
  FakePlatform fake;
  SetUpBoard(fake);
  fake.files.at(kDir + "lasthum.asc").access_control = "u:www-data:r";
  ASSERT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.files.at(kDir + "lasthum.asc").access_control, "u:www-data:r");
  EXPECT_EQ(fake.files.at(kDir + "lasthum.ans").access_control, "");

  FakePlatform failing;
  SetUpBoard(failing);
  failing.files.at(kDir + "lasthum.asc").access_control = "u:www-data:r";
  failing.FailOn(FakeOp::SetAcl, EIO);
  EXPECT_EQ(Main(failing), EIO);
  EXPECT_EQ(failing.output, "Runtime error 005 at setfacl /bbs/txt/lasthum.asc.\r\n");
  EXPECT_EQ(failing.error, "tarnwick: setfacl /bbs/txt/lasthum.asc: Input/output error\r\n");
  ExpectBulletins(failing, kNodeBulletins);

  // One that cannot be read (of a bulletin the run may not open) is not dropped in
  // silence: the pass ends before it replaces anything.
  FakePlatform unreadable;
  SetUpBoard(unreadable);
  unreadable.files.at(kDir + "lasthum.asc").access_control_error = EACCES;
  EXPECT_EQ(Main(unreadable), EACCES);
  EXPECT_EQ(unreadable.output, "Runtime error 013 at getfacl /bbs/txt/lasthum.asc.\r\n");
  EXPECT_EQ(unreadable.error, "tarnwick: getfacl /bbs/txt/lasthum.asc: Permission denied\r\n");
  ExpectBulletins(unreadable, kNodeBulletins);
}

// A directory in a bulletin's place is found before the pass replaces any of its
// bulletins, with the error the rename would give.
TEST(BulletinPassTest, DirectoryInABulletinsPlaceFailsThePassBeforeAnyRename) {
  FakePlatform fake;
  SetUpBoard(fake);
  fake.files.erase(kDir + "lastnod.avt");
  fake.AddDirectory(kDir + "lastnod.avt/");
  EXPECT_EQ(Main(fake), EISDIR);
  EXPECT_EQ(fake.output, "Runtime error 021 at rename /bbs/txt/lastnod.avt.\r\n");
  EXPECT_EQ(fake.error, "tarnwick: rename /bbs/txt/lastnod.avt: Is a directory\r\n");
  EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Replace)) << CallList(fake);
  EXPECT_EQ(fake.Bytes(kDir + "lastnod.ans"), OldBytes("lastnod.ans"));
  EXPECT_EQ(fake.Bytes(kDir + "lastnod.asc"), OldBytes("lastnod.asc"));
}

// Whoever holds the lock past the wait stalls nothing: the run ends, its bulletins as
// they were, and says so.
TEST(BulletinPassTest, LockHeldAllTheWaitEndsTheRunWithItsMessage) {
  FakePlatform fake;
  SetUpBoard(fake);
  fake.lock_busy = true;
  EXPECT_EQ(Main(fake), 1);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.error,
            "The path /bbs/txt/ is locked by another run\r\n"
            "that did not end within a minute; no bulletin was written\r\n"
            "tarnwick: /bbs/txt/.tarnwick.lock: held by another run all the wait\r\n");
  ExpectBulletins(fake, 0);
  EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Create)) << CallList(fake);
  EXPECT_FALSE(CalledOnPrefix(fake, FakeOp::Remove)) << CallList(fake);
  EXPECT_EQ(fake.lock_wait, std::chrono::seconds(60));
}

TEST(BulletinPassTest, ReplacedBulletinKeepsWhatARegularFileWas) {
  for (const OwnershipCase& c : kOwnershipCases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.as_root = c.as_root;
    FakePlatform::File& old = fake.files.at(kDir + "lastnod.asc");
    old.kind = c.kind;
    old.mode = c.old_mode;
    old.owner = 1000;
    old.group = 100;
    ASSERT_EQ(Main(fake), 0);
    EXPECT_EQ(fake.output, "");
    const FakePlatform::File& now = fake.files.at(kDir + "lastnod.asc");
    EXPECT_EQ(now.kind, FakePlatform::Kind::Regular);
    EXPECT_EQ(now.bytes, Bulletin(Fmt::Ascii, true, {&kMailLeeds, &kMailPortland}));
    EXPECT_EQ(now.mode, c.mode);
    EXPECT_EQ(now.owner, c.owner);
    EXPECT_EQ(now.group, c.group);
    EXPECT_EQ(CalledOnPrefix(fake, FakeOp::Chown, kDir + ".lastnod.asc-"), c.handed_on) << CallList(fake);
    EXPECT_TRUE(CalledOnPrefix(fake, FakeOp::Chmod, kDir + ".lastnod.asc-")) << CallList(fake);
  }
}

struct OwnershipFailure {
  FakeOp operation;
  const char* bulletin;
  int error;
  std::string report;
  int replaced;
  std::string reason;
};

const OwnershipFailure kOwnershipFailures[] = {
    // Not a member of the old file's group: EPERM is 1.
    {FakeOp::Chown, "lastnod.avt", EPERM, "Runtime error 001 at chown /bbs/txt/lastnod.avt.\r\n", 0,
     "tarnwick: chown /bbs/txt/lastnod.avt: Operation not permitted\r\n"},
    {FakeOp::Chown, "lasthum.ans", EPERM, "Runtime error 001 at chown /bbs/txt/lasthum.ans.\r\n", kNodeBulletins,
     "tarnwick: chown /bbs/txt/lasthum.ans: Operation not permitted\r\n"},
    {FakeOp::Chmod, "lastnod.ans", EROFS, "Runtime error 030 at chmod /bbs/txt/lastnod.ans.\r\n", 0,
     "tarnwick: chmod /bbs/txt/lastnod.ans: Read-only file system\r\n"},
    {FakeOp::Chmod, "lasthum.avt", EIO, "Runtime error 005 at chmod /bbs/txt/lasthum.avt.\r\n", kNodeBulletins,
     "tarnwick: chmod /bbs/txt/lasthum.avt: Input/output error\r\n"},
};

// A group that cannot be kept is found before any bulletin of the pass is replaced.
TEST(BulletinPassTest, OwnershipThatCannotBeKeptLeavesThePassAsItWas) {
  for (const OwnershipFailure& c : kOwnershipFailures) {
    SCOPED_TRACE(c.report);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(c.operation, c.error, std::string("/.") + c.bulletin + "-");
    EXPECT_EQ(Main(fake), c.error);
    EXPECT_EQ(fake.output, c.report);
    EXPECT_EQ(fake.error, c.reason);
    ExpectBulletins(fake, c.replaced);
  }
}

// Each pass syncs the directory once its bulletins are in place, before the
// next pass begins; the lock is held from before the first file is made to the end.
TEST(BulletinPassTest, DirectorySyncedAfterEachPassUnderTheLock) {
  FakePlatform fake;
  SetUpBoard(fake);
  ASSERT_EQ(Main(fake), 0);
  // The lock; then each pass's bulletins put in place and the directory synced, a later
  // pass's first temporary (the fake numbers them from 1) made only after that.
  std::vector<FakeCall> expected = {{FakeOp::Lock, kDir, ""}};
  std::vector<std::string> later_passes_first_temporaries;
  for (std::size_t i = 0; i < kAllBulletins.size(); ++i) {
    const RunBulletin& bulletin = kAllBulletins[i];
    if (i != 0 && bulletin.nodes != kAllBulletins[i - 1].nodes) {
      char number[24];
      std::snprintf(number, sizeof number, "%08zu", i + 1);
      later_passes_first_temporaries.push_back(kDir + "." + bulletin.name + "-" + number + ".tmp");
      expected.push_back({FakeOp::Create, later_passes_first_temporaries.back(), ""});
    }
    expected.push_back({FakeOp::Replace, kDir + bulletin.name, ""});
    if (i + 1 == kAllBulletins.size() || bulletin.nodes != kAllBulletins[i + 1].nodes) {
      expected.push_back({FakeOp::SyncDirectory, kDir, ""});
    }
  }
  ASSERT_EQ(later_passes_first_temporaries.size(), std::size(kBulletinLists) - 1);
  std::vector<FakeCall> directory_calls;
  for (const FakeCall& call : fake.calls) {
    const bool first_of_a_later_pass =
        call.op == FakeOp::Create && std::count(later_passes_first_temporaries.begin(),
                                                later_passes_first_temporaries.end(), call.path) != 0;
    if (call.op == FakeOp::Lock || call.op == FakeOp::Replace || call.op == FakeOp::SyncDirectory ||
        first_of_a_later_pass) {
      directory_calls.push_back({call.op, call.op == FakeOp::Replace ? call.second_path : call.path, ""});
    }
  }
  EXPECT_EQ(directory_calls, expected) << CallList(fake);
  EXPECT_LT(IndexOf(fake, FakeOp::CloseRead, "/bbs/tarnwick.cfg"), IndexOf(fake, FakeOp::Lock, kDir));
  EXPECT_LT(IndexOf(fake, FakeOp::Lock, kDir), IndexOfPrefix(fake, FakeOp::Create)) << CallList(fake);
  EXPECT_FALSE(fake.lock_held);
}

TEST(BulletinPassTest, FailedDirectorySyncIsRuntimeError101) {
  struct Case {
    int nth;
    int replaced;
  };
  for (const Case c : {Case{1, kNodeBulletins}, Case{2, kBulletinCount}}) {
    SCOPED_TRACE(c.nth);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.FailOn(FakeOp::SyncDirectory, EIO, kDir, c.nth);
    EXPECT_EQ(Main(fake), 101);
    EXPECT_EQ(fake.output, "Runtime error 101 at sync /bbs/txt/.\r\n");
    EXPECT_EQ(fake.error, "tarnwick: sync /bbs/txt/: Input/output error\r\n");
    ExpectBulletins(fake, c.replaced);
    EXPECT_EQ(CalledOnPrefix(fake, FakeOp::Create, kDir + ".lasthum"), c.nth == 2);
  }
}

// Where the file system offers no lock the run goes on without one, and leaves alone
// what may be another run's files.
TEST(BulletinPassTest, WithoutLocksTheRunGoesOnAndSweepsNothing) {
  FakePlatform fake;
  SetUpBoard(fake);
  fake.AddFile(kDir + ".lastnod.ans-abcd1234.tmp", "another run's");
  fake.locks_offered = false;
  EXPECT_EQ(Main(fake), 0);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.error, "");
  EXPECT_EQ(OtherEntries(fake), std::vector<std::string>{".lastnod.ans-abcd1234.tmp"});
  ExpectWholeBulletins(fake, kBulletinCount, kBulletinCount);
}

struct OutOfMemoryCase {
  FakeOp operation;
  const char* path_part;
  std::string report;
  int replaced;
  std::string reason;
};

const OutOfMemoryCase kOutOfMemoryCases[] = {
    {FakeOp::Create, ".lastnod.avt-", "Runtime error 203 at create /bbs/txt/lastnod.avt.\r\n", 0,
     "tarnwick: create /bbs/txt/lastnod.avt: out of memory\r\n"},
    {FakeOp::Write, ".lasthum.asc-", "Runtime error 203 at write /bbs/txt/lasthum.asc.\r\n", kNodeBulletins,
     "tarnwick: write /bbs/txt/lasthum.asc: out of memory\r\n"},
    {FakeOp::Read, "lastcall.bbs", "Runtime error 203 at read /bbs/lastcall.bbs.\r\n", 0,
     "tarnwick: read /bbs/lastcall.bbs: out of memory\r\n"},
    {FakeOp::Read, "tarnwick.cfg", "Runtime error 203 at read /bbs/tarnwick.cfg.\r\n", 0,
     "tarnwick: read /bbs/tarnwick.cfg: out of memory\r\n"},
    // Where no file operation is under way the report names none.
    {FakeOp::Open, "lastcall.bbs", "Runtime error 203.\r\n", 0, "tarnwick: out of memory\r\n"},
    {FakeOp::Replace, ".lasthum.ans-", "Runtime error 203.\r\n", kNodeBulletins, "tarnwick: out of memory\r\n"},
    {FakeOp::Lock, "", "Runtime error 203.\r\n", 0, "tarnwick: out of memory\r\n"},
};

// Memory running out anywhere ends the run with error 203, after the run has unwound:
// no temporary file stays, and the bulletins not yet replaced are as they were.
TEST(BulletinPassTest, OutOfMemoryIsRuntimeError203AfterTheRunUnwound) {
  for (const OutOfMemoryCase& c : kOutOfMemoryCases) {
    SCOPED_TRACE(std::string(NameOf(c.operation)) + " " + c.path_part);
    FakePlatform fake;
    SetUpBoard(fake);
    fake.RunOutOfMemoryOn(c.operation, c.path_part);
    EXPECT_EQ(Main(fake), 203);
    EXPECT_EQ(fake.output, c.report);
    EXPECT_EQ(fake.error, c.reason);
    ExpectBulletins(fake, c.replaced);
    EXPECT_FALSE(fake.lock_held);
  }
}

// The BBS goes on logging calls while the run is between its passes.
class LoggingWhileRunning : public FakePlatform {
 public:
  Status CreateTemporary(const std::string& directory, std::string_view stem,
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
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name), Bulletin(bulletin.fmt, bulletin.nodes, bulletin.nodes ? nodes : humans))
        << bulletin.name;
  }
}

}  // namespace
}  // namespace tarnwick
