#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/replacement.h"

namespace tarnwick {

/// One bulletin being written, through a Replacement (platform/replacement.h): callers
/// never see a partial screen, and until Commit() the bulletin stays exactly as it was.
/// Its failures end the run with run-time errors named by their operations.
class BulletinFile {
 public:
  BulletinFile() = default;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;

  /// Creates the temporary file for the bulletin `name` in `directory`; returns the
  /// error, 0 on success.
  int Create(Process& platform, DirectoryHandle& directory, std::string_view name);

  /// Adds bytes; a failed write ends the run with run-time error 101.
  void Write(std::string_view bytes);
  /// Where the next row goes: room for kMaxRowRoom bytes. Rows are built straight here.
  char* RowSpace() { return buffer_.get() + filled_; }
  /// Takes the `size` bytes just built at RowSpace(), writing out a full chunk.
  void RowWritten(std::size_t size) {
    filled_ += size;
    if (filled_ >= kChunkSize) WriteChunk();
  }
  /// Writes out the rest and starts writing it back: done for each file of a set before
  /// the first waits in Finish, so that only that first sync waits for the disk.
  void Flush();
  /// Writes out the rest, gives the file what it keeps of the bulletin it replaces,
  /// makes it durable and closes it.
  void Finish();
  /// Ends the run when the bulletin cannot be replaced now; asked of every file of a
  /// set once all are finished, right before the first is committed, so that a set
  /// fails before any of its bulletins is replaced.
  void CheckReplaceable();
  /// Replaces the bulletin with the finished file, the old one kept aside until Settle so
  /// that Undo can put it back; returns the error, the bulletin then as it was.
  int CommitKeepingOld() { return replacement_.CommitKeepingOld(); }
  /// Puts back the bulletin as it was before CommitKeepingOld; unchecked, as the run
  /// ends with the error that called for it.
  void Undo() { replacement_.Undo(); }
  /// Lets go of the old bulletin kept aside.
  void Settle() { replacement_.Settle(); }
  /// The bulletin's full name, for reports.
  const std::string& Target() const { return target_; }

  /// What a bulletin that replaces none may be read by: everyone, less the umask.
  static constexpr std::uint32_t kNewBulletinPermissions = 0644;
  /// Every write but a file's last is this long, so each starts on a page boundary.
  static constexpr std::size_t kChunkSize = 256 * 1024;
  /// More than the longest row or piece of a bulletin's head or foot.
  static constexpr std::size_t kMaxRowRoom = 4096;

 private:
  void WriteOut(std::size_t size);
  void WriteChunk();

  Process* platform_ = nullptr;
  Replacement replacement_;
  std::string target_;  // the bulletin's full name, for reports
  // A chunk and the start of the row that runs past it, carried to the next chunk.
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
};

}  // namespace tarnwick
