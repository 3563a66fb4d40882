#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "call_log_bytes.h"
#include "calllog/call_log.h"
#include "calllog/call_record.h"
#include "fake_calls.h"
#include "fake_platform.h"
#include "held_home.h"
#include "gtest/gtest.h"
#include "platform/platform.h"
#include "scoped_temp_dir.h"

namespace tarnwick {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
const std::string kLoraDir = "/bbs/";
const std::string kLogPath = "/bbs/lastcall.bbs";

using by_hand::Slot;
using by_hand::RecordAt;

// ---------------------------------------------------------------------------------
// FieldText

enum class SlotKind { Name, City, Time };

// What FieldText gives of a slot of `Size` bytes holding `bytes`.
template <std::size_t Size>
std::string TextOfSlot(const std::string& bytes, std::size_t n) {
  const auto slot = Slot<Size>(bytes);
  return std::string(FieldText(slot, n));
}

struct FieldTextCase {
  const char* what;
  SlotKind kind;
  std::string slot;  // the slot's bytes; missing bytes are NUL
  std::string expected;
};

TEST(FieldText, CutsAtFirstNulAmongTheFirstNBytes) {
  const FieldTextCase cases[] = {
      {"name: 36 non-NUL bytes give the first 35", SlotKind::Name, std::string(35, 'A') + "B",
       std::string(35, 'A')},
      {"name: NUL at 35 gives 35 bytes", SlotKind::Name, std::string(35, 'A') + std::string(1, '\0'),
       std::string(35, 'A')},
      {"name: NUL at 34 gives 34 bytes", SlotKind::Name,
       std::string(34, 'A') + std::string(1, '\0') + "Z", std::string(34, 'A')},
      {"name: NUL at 0 gives empty", SlotKind::Name, std::string(1, '\0') + "John Doe", ""},
      {"name: all NUL gives empty", SlotKind::Name, "", ""},
      {"name: bytes after the first NUL ignored", SlotKind::Name,
       std::string("John\0Doe\0", 9) + std::string(27, 'x'), "John"},
      {"name: bytes kept as they are", SlotKind::Name, "J\x94rg \x8e\xe1 \xff", "J\x94rg \x8e\xe1 \xff"},
      {"name: one byte", SlotKind::Name, "X", "X"},
      {"city: 26 non-NUL bytes give the first 25", SlotKind::City, std::string(25, 'c') + "D",
       std::string(25, 'c')},
      {"city: NUL at 25 gives 25 bytes", SlotKind::City, std::string(25, 'c'), std::string(25, 'c')},
      {"city: NUL at 0 gives empty", SlotKind::City, std::string(1, '\0') + "Bern", ""},
      {"city: bytes after the first NUL ignored", SlotKind::City, std::string("Bern\0Thun", 9),
       "Bern"},
      {"time: 12:345 with no NUL in the first five gives 12:34", SlotKind::Time, "12:345", "12:34"},
      {"time: NUL at 5 gives five bytes", SlotKind::Time, "08:15", "08:15"},
      {"time: short value", SlotKind::Time, std::string("8:5\0xy", 6), "8:5"},
      {"time: NUL at 0 gives empty", SlotKind::Time, std::string("\0" "12:34", 6), ""},
  };
  for (const FieldTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    switch (c.kind) {
      case SlotKind::Name: EXPECT_EQ(TextOfSlot<36>(c.slot, kNameChars), c.expected); break;
      case SlotKind::City: EXPECT_EQ(TextOfSlot<26>(c.slot, kCityChars), c.expected); break;
      case SlotKind::Time: EXPECT_EQ(TextOfSlot<6>(c.slot, kTimeChars), c.expected); break;
    }
  }
}

TEST(FieldText, WidthsAreOneLessThanTheSlot) {
  EXPECT_EQ(kNameChars, 35u);
  EXPECT_EQ(kCityChars, 25u);
  EXPECT_EQ(kTimeChars, 5u);
}

// ---------------------------------------------------------------------------------
// DecodeCallRecord

// Raw record bytes, built by hand: `put` writes bytes at an offset.
struct RawRecord {
  std::string bytes = std::string(kCallRecordSize, '\0');
  RawRecord& put(std::size_t offset, const std::string& b) {
    bytes.replace(offset, b.size(), b);
    return *this;
  }
};

TEST(DecodeCallRecord, EveryFieldAtItsOffset) {
  // Byte i holds i, so every field shows where it was taken from.
  std::string raw(kCallRecordSize, '\0');
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i);
  const CallRecord r = DecodeCallRecord(RecordAt(raw));
  EXPECT_EQ(r.line, 0x0100);            // bytes 0, 1
  EXPECT_EQ(r.baud, 0x4140);            // bytes 64, 65
  EXPECT_EQ(r.times, 0x45444342);       // bytes 66..69
  for (std::size_t k = 0; k < 36; ++k) EXPECT_EQ(r.name[k], static_cast<char>(2 + k)) << k;
  for (std::size_t k = 0; k < 26; ++k) EXPECT_EQ(r.city[k], static_cast<char>(38 + k)) << k;
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r.logon[k], static_cast<char>(70 + k)) << k;
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(r.logoff[k], static_cast<char>(76 + k)) << k;
}

