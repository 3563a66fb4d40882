#include "view/replaced_file.h"

#include <new>

namespace tarnwick {
namespace {

// A page replaces only a regular file, and what cannot be replaced is found before the
// page is written.
constexpr ReplacementRules kPageRules{.new_permissions = ReplacedFile::kNewFilePermissions,
                                      .only_regular_files = true,
                                      .check_before_writing = true,
                                      .any_letter_case = false};

}  // namespace

std::size_t NameStart(Process& platform, std::string_view path) {
  const char separator = platform.DirectorySeparator();
  for (std::size_t end = path.size(); end > 0; --end) {
    const char c = path[end - 1];
    // A "/" is never the second byte of a double-byte character; a backslash may be.
    if (c == '/' || (c == separator && platform.EndsWithSeparator(path.substr(0, end)))) return end;
  }
  return 0;
}

int ReplacedFile::Open(Files& files, Process& process, const std::string& path,
                       const std::function<int(const EntryIdentity&)>& refused) {
  process_ = &process;
  const char separator = process.DirectorySeparator();
  const std::size_t start = NameStart(process, path);
  const std::string directory = start == 0 ? std::string(".") + separator : path.substr(0, start);
  const std::string name = path.substr(start);
  if (name.empty() || name == "." || name == "..") return kNotARegularFile;
  if (const int error = files.OpenDirectory(directory, &directory_)) return error;
  if (refused) {
    // The entry itself, a link there not followed: what the page would replace.
    if (const std::optional<EntryIdentity> target = directory_->Identify(name, false)) {
      if (const int cause = refused(*target)) return cause;
    }
  }
  return replacement_.Begin(*directory_, name, kPageRules);
}

int ReplacedFile::Commit() {
  std::string_view failed;
  int error = replacement_.Finish(*process_, &failed);
  // As memory running out anywhere else in the viewer.
  if (error == kCauseOutOfMemory) throw std::bad_alloc();
  if (error == 0) error = replacement_.Commit();
  if (error != 0) return error;
  return directory_->Sync();
}

}  // namespace tarnwick
