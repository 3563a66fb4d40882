#include "bulletin/bulletin_file.h"

#include <algorithm>
#include <cstring>

#include "base/run_end.h"
#include "platform/entry_name.h"

namespace tarnwick {
int BulletinFile::Create(Platform& platform, const std::string& directory, std::string_view name) {
  platform_ = &platform;
  return OutOfMemoryAt("create", directory + std::string(name), [&] {
    if (const int error = platform.CreateTemporary(directory, name, &file_)) return error;
    temporary_ = file_->Path();
    // A bulletin already there under another letter case is replaced under its own name.
    target_ = LocateEntry(platform, directory, name);
    buffer_ = std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxRowRoom);
    return 0;
  });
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

void BulletinFile::WriteOut(std::size_t size) {
  const int error = OutOfMemoryAt("write", target_, [&] { return file_->Write(buffer_.get(), size); });
  if (error != 0) ExitWithRuntimeError(kWriteFailed, "write", target_);
  file_->StartWriteBack();
}

void BulletinFile::WriteChunk() {
  WriteOut(kChunkSize);
  filled_ -= kChunkSize;
  std::memcpy(buffer_.get(), buffer_.get() + kChunkSize, filled_);
}

void BulletinFile::Flush() {
  if (filled_ == 0) return;
  WriteOut(filled_);
  filled_ = 0;
}

void BulletinFile::Finish() {
  Flush();
  // Only a regular file hands on what it was: a link's own mode means nothing, and
  // what it points to is not the bulletin. Set before any bulletin of the pass is
  // replaced, so that a group that cannot be kept leaves the old ones in place.
  const std::optional<EntryAttributes> old = platform_->InspectEntry(target_);
  if (old && old->regular_file) {
    if (const int error = file_->SetOwnership(*old)) ExitWithRuntimeError(error, "chown", target_);
    // A bulletin is never setuid, setgid or sticky.
    if (const int error = file_->SetPermissions(old->permissions & 0777)) {
      ExitWithRuntimeError(error, "chmod", target_);
    }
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