TEST(DecodeCallRecord, TextFieldsOfATypicalRecord) {
  RawRecord raw;
  raw.put(0, std::string("\x02\x00", 2))
      .put(2, "2:250/1")
      .put(38, "Zurich")
      .put(64, std::string("\x90\x01", 2))  // 400
      .put(66, std::string("\x0c\x00\x00\x00", 4))
      .put(70, "12:3456")  // runs one byte into logoff, as a careless writer would
      .put(82, "\xff\xff\xff\xff");
  const CallRecord r = DecodeCallRecord(RecordAt(raw.bytes));
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(std::string(FieldText(r.name, kNameChars)), "2:250/1");
  EXPECT_EQ(std::string(FieldText(r.city, kCityChars)), "Zurich");
  EXPECT_EQ(r.baud, 400);
  EXPECT_EQ(r.times, 12);
  EXPECT_EQ(std::string(FieldText(r.logon, kTimeChars)), "12:34");
  EXPECT_EQ(std::string(FieldText(r.logoff, kTimeChars)), "6");
}

TEST(DecodeCallRecord, BytesAfterLogoffAreNotRead) {
  RawRecord a;
  a.put(0, "\x01\x02").put(2, "Name").put(38, "City").put(64, "\x03\x04").put(66, "\x05\x06\x07\x08");
  a.put(70, "11:11").put(76, std::string(6, 'Q'));
  RawRecord b = a;
  b.put(82, "\xff\xfe\xfd\xfc");
  const CallRecord ra = DecodeCallRecord(RecordAt(a.bytes));
  const CallRecord rb = DecodeCallRecord(RecordAt(b.bytes));
  EXPECT_EQ(ra.line, rb.line);
  EXPECT_EQ(ra.name, rb.name);
  EXPECT_EQ(ra.city, rb.city);
  EXPECT_EQ(ra.baud, rb.baud);
  EXPECT_EQ(ra.times, rb.times);
  EXPECT_EQ(ra.logon, rb.logon);
  EXPECT_EQ(ra.logoff, rb.logoff);
  EXPECT_EQ(std::string(rb.logoff.data(), 6), std::string(6, 'Q'));
}

// A record of NULs but for `bytes` at `offset`, decoded.
CallRecord DecodedWith(std::size_t offset, const std::string& bytes) {
  RawRecord raw;
  raw.put(offset, bytes);
  return DecodeCallRecord(RecordAt(raw.bytes));
}

struct NumberCase {
  const char* what;
  std::string bytes;  // little-endian, as stored
  std::int64_t expected;
};

