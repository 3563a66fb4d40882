// What --check counts in a call log, and which records look like calls of this BBS.

#include "calllog/call_log_survey.h"

#include <gtest/gtest.h>

#include <string>

#include "call_log_bytes.h"
#include "calllog/call_record.h"
#include "fake_platform.h"
#include "held_home.h"

namespace tarnwick {
namespace {

using namespace by_hand;

struct LikeCase {
  const char* name;
  LoggedCall call;
  bool like;
};

const LikeCase kLikeCases[] = {
    {"a human's call", {1, "Harold Briggs", "Sheffield", 144, 37, "07:41", "08:05"}, true},
    {"a mail system's call", {1, "2:250/1", "Manchester, UK", 336, 1412, "00:12", "00:14"}, true},
    {"one-digit hours", {1, "Ann", "", 0, 0, "7:41", "0:00"}, true},
    {"the last minute of the day", {1, "Ann", "", 0, 0, "23:59", "23:59"}, true},
    {"an empty name and city", {1, "", "", 0, 0, "10:00", "10:01"}, true},
    {"code page 437 letters", {1, "J\x81rgen", "Z\x81rich", 0, 0, "10:00", "10:01"}, true},
    {"hour 24", {1, "Ann", "", 0, 0, "24:00", "10:01"}, false},
    {"minute 60", {1, "Ann", "", 0, 0, "10:00", "10:60"}, false},
    {"no colon", {1, "Ann", "", 0, 0, "1000", "10:01"}, false},
    {"no log-off", {1, "Ann", "", 0, 0, "10:00", ""}, false},
    {"no log-on", {1, "Ann", "", 0, 0, "", "10:01"}, false},
    {"letters", {1, "Ann", "", 0, 0, "ab:cd", "10:01"}, false},
    {"colon first", {1, "Ann", "", 0, 0, ":1000", "10:01"}, false},
    {"three-digit hours", {1, "Ann", "", 0, 0, "100:0", "10:01"}, false},
    {"a sign", {1, "Ann", "", 0, 0, "-1:00", "10:01"}, false},
    {"a control byte in the name", {1, "An\x01n", "", 0, 0, "10:00", "10:01"}, false},
    {"DEL in the city", {1, "Ann", "Bath\x7f", 0, 0, "10:00", "10:01"}, false},
    {"an escape in the name", {1, "\x1b[2J", "", 0, 0, "10:00", "10:01"}, false},
};

TEST(LooksLikeACall, Table) {
  for (const LikeCase& c : kLikeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksLikeACall(DecodeCallRecord(RecordAt(LogRecord(c.call)))), c.like);
  }
}

// Bytes after a slot's NUL or its width are no part of the field: they decide nothing.
TEST(LooksLikeACall, OnlyTheFieldsTextCounts) {
  std::string record = LogRecord({1, "Ann", "Bath", 0, 0, "10:00", "10:01"});
  record[2 + 4] = '\x01';  // after the name's NUL
  record[2 + 35] = '\x01';  // the name slot's last byte, beyond its 35
  record[70 + 5] = 'x';     // the log-on slot's last byte, beyond its 5
  EXPECT_TRUE(LooksLikeACall(DecodeCallRecord(RecordAt(record))));
}

struct SurveyCase {
  const char* name;
  std::string log;
  CallLogSurvey survey;
};

const std::string kAnn = LogRecord({1, "Ann", "Bath", 0, 0, "10:00", "10:01"});
const std::string kNode = LogRecord({1, "2:250/1", "", 0, 0, "10:00", "10:01"});
const std::string kJunk(86, 'J');

const SurveyCase kSurveyCases[] = {
    {"empty", "", {0, 0, 0, 0, 0}},
    {"a partial record only", std::string(85, 'x'), {0, 0, 0, 0, 85}},
    {"calls", kNode + kAnn + kAnn, {1, 2, 0, 0, 0}},
    {"calls and a partial one", kAnn + kNode + kAnn.substr(0, 40), {1, 1, 0, 0, 40}},
    {"junk after two calls", kAnn + kNode + kJunk + kJunk, {1, 3, 2, 172, 0}},
    {"junk first", kJunk + kAnn, {0, 2, 1, 0, 0}},
};

TEST(SurveyCallLog, CountsWhatAWalkReads) {
  for (const SurveyCase& c : kSurveyCases) {
    for (const std::size_t max_read : {std::size_t{1}, std::size_t{86}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(max_read));
      FakePlatform platform;
      platform.AddFile("/bbs/lastcall.bbs", c.log);
      platform.max_read = max_read;
      const auto home = HeldHome(platform, "/bbs/");
      CallLog log = OpenCallLog(*home);
      const CallLogSurvey survey = SurveyCallLog(log);
      EXPECT_EQ(survey.nodes, c.survey.nodes);
      EXPECT_EQ(survey.humans, c.survey.humans);
      EXPECT_EQ(survey.unlike_calls, c.survey.unlike_calls);
      EXPECT_EQ(survey.first_unlike_offset, c.survey.first_unlike_offset);
      EXPECT_EQ(survey.partial_bytes, c.survey.partial_bytes);
    }
  }
}

}  // namespace
}  // namespace tarnwick
