// Walks a call log whose reads come back as short as the input says. The input: a byte
// holding the number k (0-15) of read sizes and which read, if any, fails; a byte for
// a failing close; k bytes of read sizes, used in turn; then the log itself. Whatever
// the sizes, the walk must give exactly the whole records of the log, in order and
// byte for byte, and leave a trailing partial record alone; a failing read or close
// must end it with that error, after nothing but whole records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "base/run_end.h"
#include "calllog/call_log.h"
#include "fuzz_check.h"

namespace tarnwick {
namespace {

constexpr int kReadError = 5;
constexpr int kCloseError = 9;
const std::string kPath = "/bbs/lastcall.bbs";

// What the walk did to its file, kept apart from the file, which the walk's close destroys.
struct Tally {
  int reads = 0;
  int closes = 0;
  bool failed_read = false;
};

class ShortReadFile final : public ReadableFile {
 public:
  ShortReadFile(std::string bytes, std::string sizes, int failing_read, bool failing_close, Tally& tally)
      : bytes_(std::move(bytes)),
        sizes_(std::move(sizes)),
        failing_read_(failing_read),
        failing_close_(failing_close),
        tally_(tally) {}

  Status Read(char* buffer, std::size_t size, std::size_t* got) override {
    ++tally_.reads;
    if (tally_.reads == failing_read_) {
      tally_.failed_read = true;
      return kReadError;
    }
    std::size_t most = size;
    if (!sizes_.empty()) {
      // 1 to 766 bytes: from one byte to several records in one read.
      most = static_cast<unsigned char>(sizes_[next_size_++ % sizes_.size()]) * std::size_t{3} + 1;
    }
    *got = std::min({size, most, bytes_.size() - offset_});
    std::memcpy(buffer, bytes_.data() + offset_, *got);
    offset_ += *got;
    return 0;
  }
  Status Rewind() override {
    offset_ = 0;
    return 0;
  }
  Status Size(std::uint64_t* size) override {
    *size = bytes_.size();
    return 0;
  }
  Status Seek(std::uint64_t offset) override {
    offset_ = static_cast<std::size_t>(offset);
    return 0;
  }
  Status Close() override {
    ++tally_.closes;
    return failing_close_ ? kCloseError : 0;
  }

 private:
  std::string bytes_;
  std::string sizes_;
  std::size_t next_size_ = 0;
  std::size_t offset_ = 0;
  int failing_read_;
  bool failing_close_;
  Tally& tally_;
};

bool SameRecord(const CallRecord& a, const CallRecord& b) {
  return a.line == b.line && a.name == b.name && a.city == b.city && a.baud == b.baud && a.times == b.times &&
         a.logon == b.logon && a.logoff == b.logoff;
}

bool IsRuntimeError(const RuntimeErrorExit& error, int number, const char* operation) {
  return error.number == number && error.operation == operation && error.file == kPath;
}

}  // namespace
}  // namespace tarnwick

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  if (size < 2) return 0;
  const std::size_t size_count = std::min<std::size_t>(data[0] & 0x0f, size - 2);
  const int failing_read = data[0] >> 4;  // 0: none
  const bool failing_close = (data[1] & 1) != 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string sizes(bytes + 2, size_count);
  const std::string log(bytes + 2 + size_count, size - 2 - size_count);

  Tally file;
  CallLog walk(std::make_unique<ShortReadFile>(log, sizes, failing_read, failing_close, file), kPath);
  const std::size_t whole = log.size() / kCallRecordSize;
  std::size_t records = 0;
  try {
    while (!walk.AtEnd()) {
      const CallRecord record = walk.ReadRecord();
      Require(records < whole, "a record past the last whole one");
      const std::span<const char, kCallRecordSize> expected(log.data() + records * kCallRecordSize,
                                                            kCallRecordSize);
      Require(SameRecord(record, DecodeCallRecord(expected)), "a record other than the bytes at its place");
      ++records;
    }
    // At the end the walk stays at the end, and a record past it is not read whole.
    Require(walk.AtEnd(), "the walk left its end");
    bool refused = false;
    try {
      walk.ReadRecord();
    } catch (const RuntimeErrorExit& error) {
      // Looking past the end reads again: that read may be the failing one.
      if (file.failed_read) {
        Require(IsRuntimeError(error, kReadError, "read"), "a run-time error other than the failed read");
        return 0;
      }
      refused = IsRuntimeError(error, kRecordNotReadWhole, "read");
    }
    Require(refused, "a record past the end was not refused as not read whole");
    Require(!file.failed_read, "a failed read went unreported");
    Require(records == whole, "fewer records than the log holds whole");
  } catch (const RuntimeErrorExit& error) {
    Require(file.failed_read && IsRuntimeError(error, kReadError, "read"), "a run-time error other than the failed read");
    return 0;
  } catch (const MessageExit&) {
    Require(false, "a message from the walk");
  }

  bool close_failed = false;
  try {
    walk.Close();
  } catch (const RuntimeErrorExit& error) {
    close_failed = IsRuntimeError(error, kCloseError, "close");
    Require(close_failed, "a run-time error other than the failed close");
  }
  Require(close_failed == failing_close, "a failed close went unreported");
  Require(file.closes == 1, "the log was not closed once");
  // A second close does not reach the file again.
  walk.Close();
  Require(file.closes == 1, "a second close reached the file");
  return 0;
}
