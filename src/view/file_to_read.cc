#include "view/file_to_read.h"

#include "view/replaced_file.h"

namespace tarnwick {

int OpenFileToRead(Platform& platform, const std::string& path, FileToRead* opened) {
  const std::size_t start = NameStart(platform, path);
  const std::string name = path.substr(start);
  if (name.empty() || name == "." || name == "..") {
    // The directory itself, opened by the whole name, then read as a file would be.
    if (const int error = platform.OpenDirectoryToRead(path, &opened->directory)) return error;
    return opened->directory->OpenForReading(".", &opened->file);
  }
  const std::string directory = start == 0 ? std::string(".") + platform.DirectorySeparator() : path.substr(0, start);
  if (const int error = platform.OpenDirectoryToRead(directory, &opened->directory)) return error;
  return opened->directory->OpenForReading(name, &opened->file);
}

}  // namespace tarnwick