TEST(DecodeCallRecord, LineIsSigned16BitLittleEndian) {
  const NumberCase cases[] = {
      {"zero", std::string("\x00\x00", 2), 0},
      {"one", std::string("\x01\x00", 2), 1},
      {"FFFFh is -1", "\xff\xff", -1},
      {"8000h is -32768", std::string("\x00\x80", 2), -32768},
      {"7FFFh is 32767", "\xff\x7f", 32767},
      {"low byte first", "\x34\x12", 0x1234},
      {"FF00h is -256", std::string("\x00\xff", 2), -256},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodedWith(0, c.bytes).line, c.expected);
  }
}

TEST(DecodeCallRecord, BaudIsUnsigned16BitLittleEndian) {
  const NumberCase cases[] = {
      {"zero", std::string("\x00\x00", 2), 0},
      {"FFFFh is 65535", "\xff\xff", 65535},
      {"8000h is 32768", std::string("\x00\x80", 2), 32768},
      {"300", std::string("\x2c\x01", 2), 300},
      {"low byte first", "\x34\x12", 0x1234},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodedWith(64, c.bytes).baud, c.expected);
  }
}

TEST(DecodeCallRecord, TimesIsSigned32BitLittleEndian) {
  const NumberCase cases[] = {
      {"zero", std::string(4, '\0'), 0},
      {"FFFFFFFFh is -1", "\xff\xff\xff\xff", -1},
      {"80000000h is the most negative", std::string("\x00\x00\x00\x80", 4), -2147483648LL},
      {"7FFFFFFFh is the largest", "\xff\xff\xff\x7f", 2147483647},
      {"low byte first", "\x78\x56\x34\x12", 0x12345678},
      {"65536", std::string("\x00\x00\x01\x00", 4), 65536},
      {"65535 is not -1", std::string("\xff\xff\x00\x00", 4), 65535},
      {"-2", "\xfe\xff\xff\xff", -2},
      {"1000000", std::string("\x40\x42\x0f\x00", 4), 1000000},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodedWith(66, c.bytes).times, c.expected);
  }
}

// ---------------------------------------------------------------------------------
// Classify

struct ClassifyCase {
  const char* what;
  std::string raw_name;  // the 36 bytes of the name slot; missing bytes are NUL
  std::string raw_city;
  ListKind expected;
};

TEST(Classify, ColonAmongTheFirst35NameBytesMakesANode) {
  const ClassifyCase cases[] = {
      {"node address", "2:250/1", "", ListKind::Nodes},
      {"node address with point and domain", "2:250/1.3@fidonet", "", ListKind::Nodes},
      {"a lone colon", ":", "", ListKind::Nodes},
      {"a person", "John Doe", "", ListKind::Humans},
      {"empty name", "", "", ListKind::Humans},
      {"colon at index 34, the last counted byte", std::string(34, 'A') + ":", "", ListKind::Nodes},
      {"colon at index 35 behind 35 non-NUL bytes", std::string(35, 'A') + ":", "",
       ListKind::Humans},
      {"colon after a NUL", std::string("John\0" "2:250/1", 12), "", ListKind::Humans},
      {"colon after a NUL at 0", std::string("\0:", 2), "", ListKind::Humans},
      {"colon in the city only", "John Doe", "Rue 5: Paris", ListKind::Humans},
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.what);
    CallRecord record;
    record.name = Slot<36>(c.raw_name);
    record.city = Slot<26>(c.raw_city);
    record.logon = Slot<6>("12:34");
    record.logoff = Slot<6>("12:56");
    EXPECT_EQ(Classify(record), c.expected);
  }
}

TEST(Classify, ColonInRawByte37DoesNotCount) {
  // Raw byte 37 is index 35 of the name slot; byte 38 opens the city.
  RawRecord raw;
  raw.put(2, std::string(35, 'N')).put(37, ":").put(38, ":city");
  EXPECT_EQ(Classify(DecodeCallRecord(RecordAt(raw.bytes))), ListKind::Humans);
  raw.put(36, ":");
  EXPECT_EQ(Classify(DecodeCallRecord(RecordAt(raw.bytes))), ListKind::Nodes);
}

