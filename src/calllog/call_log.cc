#include "calllog/call_log.h"

#include <cstring>

#include "base/run_end.h"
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
  while (end_ < block_.size()) {
    std::size_t got = 0;
    const int error = OutOfMemoryAt(
        "read", path_, [&] { return file_->Read(block_.data() + end_, block_.size() - end_, &got); });
    if (error != 0) ExitWithRuntimeError(error, "read", path_);
    if (got == 0) break;
    end_ += got;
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
}

void CallLog::Close() {
  if (!file_) return;
  const int error = file_->Close();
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
