#include "bulletin/bulletin_file.h"

#include <algorithm>
#include <cstring>

#include "platform/entry_name.h"
#include "base/run_end.h"

namespace tarnwick {
int BulletinFile::Create(Platform& platform, const std::string& directory, std::string_view name) {
  platform_ = &platform;
  if (const int error = platform.CreateTemporary(directory, name, &file_)) return error;
  temporary_ = file_->Path();
  // A bulletin already there under another letter case is replaced under its own name.
  target_ = LocateEntry(platform, directory, name);
  buffer_ = std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxRowRoom);
  return 0;
}

BulletinFile::~BulletinFile() {
  if (file_) file_->Close();
  if (!temporary_.empty()) platform_->RemoveFile(temporary_);
}

void BulletinFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), kMaxRowRoom);
    std::memcpy(RowSpace(), bytes.data(), size);
    RowWritten(size);
    bytes.remove_prefix(size);
  }
}

void BulletinFile::WriteChunk() {
  if (file_->Write(buffer_.get(), kChunkSize) != 0) ExitWithRuntimeError(kWriteFailed, "write", target_);
  file_->StartWriteBack();
  filled_ -= kChunkSize;
  std::memcpy(buffer_.get(), buffer_.get() + kChunkSize, filled_);
}

void BulletinFile::Flush() {
  if (filled_ == 0) return;
  if (file_->Write(buffer_.get(), filled_) != 0) ExitWithRuntimeError(kWriteFailed, "write", target_);
  file_->StartWriteBack();
  filled_ = 0;
}

void BulletinFile::Finish() {
  Flush();
  const std::optional<EntryAttributes> old = platform_->InspectEntry(target_);
  if (old && old->regular_file) {
    if (const int error = file_->SetPermissions(old->permissions)) ExitWithRuntimeError(error, "chmod", target_);
  }
  if (file_->Sync() != 0) ExitWithRuntimeError(kWriteFailed, "sync", target_);
  const int error = file_->Close();
  file_.reset();
  if (error != 0) ExitWithRuntimeError(error, "close", target_);
}

void BulletinFile::Commit() {
  if (const int error = platform_->ReplaceFile(temporary_, target_)) {
    ExitWithRuntimeError(error, "rename", target_);
  }
  temporary_.clear();
}

}  // namespace tarnwick