// ---------------------------------------------------------------------------------
// The log walk through the fake platform

// A record of its own for each index: the test knows what the walk must give back.
std::string RecordBytes(int index) {
  RawRecord raw;
  const auto u = static_cast<std::uint32_t>(index);
  std::string line(2, '\0'), times(4, '\0'), baud(2, '\0');
  line[0] = static_cast<char>(u & 0xff);
  line[1] = static_cast<char>((u >> 8) & 0x7f);
  for (std::size_t k = 0; k < 4; ++k) times[k] = static_cast<char>((u >> (8 * k)) & 0xff);
  baud[0] = static_cast<char>(0x60);
  baud[1] = static_cast<char>(0x09);  // 2400
  raw.put(0, line).put(64, baud).put(66, times);
  raw.put(2, index % 3 == 0 ? "2:250/" + std::to_string(index) : "Caller " + std::to_string(index));
  raw.put(38, "Town " + std::to_string(index));
  raw.put(70, "10:00").put(76, "10:30").put(82, "\xee\xee\xee\xee");
  return raw.bytes;
}

std::string LogBytes(int records, std::size_t trailing = 0) {
  std::string log;
  log.reserve(static_cast<std::size_t>(records) * kCallRecordSize + trailing);
  for (int i = 0; i < records; ++i) log += RecordBytes(i);
  // The start of the record the BBS is still writing.
  log += RecordBytes(records).substr(0, trailing);
  return log;
}

// Walks a log to its end and closes it.
std::vector<CallRecord> Walk(Platform& platform, const std::string& lora_dir) {
  const auto home = HeldHome(platform, lora_dir);
  CallLog log = OpenCallLog(*home);
  std::vector<CallRecord> records;
  while (!log.AtEnd()) records.push_back(log.ReadRecord());
  EXPECT_TRUE(log.AtEnd()) << "the end must stay the end";
  log.Close();
  return records;
}

// Checks that `records` are the first records of a log built by LogBytes.
void ExpectLogPrefix(const std::vector<CallRecord>& records) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const int index = static_cast<int>(i);
    const CallRecord& r = records[i];
    ASSERT_EQ(r.times, index) << "record " << i;
    ASSERT_EQ(r.line, index & 0x7fff) << "record " << i;
    ASSERT_EQ(r.baud, 2400) << "record " << i;
    const std::string name =
        index % 3 == 0 ? "2:250/" + std::to_string(index) : "Caller " + std::to_string(index);
    ASSERT_EQ(std::string(FieldText(r.name, kNameChars)), name) << "record " << i;
    ASSERT_EQ(std::string(FieldText(r.city, kCityChars)), "Town " + std::to_string(index));
    ASSERT_EQ(std::string(FieldText(r.logon, kTimeChars)), "10:00") << "record " << i;
    ASSERT_EQ(std::string(FieldText(r.logoff, kTimeChars)), "10:30") << "record " << i;
    ASSERT_EQ(Classify(r), index % 3 == 0 ? ListKind::Nodes : ListKind::Humans) << "record " << i;
  }
}

void ExpectMsgNoCallLog(Platform& platform, const std::string& lora_dir) {
  std::unique_ptr<DirectoryHandle> home;
  if (const int error = platform.OpenDirectoryToRead(lora_dir, &home)) {
    // A home that is not there holds no log: the run ends before, at its settings.
    EXPECT_TRUE(platform.MeansMissing(error)) << error;
    return;
  }
  try {
    OpenCallLog(*home);
    ADD_FAILURE() << "the log was opened";
  } catch (const MessageExit& e) {
    EXPECT_EQ(e.message, Message::MsgNoCallLog);
  }
}

// A world whose log holds `records` whole records and `trailing` bytes of the next,
// handed out at most `max_read` bytes a read.
FakePlatform WorldWithLog(int records, std::size_t trailing, std::size_t max_read) {
  FakePlatform world;
  world.AddFile(kLogPath, LogBytes(records, trailing));
  world.max_read = max_read;
  return world;
}

