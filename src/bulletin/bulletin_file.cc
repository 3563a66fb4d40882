#include "bulletin/bulletin_file.h"

#include "platform/entry_name.h"
#include "base/run_end.h"

namespace tarnwick {
namespace {

constexpr std::size_t kWriteSize = 64 * 1024;

}  // namespace

int BulletinFile::Create(Platform& platform, const std::string& directory, std::string_view name) {
  platform_ = &platform;
  return OutOfMemoryAt("create", directory + std::string(name), [&] {
    if (const int error = platform.CreateTemporary(directory, name, &file_)) return error;
    temporary_ = file_->Path();
    // A bulletin already there under another letter case is replaced under its own name.
    target_ = LocateEntry(platform, directory, name);
    pending_.reserve(kWriteSize + 1024);
    return 0;
  });
}

BulletinFile::~BulletinFile() {
  if (file_) file_->Close();
  if (!temporary_.empty()) platform_->RemoveFile(temporary_);
}

void BulletinFile::Write(std::string_view bytes) {
  OutOfMemoryAt("write", target_, [&] { pending_.append(bytes); });
  WriteIfFull();
}

void BulletinFile::WriteIfFull() {
  if (pending_.size() >= kWriteSize) WritePending();
}

void BulletinFile::WritePending() {
  const int error =
      OutOfMemoryAt("write", target_, [this] { return file_->Write(pending_.data(), pending_.size()); });
  if (error != 0) ExitWithRuntimeError(kWriteFailed, "write", target_);
  pending_.clear();
}

void BulletinFile::Finish() {
  WritePending();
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
