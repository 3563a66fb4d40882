#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tarnwick {

/// A file named by the user, opened for reading through the directory that holds it.
struct FileToRead {
  std::unique_ptr<DirectoryHandle> directory;
  std::unique_ptr<ReadableFile> file;  // after the directory, so that it is closed first
};

/// Opens the file `path` as opening it by that name would: a name that ends in a
/// separator, ".", ".." or nothing names a directory, which fails as a directory does.
/// Returns the error, or 0.
int OpenFileToRead(Files& files, Process& process, const std::string& path, FileToRead* opened);

/// Which file `path` names, looked up as OpenFileToRead would: the entry itself or, with
/// `follow_link`, what a link there leads to; nothing when it cannot be looked at.
std::optional<EntryIdentity> IdentityOfNamed(Files& files, Process& process, const std::string& path,
                                             bool follow_link);

}  // namespace tarnwick