class CallLogWalk : public ::testing::Test {
 protected:
  FakePlatform fake;
  std::string lora_dir = kLoraDir;
};

TEST_F(CallLogWalk, EmptyLogIsAtEndAtOnce) {
  fake.AddFile(kLogPath, "");
  const auto home = HeldHome(fake, lora_dir);
  CallLog log = OpenCallLog(*home);
  EXPECT_TRUE(log.AtEnd());
  EXPECT_TRUE(log.AtEnd());
  EXPECT_NO_THROW(log.Close());
  EXPECT_EQ(CountCalls(fake, FakeOp::CloseRead, kLogPath), 1);
}

struct WalkCase {
  const char* what;
  int records;
  std::size_t trailing;  // bytes of a partial record after the whole ones
  std::size_t max_read;
};

TEST_F(CallLogWalk, GivesEveryWholeRecordInFileOrderAndIgnoresAPartialOne) {
  constexpr std::size_t kBlock = 4096 * kCallRecordSize;
  const WalkCase cases[] = {
      {"empty", 0, 0, kNoLimit},
      {"one record", 1, 0, kNoLimit},
      {"three records", 3, 0, kNoLimit},
      {"one block less one", 4095, 0, kNoLimit},
      {"one block", 4096, 0, kNoLimit},
      {"one block and one", 4097, 0, kNoLimit},
      {"two blocks and one", 8193, 0, kNoLimit},
      {"reads of one byte", 4097, 0, 1},
      {"reads of 85 bytes", 4097, 0, 85},
      {"reads of 86 bytes", 4097, 0, 86},
      {"reads of 87 bytes", 4099, 0, 87},
      {"reads a byte short of a block", 8193, 0, kBlock - 1},
      {"reads a byte over a block", 8193, 0, kBlock + 1},
      {"partial only, 1 byte", 0, 1, kNoLimit},
      {"partial only, 85 bytes", 0, 85, kNoLimit},
      {"3 records and 1 byte", 3, 1, kNoLimit},
      {"3 records and 10 bytes", 3, 10, kNoLimit},
      {"3 records and 43 bytes", 3, 43, kNoLimit},
      {"3 records and 85 bytes", 3, 85, kNoLimit},
      {"one block and 43 bytes", 4096, 43, kNoLimit},
      {"one block and 85 bytes", 4096, 85, kNoLimit},
      {"one block and one and 1 byte", 4097, 1, kNoLimit},
      {"partial record in one-byte reads", 4097, 85, 1},
      {"partial record in 85-byte reads", 4097, 43, 85},
      {"partial record in 87-byte reads", 4097, 85, 87},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform world = WorldWithLog(c.records, c.trailing, c.max_read);
    std::vector<CallRecord> records;
    ASSERT_NO_THROW(records = Walk(world, lora_dir));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(c.records));
    ExpectLogPrefix(records);
    EXPECT_EQ(CountCalls(world, FakeOp::Open, kLogPath), 1);
    EXPECT_EQ(CountCalls(world, FakeOp::CloseRead, kLogPath), 1);
    EXPECT_EQ(CountCalls(world, FakeOp::DropRead, kLogPath), 0);
  }
}

TEST_F(CallLogWalk, ReadsInLargeBlocksNotRecordByRecord) {
  constexpr int kRecords = 20000;
  fake.AddFile(kLogPath, LogBytes(kRecords, 43));
  ASSERT_EQ(Walk(fake, lora_dir).size(), static_cast<std::size_t>(kRecords));
  const int reads = CountCalls(fake, FakeOp::Read, kLogPath);
  EXPECT_LT(reads, kRecords / 100) << reads << " reads for " << kRecords << " records";
}

