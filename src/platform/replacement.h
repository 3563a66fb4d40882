#pragma once

// A file put in the place of another in one step, whole or not at all: the one way this
// program replaces a file (each bulletin, the viewer's page).
//
// A replacement moves through these states:
//
//   empty --Begin--> writing --Finish--> finished --Commit--> committed
//                       |                    |                      |
//                       +------Rollback------+-----> empty         Undo (CommitKeepingOld)
//                                                                   v
//                                                            target as it was
//
// Begin creates the temporary "." + name + "-XXXXXXXX.tmp" beside the target; the
// directory registers it for removal by a signal that ends the process, until Commit
// renames it into the target's place or Rollback removes it, so from Begin to Commit
// an ending process leaves the directory as it found it. Finish hands on what the
// target's file keeps, syncs and closes; a set of files is finished whole, then each is
// checked that it can be replaced (CheckReplaceable, right before the renames, so that
// what a reader opened while the set was written is found too), before any of them is
// committed, so that a failure leaves all of them as they were. A step that fails leaves only Rollback; a replacement destroyed
// uncommitted rolls back. A set is committed by CommitKeepingOld, which first gives the
// target's file a hidden second name, so that a rename that fails even after its check
// lets the set's earlier ones be undone, each putting its old file back; Settle removes
// that name once the set is whole, as does a replacement that goes. The directory's
// entries are made durable by the caller, once after the last Commit of a set.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// How one kind of file is replaced.
struct ReplacementRules {
  /// The permission bits of a file that replaces none (or no regular file), less the
  /// umask.
  std::uint32_t new_permissions;
  /// Whether a target that is a directory, device, FIFO, socket or link is refused with
  /// kNotARegularFile instead of being replaced by a file.
  bool only_regular_files;
  /// Whether the target is found to be replaceable before the temporary is created, so
  /// that nothing is written in vain; otherwise by CheckReplaceable once every file of
  /// the set is finished, so that the files of a set are all created first.
  bool check_before_writing;
  /// Whether a target already there under another letter case (a file copied from DOS)
  /// is replaced under that name.
  bool any_letter_case;
};

class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    Rollback();
    Settle();
  }

  /// Creates the temporary for the file `name` in `directory`, which outlives this
  /// object. Returns the error (kNotARegularFile by the rules), 0 on success.
  int Begin(DirectoryHandle& directory, std::string_view name, const ReplacementRules& rules);
  /// The name in the directory that Commit replaces.
  const std::string& Target() const { return target_; }

  /// Writes all `size` bytes, or returns the error.
  int Write(const char* bytes, std::size_t size) { return file_->Write(bytes, size); }
  /// Starts writing out what was written so far; only a hint.
  void StartWriteBack() { file_->StartWriteBack(); }

  /// Gives the file what it keeps of the target (replacement_attributes.h), makes it
  /// durable and closes it. Returns the error with `*failed` set to the operation that
  /// failed ("getfacl", "chown", "chmod", "setfacl", "rename" for a target that is no
  /// regular file by the rules, "sync", "close"), 0 on success. Memory running out while
  /// the target is looked at is kCauseOutOfMemory at "chmod".
  int Finish(Process& platform, std::string_view* failed);
  /// The error that putting the finished file in the target's place would meet now, 0
  /// when none; for a target not checked before writing, asked of each file of a set
  /// after all are finished.
  int CheckReplaceable() { return directory_->CheckReplaceable(target_); }
  /// Puts the finished file in the target's place; returns the error.
  int Commit();
  /// As Commit, the target's file first kept aside under a hidden second name
  /// (DirectoryHandle::KeepAside), so that Undo can put it back until Settle; returns the
  /// error, the target then as it was.
  int CommitKeepingOld();
  /// After CommitKeepingOld: puts back what the target was, its old file, or no file
  /// where there was none. Where the file system keeps no second names the new file
  /// stays. Returns the error.
  int Undo();
  /// Removes the old file's second name; unchecked. Done when this goes too.
  void Settle();
  /// Removes the temporary, unless there is none or it was committed; unchecked.
  void Rollback();

 private:
  int CheckTarget();

  DirectoryHandle* directory_ = nullptr;
  ReplacementRules rules_{};
  std::unique_ptr<WritableFile> file_;  // until finished
  std::string temporary_;               // empty when there is none left to remove
  std::string target_;
  std::string stem_;                    // the name Begin was given
  std::string aside_;                   // the old file's second name, empty when none
  bool replaced_none_ = false;          // no entry was in the target's place
};

}  // namespace tarnwick
