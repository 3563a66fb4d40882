// The settings after line 2 of tarnwick.cfg in whole runs: the newest calls of each list
// and the hidden names, against bulletins worked out by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "all_bulletins.h"
#include "calllog/call_log.h"
#include "expected_bulletin.h"
#include "fake_bbs.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "held_home.h"
#include "hand_worked_calls.h"
#include "run/run.h"

namespace tarnwick {
namespace {

using namespace by_hand;

const Call kAnna{{1, "Anna Berg", "Oslo", 288, 12, "10:05", "10:20"}, false,
                 "Anna Berg" + Spaces(13), "1   " "  28800" " 10:05" " 10:20" "    12" + Spaces(5), "Oslo" + Spaces(19)};
const Call kSysop{{1, "Sysop", "Local", 336, 7, "13:05", "13:10"}, false,
                  "Sysop" + Spaces(17), "1   " "  33600" " 13:05" " 13:10" "     7" + Spaces(5), "Local" + Spaces(18)};
// The sysop again, the name logged in capitals.
const Call kSysopAgain{{1, "SYSOP", "Local", 336, 8, "14:00", "14:30"}, false,
                       "SYSOP" + Spaces(17), "1   " "  33600" " 14:00" " 14:30" "     8" + Spaces(5), "Local" + Spaces(18)};

const std::vector<const Call*> kLogged = {&kMailLeeds, &kAnna, &kMailPortland, &kTobias, &kSysop, &kMailKarlsruhe, &kSysopAgain};
// The start of a call the BBS is still writing.
const std::string kPartial = LogOf({&kIngrid}).substr(0, 40);
const std::string kTwoLines = "My Board\r\n/bbs/txt\r\n";
const std::string kDir = "/bbs/txt/";

FakePlatform BoardWith(const std::string& config, const std::string& log) {
  FakePlatform fake = FakeBbs(config);
  fake.AddFile("/bbs/lastcall.bbs", log);
  fake.AddDirectory(kDir);
  return fake;
}

void ExpectBulletins(const FakePlatform& fake, const std::vector<const Call*>& nodes,
                     const std::vector<const Call*>& humans) {
  for (const RunBulletin& bulletin : kAllBulletins) {
    EXPECT_EQ(fake.Bytes(kDir + bulletin.name),
              WholeBulletin(bulletin.fmt, bulletin.nodes, kMyBoard, bulletin.nodes ? nodes : humans))
        << bulletin.name;
  }
}

TEST(NewestCalls, SettingsGiveTheHandWorkedBulletins) {
  struct Case {
    const char* name;
    std::string after_line2;
    std::vector<const Call*> nodes;
    std::vector<const Call*> humans;
  };
  const Case cases[] = {
      {"no settings", "", {&kMailLeeds, &kMailPortland, &kMailKarlsruhe}, {&kAnna, &kTobias, &kSysop, &kSysopAgain}},
      {"notes only", "The sysop is Jane.\r\nSee notes = below\r\n\r\n",
       {&kMailLeeds, &kMailPortland, &kMailKarlsruhe}, {&kAnna, &kTobias, &kSysop, &kSysopAgain}},
      {"calls smaller than each list", "calls = 2\r\n", {&kMailPortland, &kMailKarlsruhe}, {&kSysop, &kSysopAgain}},
      {"calls as long as the node list", "calls = 3\r\n", {&kMailLeeds, &kMailPortland, &kMailKarlsruhe},
       {&kTobias, &kSysop, &kSysopAgain}},
      {"calls larger than each list", "calls = 10\r\n", {&kMailLeeds, &kMailPortland, &kMailKarlsruhe},
       {&kAnna, &kTobias, &kSysop, &kSysopAgain}},
      {"calls = 1", "calls = 1\r\n", {&kMailKarlsruhe}, {&kSysopAgain}},
      // The sysop's calls are left out before the newest are picked, in either case.
      {"hidden calls before the cut", "calls = 2\r\nhide = sysop\r\n", {&kMailPortland, &kMailKarlsruhe}, {&kAnna, &kTobias}},
      {"hidden calls, then calls = 1", "hide = Sysop\r\ncalls = 1\r\n", {&kMailKarlsruhe}, {&kTobias}},
      {"hide alone", "hide = SySoP\r\n", {&kMailLeeds, &kMailPortland, &kMailKarlsruhe}, {&kAnna, &kTobias}},
      {"a node hidden", "hide = 2:250/1\r\nhide = anna berg\r\n", {&kMailPortland, &kMailKarlsruhe},
       {&kTobias, &kSysop, &kSysopAgain}},
      {"every human hidden", "calls = 5\r\nhide = sysop\r\nhide = ANNA BERG\r\nhide = tobias renn\r\n",
       {&kMailLeeds, &kMailPortland, &kMailKarlsruhe}, {}},
      // Only whole names: no part, no name with more.
      {"no part of a name", "hide = Sys\r\nhide = Anna\r\nhide = Tobias Renn Jr\r\n",
       {&kMailLeeds, &kMailPortland, &kMailKarlsruhe}, {&kAnna, &kTobias, &kSysop, &kSysopAgain}},
  };
  for (const Case& c : cases) {
    for (const std::size_t max_read : {std::size_t{1} << 30, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of at most " + std::to_string(max_read));
      FakePlatform fake = BoardWith(kTwoLines + c.after_line2, LogOf(kLogged) + kPartial);
      fake.max_read = max_read;
      ASSERT_EQ(Main(fake), 0) << fake.error;
      EXPECT_EQ(fake.output, "");
      EXPECT_EQ(fake.error, "");
      ExpectBulletins(fake, c.nodes, c.humans);
    }
  }
}

// Without calls nothing is looked up from the end: the log is walked as it always was.
TEST(NewestCalls, OnlyCallsReadsTheLogFromItsEnd) {
  for (const std::string& after : {std::string(), std::string("hide = sysop\r\n")}) {
    FakePlatform fake = BoardWith(kTwoLines + after, LogOf(kLogged));
    ASSERT_EQ(Main(fake), 0);
    EXPECT_EQ(CountCalls(fake, FakeOp::Size, "/bbs/lastcall.bbs"), 0);
    EXPECT_EQ(CountCalls(fake, FakeOp::Seek, "/bbs/lastcall.bbs"), 0);
  }
  FakePlatform fake = BoardWith(kTwoLines + "calls = 2\r\n", LogOf(kLogged));
  ASSERT_EQ(Main(fake), 0);
  EXPECT_EQ(CountCalls(fake, FakeOp::Size, "/bbs/lastcall.bbs"), 2);  // once a pass
  EXPECT_EQ(CountCalls(fake, FakeOp::Open, "/bbs/lastcall.bbs"), 1);
}

// The BBS logs a call of each list while the run is between its passes.
class LoggingWhileRunning : public FakePlatform {
 public:
  Status CreateTemporary(const std::string& directory, std::string_view stem,
                      std::unique_ptr<WritableFile>* file) override {
    if (stem == "lasthum.ans") {
      std::string& log = files.at("/bbs/lastcall.bbs").bytes;
      log = log.substr(0, log.size() - kPartial.size()) + LogOf({&kIngrid}) + LogOf({&kMailLeeds}) + kPartial;
    }
    return FakePlatform::CreateTemporary(directory, stem, file);
  }
};

TEST(NewestCalls, ACallLoggedBetweenThePassesReachesOnlyTheSecond) {
  LoggingWhileRunning fake;
  fake.environment["LORA"] = "/bbs";
  fake.AddFile("/bbs/tarnwick.cfg", kTwoLines + "calls = 2\r\nhide = sysop\r\n");
  fake.AddFile("/bbs/lastcall.bbs", LogOf(kLogged) + kPartial);
  fake.AddDirectory(kDir);
  ASSERT_EQ(Main(fake), 0) << fake.error;
  ExpectBulletins(fake, {&kMailPortland, &kMailKarlsruhe}, {&kTobias, &kIngrid});
}

// The newest calls are found however many blocks back they begin. Every call is named
// by its place in the log; each list takes every other record.
TEST(NewestCalls, FoundAcrossTheBlocksOfTheBackwardRead) {
  constexpr int kRecords = 10000;
  std::string log;
  for (int i = 0; i < kRecords; ++i) {
    const std::string name = (i % 2 == 0 ? "2:" : "Caller ") + std::to_string(i);
    log += LogRecord({1, name.c_str(), "", 0, 0, "", ""});
  }
  log += kPartial;
  struct Case {
    std::size_t newest;
    std::vector<std::string> hidden;
    ListKind list;
    int first;  // place of the first call walked
    std::size_t walked;
  };
  const Case cases[] = {
      {1, {}, ListKind::Humans, 9999, 1},
      {1, {}, ListKind::Nodes, 9998, 1},
      {2048, {}, ListKind::Nodes, 5904, 2048},
      {2049, {}, ListKind::Humans, 5903, 2049},
      {4000, {}, ListKind::Nodes, 2000, 4000},
      {5000, {}, ListKind::Nodes, 0, 5000},
      {9999, {}, ListKind::Humans, 1, 5000},
      // Hidden calls are passed over: the two newest humans left are 9995 and 9999.
      {2, {"caller 9997"}, ListKind::Humans, 9995, 2},
  };
  for (const Case& c : cases) {
    for (const std::size_t max_read : {std::size_t{1} << 30, std::size_t{1000}}) {
      SCOPED_TRACE(testing::Message() << c.newest << " newest, reads of at most " << max_read);
      FakePlatform fake;
      fake.AddFile("/bbs/lastcall.bbs", log);
      fake.max_read = max_read;
      const auto home = HeldHome(fake, "/bbs/");
      CallLog call_log = OpenCallLog(*home);
      call_log.StartAtNewest(c.list, ListedCalls{c.newest, c.hidden});
      std::vector<std::string> walked;
      while (!call_log.AtEnd()) {
        const CallRecord record = call_log.ReadRecord();
        if (Classify(record) == c.list) walked.emplace_back(FieldText(record.name, kNameChars));
      }
      ASSERT_FALSE(walked.empty());
      EXPECT_EQ(walked.front().substr(walked.front().find_last_of(": ") + 1), std::to_string(c.first));
      const std::size_t hidden_walked = c.hidden.empty() ? 0 : 1;
      EXPECT_EQ(walked.size(), c.walked + hidden_walked);
      EXPECT_EQ(walked.back(), c.list == ListKind::Humans ? "Caller 9999" : "2:9998");
      // The partial record is left for the next run.
      EXPECT_EQ(call_log.PartialBytes(), 0U);
      call_log.Close();
    }
  }
}

}  // namespace
}  // namespace tarnwick
