#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "calllog/call_record.h"
#include "platform/platform.h"

namespace tarnwick {

/// The call log, walked from its first record to its last in large blocks. Only whole
/// records are read: a trailing partial record is the one the BBS is still writing,
/// and it is left for the next run.
class CallLog {
 public:
  CallLog(std::unique_ptr<ReadableFile> file, std::string path);

  /// True when no whole record is left.
  bool AtEnd();
  /// The next record; only after AtEnd() said false.
  CallRecord ReadRecord();
  /// The bytes of a partial record after the last whole one; once AtEnd() said true.
  std::size_t PartialBytes() const { return end_ - begin_; }
  /// Goes back to the first record of the same file; a failure ends the run with a
  /// run-time error.
  void Rewind();
  /// Moves the walk to the first of the newest `listed.newest` calls of `list` that
  /// `listed` shows (to the first record when there are fewer), found by reading the log
  /// backwards from its last whole record in blocks of whole records, wherever an
  /// earlier walk left the log. The walk then ends at that last record, whatever the BBS
  /// appends meanwhile. A failure ends the run with a run-time error.
  void StartAtNewest(ListKind list, const ListedCalls& listed);
  /// Closes the log; a failure ends the run with a run-time error.
  void Close();
  /// The name it was opened under.
  const std::string& Path() const { return path_; }

 private:
  std::unique_ptr<ReadableFile> file_;
  std::string path_;
  std::vector<char> block_;
  std::size_t begin_ = 0;  // next unread byte in block_
  std::size_t end_ = 0;    // end of the bytes read into block_
  std::optional<std::uint64_t> left_;  // bytes the walk may still read; none: to the end

  // Reads the `size` bytes at `offset` into the start of block_.
  void ReadBlockAt(std::uint64_t offset, std::size_t size);
};

/// Opens lastcall.bbs in the BBS home `home`, found there by LocateName, for reading
/// only, shared, with no lock (the BBS keeps writing it); ends the run with MsgNoCallLog
/// when it cannot.
CallLog OpenCallLog(DirectoryHandle& home);

/// The full name of the call log that OpenCallLog would open now, for showing.
std::string CallLogPath(DirectoryHandle& home);

}  // namespace tarnwick
