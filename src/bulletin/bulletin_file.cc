#include "bulletin/bulletin_file.h"

#include <algorithm>
#include <cstring>

#include "base/run_end.h"

namespace tarnwick {
namespace {

// A bulletin is readable by everyone (less the umask) when it replaces none; one in the
// place of a link or another entry replaces it; the check that it can be replaced waits
// for the end of the pass, after all of its files are created; a bulletin already there
// under another letter case is replaced under its own name.
constexpr ReplacementRules kBulletinRules{.new_permissions = BulletinFile::kNewBulletinPermissions,
                                          .only_regular_files = false,
                                          .check_before_writing = false,
                                          .any_letter_case = true};

}  // namespace

int BulletinFile::Create(Process& platform, DirectoryHandle& directory, std::string_view name) {
  platform_ = &platform;
  return OutOfMemoryAt("create", directory.Path() + std::string(name), [&] {
    if (const int error = replacement_.Begin(directory, name, kBulletinRules)) return error;
    target_ = directory.Path() + replacement_.Target();
    buffer_ = std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxRowRoom);
    return 0;
  });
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
  const int error = OutOfMemoryAt("write", target_, [&] { return replacement_.Write(buffer_.get(), size); });
  if (error != 0) ExitWithRuntimeError(kWriteFailed, "write", target_, error);
  replacement_.StartWriteBack();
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
  std::string_view failed;
  const int error = replacement_.Finish(*platform_, &failed);
  if (error == 0) return;
  if (error == kCauseOutOfMemory) ExitWithRuntimeError(kOutOfMemory, failed, target_, kCauseOutOfMemory);
  // Data that cannot be made durable is a write that failed.
  if (failed == "sync") ExitWithRuntimeError(kWriteFailed, failed, target_, error);
  ExitWithRuntimeError(error, failed, target_);
}

void BulletinFile::CheckReplaceable() {
  if (const int error = replacement_.CheckReplaceable()) ExitWithRuntimeError(error, "rename", target_);
}


}  // namespace tarnwick
