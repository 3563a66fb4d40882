#include "bulletin/bulletin_file.h"

#include <algorithm>
#include <cstring>

#include "base/run_end.h"
#include "platform/entry_name.h"
#include "platform/replacement_attributes.h"

namespace tarnwick {
int BulletinFile::Create(Platform& platform, DirectoryHandle& directory, std::string_view name) {
  platform_ = &platform;
  directory_ = &directory;
  return OutOfMemoryAt("create", directory.Path() + std::string(name), [&] {
    if (const int error = directory.CreateTemporary(name, &file_)) return error;
    temporary_ = file_->Name();
    // A bulletin already there under another letter case is replaced under its own name.
    target_name_ = LocateName(directory, name);
    target_ = directory.Path() + target_name_;
    buffer_ = std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxRowRoom);
    return 0;
  });
}

BulletinFile::~BulletinFile() {
  if (file_) file_->Close();
  // Memory may run out before Create has recorded the temporary's name: then only the
  // file itself knows it.
  if (!temporary_.empty()) {
    directory_->RemoveFile(temporary_);
  } else if (file_) {
    directory_->RemoveFile(file_->Name());
  }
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
  if (error != 0) ExitWithRuntimeError(kWriteFailed, "write", target_, error);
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
  // Set before any bulletin of the pass is replaced, so that a group that cannot be
  // kept leaves the old ones in place; until then the temporary is its owner's alone,
  // so nobody reads rows meant for fewer.
  const std::optional<EntryAttributes> old = OutOfMemoryAt("chmod", target_, [&] {
    return directory_->InspectEntry(target_name_);
  });
  std::string_view failed;
  if (const int error = HandOnAttributes(*platform_, *file_, old, kNewBulletinPermissions, &failed)) {
    ExitWithRuntimeError(error, failed, target_);
  }
  if (const int error = directory_->CheckReplaceable(target_name_)) ExitWithRuntimeError(error, "rename", target_);
  if (const int error = file_->Sync()) ExitWithRuntimeError(kWriteFailed, "sync", target_, error);
  const int error = file_->Close();
  file_.reset();
  if (error != 0) ExitWithRuntimeError(error, "close", target_);
}

void BulletinFile::Commit() {
  if (const int error = directory_->ReplaceFile(temporary_, target_name_)) {
    ExitWithRuntimeError(error, "rename", target_);
  }
  temporary_.clear();
}

}  // namespace tarnwick