TEST_F(CallLogWalk, ASecondWalkSeesRecordsAppendedSinceTheFirst) {
  fake.AddFile(kLogPath, LogBytes(3, 43));
  EXPECT_EQ(Walk(fake, lora_dir).size(), 3u);
  fake.files[kLogPath].bytes = LogBytes(5, 0);
  const std::vector<CallRecord> second = Walk(fake, lora_dir);
  EXPECT_EQ(second.size(), 5u);
  ExpectLogPrefix(second);
}

// Walks the log, letting `write_on` add to it once the first record has been read, as
// the BBS completing the call it was writing does.
std::vector<CallRecord> WalkWhileTheLogGrows(Platform& platform, const std::string& lora_dir,
                                             const std::function<void()>& write_on) {
  const auto home = HeldHome(platform, lora_dir);
  CallLog log = OpenCallLog(*home);
  std::vector<CallRecord> records;
  while (!log.AtEnd()) {
    records.push_back(log.ReadRecord());
    if (records.size() == 1) write_on();
  }
  log.Close();
  return records;
}

struct GrowthCase {
  const char* what;
  int records;           // whole records when the walk starts
  std::size_t trailing;  // bytes of the record the BBS is still writing
  std::size_t max_read;
  int records_after;  // whole records once the BBS has written on
};

const GrowthCase kGrowthCases[] = {
    {"1 byte of the record written", 3, 1, kNoLimit, 6},
    {"half the record written", 3, 43, kNoLimit, 6},
    {"1 byte of the record missing", 3, 84, kNoLimit, 4},
    {"half the record written, reads of 10 bytes", 3, 43, 10, 6},
    {"half the record written, one-byte reads", 3, 43, 1, 5},
    {"the record at the end of the first block", 4095, 43, kNoLimit, 4100},
    {"the record in the second block", 4100, 20, kNoLimit, 4102},
};

// The part of a record that one read found at the end of the log is kept, and the rest
// of the record that a later read brings is joined to it.
TEST_F(CallLogWalk, ARecordCompletedWhileTheLogIsReadIsReadWhole) {
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(c.what);
    FakePlatform world = WorldWithLog(c.records, c.trailing, c.max_read);
    std::vector<CallRecord> records;
    ASSERT_NO_THROW(records = WalkWhileTheLogGrows(world, lora_dir, [&] {
                      world.files.at(kLogPath).bytes = LogBytes(c.records_after);
                    }));
    EXPECT_EQ(records.size(), static_cast<std::size_t>(c.records_after));
    ExpectLogPrefix(records);
  }
}

struct ReadErrorCase {
  const char* what;
  int records;
  std::size_t trailing;
  std::size_t max_read;
  int nth_read;  // the read that fails
};

TEST_F(CallLogWalk, AFailingReadEndsTheRunWithItsErrorNumber) {
  const ReadErrorCase cases[] = {
      {"first read of an empty log", 0, 0, kNoLimit, 1},
      {"first read", 3, 0, kNoLimit, 1},
      {"the read that would find the end", 3, 0, kNoLimit, 2},
      {"read after a partial record", 3, 43, kNoLimit, 2},
      {"read of the second block", 4097, 0, kNoLimit, 2},
      {"a read in the middle of short reads", 4097, 0, 87, 2000},
  };
  for (const ReadErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform world = WorldWithLog(c.records, c.trailing, c.max_read);
    world.FailOn(FakeOp::Read, EIO, "lastcall", c.nth_read);
    std::vector<CallRecord> records;
    bool ended = false;
    try {
      const auto home = HeldHome(world, lora_dir);
      CallLog log = OpenCallLog(*home);
      while (!log.AtEnd()) records.push_back(log.ReadRecord());
      log.Close();
    } catch (const RuntimeErrorExit& e) {
      ended = true;
      EXPECT_EQ(e.number, EIO);
      EXPECT_EQ(e.number, 5);
      EXPECT_EQ(e.operation, "read");
      EXPECT_EQ(e.file, kLogPath);
    }
    EXPECT_TRUE(ended) << "a failing read must not pass for the end of the log";
    EXPECT_LE(records.size(), static_cast<std::size_t>(c.records));
    ExpectLogPrefix(records);
  }
}

