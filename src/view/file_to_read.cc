#include "view/file_to_read.h"

#include "view/replaced_file.h"

namespace tarnwick {
namespace {

// The directory that holds the file `path`, opened to read, and the file's name in it:
// "." for a name that ends in a separator, ".", ".." or nothing, which names a
// directory, opened then by the whole name.
Status HoldDirectoryOf(Files& files, Process& process, const std::string& path,
                       std::unique_ptr<DirectoryHandle>* directory, std::string* name) {
  const std::size_t start = NameStart(process, path);
  const std::string_view last = std::string_view(path).substr(start);
  if (last.empty() || last == "." || last == "..") {
    name->assign(1, '.');
    return files.OpenDirectoryToRead(path, directory);
  }
  name->assign(last);
  const std::string holder = start == 0 ? std::string(".") + process.DirectorySeparator() : path.substr(0, start);
  return files.OpenDirectoryToRead(holder, directory);
}

}  // namespace

int OpenFileToRead(Files& files, Process& process, const std::string& path, FileToRead* opened) {
  std::string name;
  if (const int error = HoldDirectoryOf(files, process, path, &opened->directory, &name)) return error;
  return opened->directory->OpenForReading(name, &opened->file);
}

std::optional<EntryIdentity> IdentityOfNamed(Files& files, Process& process, const std::string& path,
                                             bool follow_link) {
  std::unique_ptr<DirectoryHandle> directory;
  std::string name;
  if (HoldDirectoryOf(files, process, path, &directory, &name).Failed()) return std::nullopt;
  return directory->Identify(name, follow_link);
}

}  // namespace tarnwick
