#include "view/replaced_file.h"

#include <optional>

#include "platform/replacement_attributes.h"

namespace tarnwick {

std::size_t NameStart(Platform& platform, std::string_view path) {
  const char separator = platform.DirectorySeparator();
  for (std::size_t end = path.size(); end > 0; --end) {
    const char c = path[end - 1];
    // A "/" is never the second byte of a double-byte character; a backslash may be.
    if (c == '/' || (c == separator && platform.EndsWithSeparator(path.substr(0, end)))) return end;
  }
  return 0;
}

ReplacedFile::~ReplacedFile() {
  file_.reset();
  if (!temporary_.empty()) directory_->RemoveFile(temporary_);
}

int ReplacedFile::Open(Platform& platform, const std::string& path) {
  platform_ = &platform;
  const char separator = platform.DirectorySeparator();
  const std::size_t start = NameStart(platform, path);
  const std::string directory = start == 0 ? std::string(".") + separator : path.substr(0, start);
  name_ = path.substr(start);
  if (name_.empty() || name_ == "." || name_ == "..") return kNotARegularFile;
  if (const int error = platform.OpenDirectory(directory, &directory_)) return error;
  const std::optional<EntryAttributes> old = directory_->InspectEntry(name_);
  if (old && !old->regular_file) return kNotARegularFile;
  if (const int error = directory_->CheckReplaceable(name_)) return error;
  if (const int error = directory_->CreateTemporary(name_, &file_)) return error;
  temporary_ = file_->Name();
  return 0;
}

int ReplacedFile::Write(std::string_view bytes) { return file_->Write(bytes.data(), bytes.size()); }

// Hands on what the old file was, so that a page a web server could read stays readable
// to it and no more; until now the temporary was its owner's alone.
int ReplacedFile::Finish() {
  const std::optional<EntryAttributes> old = directory_->InspectEntry(name_);
  if (old && !old->regular_file) return kNotARegularFile;
  std::string_view failed;
  if (const int error = HandOnAttributes(*platform_, *file_, old, kNewFilePermissions, &failed)) return error;
  if (const int error = file_->Sync()) return error;
  const int error = file_->Close();
  file_.reset();
  return error;
}

int ReplacedFile::Commit() {
  if (const int error = Finish()) return error;
  if (const int error = directory_->ReplaceFile(temporary_, name_)) return error;
  temporary_.clear();
  return directory_->Sync();
}

}  // namespace tarnwick