TEST_F(CallLogWalk, ReadErrorNamesTheFileActuallyOpened) {
  fake.AddFile("/bbs/LASTCALL.BBS", LogBytes(2));
  fake.FailOn(FakeOp::Read, 5);
  try {
    Walk(fake, lora_dir);
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeErrorExit& e) {
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.operation, "read");
    EXPECT_EQ(e.file, "/bbs/LASTCALL.BBS");
  }
}

TEST_F(CallLogWalk, CloseFailureIsARuntimeError) {
  fake.AddFile(kLogPath, LogBytes(2));
  fake.FailOn(FakeOp::CloseRead, EIO);
  const auto home = HeldHome(fake, lora_dir);
  CallLog log = OpenCallLog(*home);
  while (!log.AtEnd()) log.ReadRecord();
  try {
    log.Close();
    ADD_FAILURE() << "no run-time error";
  } catch (const RuntimeErrorExit& e) {
    EXPECT_EQ(e.number, EIO);
    EXPECT_EQ(e.operation, "close");
    EXPECT_EQ(e.file, kLogPath);
  }
}

struct LookupCase {
  const char* what;
  std::vector<std::string> names;  // entries in /bbs/; entry i holds i + 1 records
  std::string opened;              // the entry the walk must read
};

TEST_F(CallLogWalk, FindsTheLogWhateverItsLetterCase) {
  const LookupCase cases[] = {
      {"exact name", {"lastcall.bbs"}, "lastcall.bbs"},
      {"upper case only", {"LASTCALL.BBS"}, "LASTCALL.BBS"},
      {"mixed case only", {"LastCall.Bbs"}, "LastCall.Bbs"},
      {"exact name preferred over upper case", {"LASTCALL.BBS", "lastcall.bbs"}, "lastcall.bbs"},
      {"exact name preferred over several", {"LastCall.bbs", "lastcall.bbs", "LASTCALL.BBS"},
       "lastcall.bbs"},
      {"first in byte order of three variants", {"lastcall.BBS", "LastCall.Bbs", "LASTCALL.BBS"},
       "LASTCALL.BBS"},
      {"first in byte order, differing late", {"lastcall.bbS", "lastcall.BBS"}, "lastcall.BBS"},
      {"near names are no match", {"lastcall.bbs.old", "LASTCALL.BB", "xLASTCALL.BBS", "LASTCALL.BBS"},
       "LASTCALL.BBS"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform world;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      world.AddFile(kLoraDir + c.names[i], LogBytes(static_cast<int>(i) + 1));
    }
    std::size_t expected_records = 0;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      if (c.names[i] == c.opened) expected_records = i + 1;
    }
    std::vector<CallRecord> records;
    ASSERT_NO_THROW(records = Walk(world, lora_dir));
    EXPECT_EQ(records.size(), expected_records);
    EXPECT_EQ(CountCalls(world, FakeOp::Open, kLoraDir + c.opened), 1);
    EXPECT_EQ(CountCalls(world, FakeOp::CloseRead, kLoraDir + c.opened), 1);
  }
}

struct MissingCase {
  const char* what;
  std::vector<std::string> files;        // whole paths
  std::vector<std::string> directories;  // whole paths ending in "/"
  int open_error;                        // injected on open, 0 for none
};

TEST_F(CallLogWalk, ALogThatCannotBeOpenedGivesMsgNoCallLog) {
  const MissingCase cases[] = {
      {"empty directory", {}, {"/bbs/"}, 0},
      {"no directory", {}, {}, 0},
      {"only near names", {"/bbs/lastcall.bak", "/bbs/LASTCALL.BB", "/bbs/lastcall.bbs~"}, {}, 0},
      {"log in another directory", {"/other/lastcall.bbs", "/bbs/sub/LASTCALL.BBS"}, {"/bbs/"}, 0},
      {"a directory of that name", {}, {"/bbs/", "/bbs/lastcall.bbs/"}, 0},
      {"no permission", {"/bbs/lastcall.bbs"}, {}, EACCES},
      {"locked or too many open files", {"/bbs/LASTCALL.BBS"}, {}, EMFILE},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform world;
    for (const std::string& f : c.files) world.AddFile(f, LogBytes(1));
    for (const std::string& d : c.directories) world.AddDirectory(d);
    if (c.open_error != 0) world.FailOn(FakeOp::Open, c.open_error);
    ExpectMsgNoCallLog(world, lora_dir);
  }
}

