#include "calllog/call_log.h"

#include <cstring>

#include "base/run_end.h"
#include "calllog/listed_calls.h"
#include "platform/entry_name.h"

namespace tarnwick {
namespace {

// About 350 KiB: few system calls on a large log, little memory on any.
constexpr std::size_t kBlockRecords = 4096;

}  // namespace

CallLog::CallLog(std::unique_ptr<ReadableFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)), block_(kBlockRecords * kCallRecordSize) {}

bool CallLog::AtEnd() {
  if (end_ - begin_ >= kCallRecordSize) return false;
  if (!file_) return true;
  // Keep the start of a record that straddles two blocks.
  std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < block_.size() && left_ != 0) {
    std::size_t wanted = block_.size() - end_;
    if (left_ && *left_ < wanted) wanted = static_cast<std::size_t>(*left_);
    std::size_t got = 0;
    const int error = OutOfMemoryAt("read", path_, [&] { return file_->Read(block_.data() + end_, wanted, &got); });
    if (error != 0) ExitWithRuntimeError(error, "read", path_);
    if (got == 0) break;
    end_ += got;
    if (left_) *left_ -= got;
  }
  return end_ < kCallRecordSize;
}

CallRecord CallLog::ReadRecord() {
  if (AtEnd()) ExitWithRuntimeError(kRecordNotReadWhole, "read", path_, kCauseRecordCutShort);
  const CallRecord record = DecodeCallRecord(std::span<const char, kCallRecordSize>(block_.data() + begin_, kCallRecordSize));
  begin_ += kCallRecordSize;
  return record;
}

void CallLog::Rewind() {
  if (const int error = file_->Rewind()) ExitWithRuntimeError(error, "read", path_);
  begin_ = end_ = 0;
  left_.reset();
}

void CallLog::ReadBlockAt(std::uint64_t offset, std::size_t size) {
  if (const int error = OutOfMemoryAt("read", path_, [&] { return file_->Seek(offset); })) {
    ExitWithRuntimeError(error, "read", path_);
  }
  for (std::size_t filled = 0; filled < size;) {
    std::size_t got = 0;
    const int error = OutOfMemoryAt("read", path_, [&] { return file_->Read(block_.data() + filled, size - filled, &got); });
    if (error != 0) ExitWithRuntimeError(error, "read", path_);
    // The log was made shorter while it was read.
    if (got == 0) ExitWithRuntimeError(kRecordNotReadWhole, "read", path_, kCauseRecordCutShort);
    filled += got;
  }
}

void CallLog::StartAtNewest(ListKind list, const ListedCalls& listed) {
  std::uint64_t size = 0;
  if (const int error = OutOfMemoryAt("read", path_, [&] { return file_->Size(&size); })) {
    ExitWithRuntimeError(error, "read", path_);
  }
  // A partial record at the end is the one the BBS is still writing.
  const std::uint64_t end = size - size % kCallRecordSize;
  std::uint64_t start = end;  // of the newest calls found so far
  std::size_t found = 0;
  begin_ = end_ = 0;
  std::uint64_t read_to = end;  // where the file stands after the last block read
  while (found < listed.newest && start > 0) {
    const std::uint64_t from = start > block_.size() ? start - block_.size() : 0;
    const auto size_read = static_cast<std::size_t>(start - from);
    ReadBlockAt(from, size_read);
    read_to = start;
    std::size_t at = size_read;
    while (at > 0 && found < listed.newest) {
      at -= kCallRecordSize;
      const CallRecord record = DecodeCallRecord(std::span<const char, kCallRecordSize>(block_.data() + at, kCallRecordSize));
      if (ListedIn(record, list, listed)) ++found;
    }
    start = from + at;
    // The walk starts in this block, where the file stands right after it.
    begin_ = at;
    end_ = size_read;
  }
  left_ = end - read_to;
}

void CallLog::Close() {
  if (!file_) return;
  const int error = file_->Close();
  // Dropped before the error is reported, so a second Close does nothing.
  file_.reset();
  if (error != 0) ExitWithRuntimeError(error, "close", path_);
}

std::string CallLogPath(DirectoryHandle& home) { return home.Path() + LocateName(home, "lastcall.bbs"); }

CallLog OpenCallLog(DirectoryHandle& home) {
  const std::string name = LocateName(home, "lastcall.bbs");
  const std::string path = home.Path() + name;
  std::unique_ptr<ReadableFile> file;
  if (const int error = home.OpenForReading(name, &file)) ShowMessageAndExit(Message::MsgNoCallLog, {}, error, path);
  return OutOfMemoryAt("open", path, [&] { return CallLog(std::move(file), path); });
}

}  // namespace tarnwick
