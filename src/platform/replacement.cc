#include "platform/replacement.h"

#include <new>
#include <optional>

#include "platform/entry_name.h"
#include "platform/replacement_attributes.h"

namespace tarnwick {

int Replacement::Begin(DirectoryHandle& directory, std::string_view name, const ReplacementRules& rules) {
  directory_ = &directory;
  rules_ = rules;
  stem_ = std::string(name);
  const auto locate_target = [&] {
    target_ = rules.any_letter_case ? LocateName(directory, name) : std::string(name);
  };
  if (rules.check_before_writing) {
    locate_target();
    if (const int error = CheckTarget()) return error;
  }
  if (const int error = directory.CreateTemporary(name, &file_)) return error;
  temporary_ = file_->Name();
  // Otherwise only now, so that the first thing asked of the directory is the creation
  // that shows whether it can be written.
  if (!rules.check_before_writing) locate_target();
  return 0;
}

int Replacement::CheckTarget() {
  const std::optional<EntryAttributes> old = directory_->InspectEntry(target_);
  if (rules_.only_regular_files && old && !old->regular_file) return kNotARegularFile;
  return directory_->CheckReplaceable(target_);
}

int Replacement::Finish(Process& platform, std::string_view* failed) {
  std::optional<EntryAttributes> old;
  try {
    old = directory_->InspectEntry(target_);
  } catch (const std::bad_alloc&) {
    *failed = "chmod";
    return kCauseOutOfMemory;
  }
  // Looked at again: the target may have changed while the file was written.
  if (rules_.only_regular_files && old && !old->regular_file) {
    *failed = "rename";
    return kNotARegularFile;
  }
  // Until now the temporary was its owner's alone, so that nobody read a file meant for
  // fewer readers.
  if (const int error = HandOnAttributes(platform, *file_, old, rules_.new_permissions, failed)) return error;
  *failed = "sync";
  if (const int error = file_->Sync()) return error;
  *failed = "close";
  const int error = file_->Close();
  file_.reset();
  return error;
}

int Replacement::Commit() {
  if (const int error = directory_->ReplaceFile(temporary_, target_)) return error;
  temporary_.clear();
  return 0;
}

int Replacement::CommitKeepingOld() {
  if (const int error = directory_->KeepAside(target_, stem_, &aside_)) return error;
  replaced_none_ = aside_.empty() && !directory_->EntryExists(target_);
  return Commit();
}

int Replacement::Undo() {
  if (!temporary_.empty()) return 0;  // never committed: the target is as it was
  if (!aside_.empty()) {
    const int error = directory_->ReplaceFile(aside_, target_);
    if (error == 0) aside_.clear();
    return error;
  }
  if (!replaced_none_) return 0;
  replaced_none_ = false;
  return directory_->RemoveFile(target_);
}

void Replacement::Settle() {
  if (aside_.empty()) return;
  // A second name that cannot be removed is swept by the next run, as a temporary is.
  directory_->RemoveFile(aside_).Ignore();
  aside_.clear();
}

void Replacement::Rollback() {
  // What cannot be closed or removed here is left to the next run's sweep.
  if (file_) file_->Close().Ignore();
  // Memory may run out before Begin has recorded the temporary's name: then only the
  // file itself knows it.
  if (!temporary_.empty()) {
    directory_->RemoveFile(temporary_).Ignore();
  } else if (file_) {
    directory_->RemoveFile(file_->Name()).Ignore();
  }
  file_.reset();
  temporary_.clear();
}

}  // namespace tarnwick