// ---------------------------------------------------------------------------------
// The log on the real file system

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  ASSERT_TRUE(out) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

constexpr int kAccessModeUnknown = -2;

// The access mode of the descriptor this process holds on `path`, -1 when none.
int AccessModeOfOpenFile(const std::string& path) {
#ifndef __linux__
  static_cast<void>(path);
  return kAccessModeUnknown;
#else
  std::error_code ignored;
  const auto wanted = std::filesystem::canonical(path, ignored);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) != wanted || error) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key == "flags:") {
        std::string octal;
        info >> octal;
        return static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE;
      }
    }
  }
  return -1;
#endif
}

TEST(CallLogOnDisk, AReadOnlyLogIsReadForReadingOnly) {
  ScopedTempDir dir("call_log_test");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.Path() + "lastcall.bbs";
  WriteFile(path, LogBytes(5000, 43), 0444);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);

  int access_mode = -1;
  std::vector<CallRecord> records;
  try {
    const auto home = HeldHome(*platform, dir.Path());
    CallLog log = OpenCallLog(*home);
    access_mode = AccessModeOfOpenFile(path);
    while (!log.AtEnd()) records.push_back(log.ReadRecord());
    log.Close();
  } catch (const MessageExit&) {
    FAIL() << "a read-only log was not opened";
  } catch (const RuntimeErrorExit& e) {
    FAIL() << "run-time error " << e.number << " on " << e.operation;
  }
  // Root opens a 0444 file read-write as well: look at the descriptor itself.
  if (access_mode != kAccessModeUnknown) {
    EXPECT_EQ(access_mode, O_RDONLY);
  }
  EXPECT_EQ(records.size(), 5000u);
  ExpectLogPrefix(records);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "the log is left as it was";
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), 5000 * kCallRecordSize + 43);
}

TEST(CallLogOnDisk, ARecordCompletedWhileTheLogIsReadIsReadWhole) {
  ScopedTempDir dir("call_log_test");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.Path() + "lastcall.bbs";
  const std::string before = LogBytes(3, 43);
  WriteFile(path, before, 0644);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::vector<CallRecord> records;
  ASSERT_NO_THROW(records = WalkWhileTheLogGrows(*platform, dir.Path(), [&] {
                    std::ofstream(path, std::ios::binary | std::ios::app) << LogBytes(6).substr(before.size());
                  }));
  EXPECT_EQ(records.size(), 6u);
  ExpectLogPrefix(records);
}

TEST(CallLogOnDisk, FindsAnUpperCaseLog) {
  ScopedTempDir dir("call_log_test");
  ASSERT_FALSE(dir.Path().empty());
  WriteFile(dir.Path() + "LASTCALL.BBS", LogBytes(7), 0644);
  WriteFile(dir.Path() + "lastcall.bak", LogBytes(2), 0644);
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  std::vector<CallRecord> records;
  ASSERT_NO_THROW(records = Walk(*platform, dir.Path()));
  EXPECT_EQ(records.size(), 7u);
  ExpectLogPrefix(records);
}

TEST(CallLogOnDisk, AMissingLogGivesMsgNoCallLog) {
  ScopedTempDir dir("call_log_test");
  ASSERT_FALSE(dir.Path().empty());
  const std::unique_ptr<Platform> platform = MakeSystemPlatform(0, nullptr);
  ExpectMsgNoCallLog(*platform, dir.Path());
}

}  // namespace
}  // namespace tarnwick
