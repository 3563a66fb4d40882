#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tarnwick {

/// One bulletin being written. Its bytes go to a new temporary file beside it, so that
/// callers never see a partial screen; Commit() puts the finished file in the
/// bulletin's place in one step. Until then the bulletin stays exactly as it was, and
/// a file destroyed before it was committed removes its temporary file.
class BulletinFile {
 public:
  BulletinFile() = default;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;

  /// Creates the temporary file for `directory` + `name`; returns the error, 0 on success.
  int Create(Platform& platform, const std::string& directory, std::string_view name);
  ~BulletinFile();

  /// Adds bytes; a failed write ends the run with run-time error 101.
  void Write(std::string_view bytes);
  /// The buffer that holds what is not yet written: rows are built straight into it.
  std::string& Pending() { return pending_; }
  /// Writes out what is pending once enough has gathered.
  void WriteIfFull();
  /// Writes out the rest, makes it durable and closes the file.
  void Finish();
  /// Replaces the bulletin with the finished file.
  void Commit();

 private:
  void WritePending();

  Platform* platform_ = nullptr;
  std::unique_ptr<WritableFile> file_;
  std::string target_;     // the bulletin's full name
  std::string temporary_;  // empty once committed
  std::string pending_;
};

}  // namespace tarnwick
